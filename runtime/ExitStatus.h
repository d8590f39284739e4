// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace runtime {

// The statuses the program ends with.
inline constexpr int ExitNormal = 0;
// A run-time error, in an action or while the window is built, or a text the command line could
// not write.
inline constexpr int ExitRuntimeError = 1;
// The toolkit could not start (no display could be opened, or its platform, its event loop
// failed), or the display the window was on went away.
inline constexpr int ExitNoDisplay = 2;

} // namespace runtime
