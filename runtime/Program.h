// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Dispatcher.h"
#include "WindowControls.h"

#include <QTranslator>

#include <memory>
#include <span>
#include <vector>

class QWidget;

namespace runtime {

// StartupForm holds the start-up window as its maker built it, the controls the code names,
// and the widget each of them is bound to.
struct StartupForm {
    std::unique_ptr<QWidget> window;
    std::span<const Control> named;
    std::vector<ControlBinding> controls;
};

struct EventBinding {
    Control button;
    Handler handler;
};

// ProjectDescriptor holds what the start needs. That is the start-up window and the clicks
// bound to the program's handlers. Every other event is left to the toolkit.
struct ProjectDescriptor {
    // programName is the command's name, which the program's own messages begin with.
    const char* programName;
    StartupForm (*createStartupForm)();
    std::span<const EventBinding> bindings;
    // language is the language of the texts the toolkit itself shows (context menus, message
    // box buttons), whatever the user's locale.
    const char* language;
    // desktopEntry is the id of the program's desktop entry, its file name without ".desktop".
    // It is the window's class on X11, its app id on Wayland and the icon's name in the icon
    // theme, so that a task bar ties the window to its menu entry.
    const char* desktopEntry;
    // builtInIcons is the resource folder of the icon built into the program, for where the
    // icon theme has none. It holds one folder a size, as in a theme (48x48/ENTRY.png).
    const char* builtInIcons;
};

// Program is a started program. Its window is shown with the focus on the first control that
// takes it, and the bound clicks are dispatched. Program needs a QApplication. Its constructor
// throws a RuntimeError when a control the code names is missing from the window.
class Program {
public:
    Program(const ProjectDescriptor& project, FatalReporter report, Ending end);

    QWidget& Window() { return *window_; }
    const WindowControls& Controls() const { return controls_; }

private:
    Program(const ProjectDescriptor& project, StartupForm form, FatalReporter report, Ending end);

    QTranslator toolkitTexts_;
    std::unique_ptr<QWidget> window_;
    WindowControls controls_;
    Dispatcher dispatcher_;
};

// RunProgram() makes the session's start-up choices, creates the application and the start-up
// window, runs the event loop and ends the process with the loop's exit status. It does not look
// at the command line. A window that lacks a control the code names ends the process at once,
// with the control's name on standard error.
[[noreturn]] void RunProgram(const ProjectDescriptor& project);

} // namespace runtime
