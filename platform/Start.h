// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

class QApplication;

namespace platform {

// GuardedApplication is the QApplication inside the start's guard. Its constructor makes the
// session's choices, then the QApplication with no command-line options for the toolkit, and
// checks that it has what the window needs. The window is made next, then Run() runs the
// event loop. From the constructor on, a failure of the toolkit ends the process with one line
// and `failedStatus`, instead of an abort or a wait for ever: "PROGRAM: не удалось открыть
// дисплей X11 «:1».". The line goes to standard error, or on Windows, where a program started
// from the Start menu has none, into a message box.
//
// On X11 the display going away under the window ends the process the same way. On POSIX
// systems, until a second after the first paint, what the toolkit and the libraries under it
// write to standard error is held back. A failure drops it, or passes it on before the line when
// QT_DEBUG_PLUGINS is set. A start that succeeds passes it on as it came, and so does the
// destructor.
//
// One process has one.
class GuardedApplication {
public:
    GuardedApplication(const char* program, int failedStatus);
    ~GuardedApplication();
    GuardedApplication(const GuardedApplication&) = delete;
    GuardedApplication& operator=(const GuardedApplication&) = delete;

    // Runs the event loop and returns its exit status.
    int Run();

private:
    std::string name_;
    char* arguments_[2];
    int count_ = 1;
    std::unique_ptr<QApplication> application_;
};

} // namespace platform
