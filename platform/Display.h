// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace platform {

// While it lives, a fatal error of the toolkit ends the process with one line on standard
// error, "PROGRAM: …", that names what failed, and the given status, instead of an abort: the
// display that was tried ("не удалось открыть дисплей X11 «:1».") only where no connection to
// it can be made; otherwise the platform or the event loop that could not be started, and what
// was short, file descriptors or memory. Make it before the application object. Until the
// window has painted for the first time, the end of the start, what the toolkit and the
// libraries under it write to standard error is held back: a failure drops it (with
// QT_DEBUG_PLUGINS set it comes before the line), and then it is passed on as it came.
class ToolkitStart {
public:
    ToolkitStart(const char* program, int failedStatus);
    ~ToolkitStart();
    ToolkitStart(const ToolkitStart&) = delete;
    ToolkitStart& operator=(const ToolkitStart&) = delete;

    // Call once the application object is made: where its platform has no screen for the
    // window, the toolkit could not have the threads it starts, or no descriptor would be left
    // for the first paint, ends the process as above.
    void DisplayOpened();
    // Call once the window is shown.
    void WindowShown(QWidget& window);
};

// While it lives, the X11 display going away under the window ends the process with one line,
// "PROGRAM: соединение с дисплеем X11 «:1» потеряно.", and the given status, in place of the
// toolkit's own message (which QT_DEBUG_PLUGINS keeps). Make it once the display is open.
class LostDisplayWatch {
public:
    LostDisplayWatch(const char* program, int lostStatus);
    ~LostDisplayWatch();
    LostDisplayWatch(const LostDisplayWatch&) = delete;
    LostDisplayWatch& operator=(const LostDisplayWatch&) = delete;
};

} // namespace platform
