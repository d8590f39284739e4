// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/StartLine.h"

class QByteArray;

namespace platform {

// Questions the start asks the system when the toolkit fails, each by trying what it asks.

// Whether the X11 display in DISPLAY takes a connection.
bool CanConnectX11();
// Whether the compositor's socket for WAYLAND_DISPLAY `display` takes a connection.
bool CanConnectWayland(const QByteArray& display);
// What the process is short of: descriptors or address space.
Shortage FindShortage();
unsigned long long DescriptorLimit();
// Whether a thread can be started now, as the toolkit would start one.
bool CanStartThread();
// Whether two more descriptors can be opened now.
bool TwoDescriptorsLeft();

} // namespace platform
