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

// Writes UTF-8 `text` to standard error, where the user can see it.
void WriteToStandardError(std::string_view text);

} // namespace platform
