// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace platform {

// Makes the session's choices, then the QApplication with no command-line options for the
// toolkit, runs `run` and returns what it returns. Until then, and while `run` runs, a failure
// of the toolkit ends the process with one line and `failedStatus`, instead of an abort or a
// wait for ever: "PROGRAM: не удалось открыть дисплей X11 «:1».". The line goes to standard
// error, or on Windows, where a program started from the Start menu has none, into a message
// box.
//
// On X11 the display going away under the window ends the process the same way. There, until
// a second after the first paint, what the toolkit and the libraries under it write to standard
// error is held back. A failure drops it, or passes it on before the line when QT_DEBUG_PLUGINS
// is set. A start that succeeds passes it on as it came.
int RunGuardedApplication(const char* program, int failedStatus, const std::function<int()>& run);

} // namespace platform
