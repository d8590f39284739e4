// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StartLine.h"

#include <string_view>

// The seam of the guarded start: platform/Start.cpp is the guard, and each system's Start.cpp
// supplies what differs. Only they include this.
namespace platform::guard {

// From platform/Start.cpp.
enum class Phase {
    MakingApplication, // the platform is starting
    Checked,           // the application object is made and has what the window needs
    Done,              // the application object is going or gone
};
Phase CurrentPhase();
// Ends the process with the line for `trouble`, as every failure does.
[[noreturn]] void Fail(Trouble trouble, Shortage shortage);

// From each system. What means nothing on one answers there what changes nothing.

// The platform Qt starts where QT_QPA_PLATFORM names none; empty where the session's displays
// decide.
QByteArray DefaultPlatform();
// Holds standard error, so that what the toolkit and the libraries write can be dropped, until
// ReleaseStandardError() passes it on. False where no descriptor is left to hold it with.
bool HoldStandardError();
void ReleaseStandardError();
// Shows "PROGRAM: WHAT." where the user sees it, also while standard error is held. Allocates
// nothing.
void ShowLine(std::string_view program, std::string_view what);
// Watches for endings that pass by the toolkit's fatal message, and calls Fail() for them.
void Watch();
// Whether the toolkit is about to end the process for a display lost under the window.
bool DisplayBroken();

// The probes, which try what they ask.
Shortage FindShortage(); // descriptors or address space
unsigned long long DescriptorLimit();
bool CanReachDisplay(const QByteArray& platform, const Asked& asked);
bool CanStartThread(); // as the toolkit would start one
bool TwoDescriptorsLeft();

} // namespace platform::guard
