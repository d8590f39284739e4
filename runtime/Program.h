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

// The start-up window as its maker built it, the controls the code names, and the widget each
// of them is bound to.
struct StartupForm {
    std::unique_ptr<QWidget> window;
    std::span<const Control> named;
    std::vector<ControlBinding> controls;
};

struct EventBinding {
    Control button;
    Handler handler;
};

// What the start needs: the start-up window and the clicks bound to the program's handlers.
// Every other event is left to the toolkit.
struct ProjectDescriptor {
    // The command's name, which the program's own messages begin with.
    const char* programName;
    StartupForm (*createStartupForm)();
    std::span<const EventBinding> bindings;
    // The language of the texts the toolkit itself shows (context menus, message box
    // buttons), whatever the user's locale.
    const char* language;
    // The id of the program's desktop entry (its file name without ".desktop"): the window's
    // class on X11, its app id on Wayland and the icon's name in the icon theme, so that a
    // task bar ties the window to its menu entry.
    const char* desktopEntry;
    // The resource folder of the icon built into the program, for where the icon theme has
    // none: one folder a size, as in a theme (48x48/ENTRY.png).
    const char* builtInIcons;
};

// A started program: its window shown with the focus on the first control that takes it, and
// the bound clicks dispatched. Needs a QApplication. Throws a RuntimeError when a control the
// code names is missing from the window.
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

// Makes the session's start-up choices, creates the application and the start-up window, runs
// the event loop and ends the process with the loop's exit status. The command line is not
// looked at. A window that lacks a control the code names ends the process at once, with the
// control's name on standard error.
[[noreturn]] void RunProgram(const ProjectDescriptor& project);

} // namespace runtime
