// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

class QApplication;

namespace platform {

// The application object, made and guarded. Its constructor makes the session's choices and
// then the QApplication, with no command-line options for the toolkit. While it lives, a
// failure of the toolkit ends the process with one line on standard error,
// "PROGRAM: не удалось открыть дисплей X11 «:1».", and `failedStatus`, instead of an abort or
// a wait for ever. So does the X11 display going away under the window.
//
// Until a second after the first paint, what the toolkit and the libraries under it write to
// standard error is held back. A failure drops it, or passes it on before the line when
// QT_DEBUG_PLUGINS is set. A start that succeeds passes it on as it came.
class GuardedApplication {
public:
    GuardedApplication(const char* program, int failedStatus);
    ~GuardedApplication();
    GuardedApplication(const GuardedApplication&) = delete;
    GuardedApplication& operator=(const GuardedApplication&) = delete;

private:
    std::string program_;
    char* arguments_[2];
    int argumentCount_ = 1;
    std::unique_ptr<QApplication> application_;
};

} // namespace platform
