// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"
#include "Project.h"
#include "platform/Streams.h"

// The start goes down the rooms, one call at a time: the run-time makes the application inside
// the platform's guard, the window is made from ui/, and the run-time runs the program in it.
int main(int argc, char* argv[]) {
    platform::OpenClosedStandardStreams();
    if (const auto status = app::AnswerCommandLine(argc, argv)) {
        return *status;
    }
    runtime::Launcher launcher(app::FormulonDescriptor());
    return launcher.Run(app::CreateForm1());
}
