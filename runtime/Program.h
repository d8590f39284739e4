// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Dispatcher.h"
#include "WindowControls.h"
#include "platform/Start.h"

#include <QTranslator>
#include <QWidget>

#include <memory>
#include <span>

namespace runtime {

// StartupForm holds the start-up window as its maker built it, the controls the code names,
// and what is told how each bound click ended, when anything is.
struct StartupForm {
    std::unique_ptr<QWidget> window;
    std::span<const Control> named;
    ActionListener* listener = nullptr;
};

struct EventBinding {
    Control button;
    Handler handler;
};

// ProjectDescriptor holds what the start needs besides the start-up window: the clicks bound to
// the program's handlers, and the program's names. Every other event is left to the toolkit.
struct ProjectDescriptor {
    // programName is the command's name, which the program's own messages begin with.
    const char* programName;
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

// RunningProgram is a started program. Its window is shown with the focus on the first control
// that takes it, and the bound clicks are dispatched. It needs a QApplication. Its constructor
// throws a RuntimeError when a control the code names is missing from the window.
class RunningProgram {
public:
    RunningProgram(const ProjectDescriptor& project, StartupForm form, FatalReporter report,
                   Ending end);

    QWidget& Window() { return *window_; }
    const WindowControls& Controls() const { return controls_; }

private:
    QTranslator toolkitTexts_;
    std::unique_ptr<QWidget> window_;
    WindowControls controls_;
    Dispatcher dispatcher_;
};

// Launcher starts a program inside the start's guard (platform::GuardedApplication). Made, it
// has made the session's start-up choices and the QApplication; the start-up window is made
// next, and Run() runs the program in it. It does not look at the command line. A process has
// one.
class Launcher {
public:
    explicit Launcher(const ProjectDescriptor& project);

    // Run() shows the window with its clicks bound, runs the event loop and returns its exit
    // status. A window that lacks a control the code names returns at once, with the control's
    // name on standard error.
    int Run(StartupForm form);

private:
    const ProjectDescriptor& project_;
    platform::GuardedApplication guarded_;
};

} // namespace runtime
