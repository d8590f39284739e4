// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StartLine.h"

#include <string_view>

// The seam of the guarded start: platform/Start.cpp is the guard, and each system's Start.cpp
// supplies what it does its own way. Only they include this.
namespace platform::guard {

// What the process is short of, with the soft descriptor limit for the line that names it.
struct ShortageFound {
    Shortage shortage = Shortage::Nothing;
    unsigned long long descriptorLimit = 0;
};

// From platform/Start.cpp.
Phase CurrentPhase();
// Ends the process with the line for `trouble`, as every failure does.
[[noreturn]] void ExitFor(Trouble trouble, ShortageFound shortage);

// From each system.

// The platform Qt starts where QT_QPA_PLATFORM names none; empty where the session's displays
// decide.
QByteArray DefaultPlatform();
// Begins the system's watch of the start, under the guard's output lock: standard error is
// held from now on where the toolkit and the libraries write to it themselves (POSIX), and the
// endings that pass by the toolkit's fatal message are watched for, each calling ExitFor().
// False where no descriptor is left to begin with.
bool WatchStart();
// At the start's end, under the same lock: the watch of the start alone stops, and standard
// error is the user's again, with what it held.
void StopWatchingStart();
// A failure's ending, under the same lock: the watch of the start alone stops, and what was
// held, when `passOn`, and then `line` go where the user sees them. Descriptor 2 stays held
// until the process ends, so that nothing another thread writes meanwhile (Qt's perror() for
// a pipe it could not make) follows the line.
void WriteLastLine(bool passOn, std::string_view line);
// What the process is short of, found by asking for it: descriptors, as many as a pipe takes,
// or the address space a platform plugin with its libraries maps.
ShortageFound FindShortage();

// The display servers, X11 and Wayland, which only the POSIX side has. Windows answers that
// nothing is known against them.

// Whether the display under the window is lost, for which the toolkit ends the process or,
// from Qt 6.11, its event loop.
bool DisplayBroken();
// Whether the display of `platform` takes a connection.
bool CanReachDisplay(const QByteArray& platform, const StartRequest& request);

} // namespace platform::guard
