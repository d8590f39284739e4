// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "StartLine.h"

#include <string_view>

// The seam of the guarded start. platform/Start.cpp holds the guard; each system's Start.cpp
// and Probes supply what differs. Only those files include this.
namespace platform::guard {

// Offered by platform/Start.cpp.

enum class Phase {
    MakingApplication, // the platform is starting
    Checked,           // the application object is made and has what the window needs
    Done,              // the application object is going or gone
};
Phase CurrentPhase();
// Ends the process with the line for `trouble`, as every failure does.
[[noreturn]] void Fail(Trouble trouble, Shortage shortage);

// Supplied by each system.

// The platform Qt starts where QT_QPA_PLATFORM names none. Empty: Qt picks by the session's
// displays, as AskedPlatforms() does.
QByteArray DefaultPlatform();

// Holds standard error from before the toolkit starts until ReleaseStandardError(), so that
// what the toolkit and the libraries write meanwhile can be dropped. False where no
// descriptor is left to hold it with.
bool HoldStandardError();
// Hands what was held on to the user's standard error and stops holding. Again, it does
// nothing.
void ReleaseStandardError();
// What was held, to the user's standard error, when the line comes after the toolkit's own.
void PassOnHeld();
// Shows "PROGRAM: WHAT." where the user sees it, even while standard error is held. Allocates
// nothing, for memory may be what ran out.
void ShowLine(std::string_view program, std::string_view what);

// Watches, from before the toolkit starts, for the endings that pass by its fatal message.
// Each calls Fail().
void Watch();
// Whether the toolkit is about to end the process for a display lost under the window.
bool DisplayBroken();

// The probes: questions asked of the system by trying what they ask.

// What the process is short of: descriptors or address space.
Shortage FindShortage();
unsigned long long DescriptorLimit();
// Whether the display of display platform `platform` takes a connection.
bool CanReachDisplay(const QByteArray& platform, const Asked& asked);
// Whether a thread can be started now, as the toolkit would start one.
bool CanStartThread();
// Whether two more descriptors can be opened now.
bool TwoDescriptorsLeft();

} // namespace platform::guard
