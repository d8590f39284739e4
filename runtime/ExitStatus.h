// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace runtime {

// ExitNormal, ExitRuntimeError and ExitNoDisplay are the statuses the program ends with.
inline constexpr int ExitNormal = 0;
// ExitRuntimeError means a run-time error, in an action or while the window is built. It also
// means a text the command line could not write.
inline constexpr int ExitRuntimeError = 1;
// ExitNoDisplay means the toolkit could not start, because no display could be opened or its
// platform or its event loop failed. It also means the display the window was on went away.
inline constexpr int ExitNoDisplay = 2;

} // namespace runtime
