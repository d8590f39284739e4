// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>

namespace platform {

// What went wrong while the toolkit started or ran its display.
enum class Trouble {
    ToolkitFailed,     // the toolkit's fatal message, or std::bad_alloc that nothing caught
    Uncaught,          // another exception nothing caught
    ThreadRefused,     // a thread of the toolkit's own could not be started
    NoScreen,          // the platform started with no screen for the window
    TooFewDescriptors, // no descriptors left for what the start still needs
    DisplayLost,       // the display went away under the window
};

// How far the start had come. The window is made between the application and the event loop.
enum class Phase {
    MakingApplication, // the platform is starting
    MakingWindow,      // the application object is made and has what the window needs
    Running,           // the window is made and the event loop runs
    Done,              // the application object is going or gone
};

// What the process was short of when the trouble came.
enum class Shortage { Nothing, Descriptors, SystemDescriptors, Memory };

// The environment the start was asked in, read once.
struct StartRequest {
    QByteArray platforms;      // QT_QPA_PLATFORM
    QByteArray x11Display;     // DISPLAY
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
};

// What the start had reached and what was missing when the trouble came.
struct StartFacts {
    StartRequest request;
    Phase phase = Phase::MakingApplication;
    QByteArray startedPlatform; // empty until a platform has started
    bool eventLoopMissing = false;
    Shortage shortage = Shortage::Nothing;
    unsigned long long descriptorLimit = 0;
    // The display platforms of AskedPlatforms(request) whose display takes no connection. Found
    // only where the line depends on it.
    QList<QByteArray> unreachable;
};

// The platforms the toolkit was asked for. QT_QPA_PLATFORM's list ("wayland;xcb", the
// arguments after a colon left out), or without it those of the session's displays.
QList<QByteArray> AskedPlatforms(const StartRequest& request);

bool IsDisplayPlatform(const QByteArray& platform);

// The Russian line that names what failed, without the program's name and the full stop.
// It depends on nothing but its arguments.
QByteArray StartLine(Trouble trouble, const StartFacts& facts);

} // namespace platform
