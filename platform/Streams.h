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

// Writes UTF-8 `text` to standard error, where the user can see it. On Windows, where a
// program started from the Start menu has none, that is the console of the process that
// started it, or else a message box.
void WriteToStandardError(std::string_view text);

// Why a write failed, in Russian, from the C library's error number: the usual causes by name,
// any other by its number. Each system's Streams.cpp names its failures with it.
std::string WriteFailure(int error);

} // namespace platform
