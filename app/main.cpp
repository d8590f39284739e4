// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "Project.h"
#include "platform/Streams.h"

int main(int argc, char* argv[]) {
    platform::OpenClosedStandardStreams();
    if (const auto status = app::AnswerCommandLine(argc, argv)) {
        return *status;
    }
    runtime::RunProgram(app::Formulon());
}
