// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StartLine.h"

#include <string_view>

// The seam of the guarded start: platform/Start.cpp is the guard, and each system's Start.cpp
// and Probes.cpp supply what differs. Only they include this.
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

// From each system.

// The platform Qt starts where QT_QPA_PLATFORM names none; empty where the session's displays
// decide (AskedPlatforms()).
QByteArray DefaultPlatform();
// Holds standard error until ReleaseStandardError() gives it back with what was held, so that
// what the toolkit and the libraries write meanwhile can be dropped. False where no descriptor
// is left to hold it with. Released, or again, nothing happens.
bool HoldStandardError();
void ReleaseStandardError();
// Shows "PROGRAM: WHAT." where the user sees it, while standard error is held too. Allocates
// nothing.
void ShowLine(std::string_view program, std::string_view what);
// Watches, from before the toolkit starts, for endings that pass by its fatal message, and
// calls Fail() for them.
void Watch();
// Whether the toolkit is about to end the process for a display lost under the window.
bool DisplayBroken();

// The probes, which ask the system by trying what they ask.
Shortage FindShortage(); // descriptors or address space
unsigned long long DescriptorLimit();
bool CanReachDisplay(const QByteArray& platform, const Asked& asked);
bool CanStartThread(); // as the toolkit would start one
bool TwoDescriptorsLeft();

} // namespace platform::guard
