// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "Project.h"
#include "platform/Session.h"

int main(int argc, char* argv[]) {
    if (const auto status = app::AnswerCommandLine(argc, argv)) {
        return *status;
    }
    platform::PrepareSession();
    runtime::RunProgram(app::Formulon());
}
