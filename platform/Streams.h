// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// The standard streams the program was started without.
struct ClosedStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, and says which were. Call it
// first thing in main(), before anything opens a file or a socket.
ClosedStreams OpenClosedStandardStreams();

} // namespace platform
