// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Gives each standard stream the program was started without a harmless target. Call it first
// thing in main(), before anything opens a file or a socket.
void OpenClosedStandardStreams();

// Writes UTF-8 `text` whole to standard output. Returns why it could not, in Russian, or an
// empty string.
std::string WriteToStandardOutput(std::string_view text);

// Shows the line "PROGRAM: WHAT." where the user sees it: on standard error, or on Windows,
// where a program started from the Start menu has none, on the console of the process that
// started it, or else in a message box. Every line the program ends with on standard error is
// this one. It allocates nothing, for a start that ran out of memory ends with it too.
void ShowLine(std::string_view program, std::string_view what);

} // namespace platform
