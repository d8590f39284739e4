// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "Project.h"
#include "platform/Session.h"
#include "platform/Streams.h"

int main(int argc, char* argv[]) {
    const platform::ClosedStreams closed = platform::OpenClosedStandardStreams();
    if (const auto status = app::AnswerCommandLine(argc, argv, closed.output)) {
        return *status;
    }
    platform::PrepareSession();
    runtime::RunProgram(app::Formulon());
}
