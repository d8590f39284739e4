// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>

// What platform/Streams.cpp and each system's Streams.cpp give each other. Nothing outside
// platform/ includes this.
namespace platform {

// Why a write failed, in Russian, from the C library's error number: the usual causes by name,
// any other by its number. Each system's Streams.cpp names its failures with it.
std::string WriteFailure(int error);

// The line "PROGRAM: WHAT." with its line feed, in `buffer`, cut where it is full. It allocates
// nothing, for memory may be what ran out. ShowLine() and the start's ending both show it.
std::string_view MakeLine(std::span<char> buffer, std::string_view program, std::string_view what);

// From each system: writes UTF-8 `text` to standard error, where the user sees it, allocating
// nothing.
void WriteToStandardError(std::string_view text);

#ifndef _WIN32
// Writes `text` whole to `descriptor`, allocating nothing. A closed pipe takes nothing and
// ends nothing with SIGPIPE. WriteToStandardError() is this on descriptor 2.
void WriteAll(int descriptor, std::string_view text);
#endif

} // namespace platform
