// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>

// What platform/Streams.cpp gives the Streams.cpp and Start.cpp files of platform/ and of each
// system, and what each system's Streams.cpp gives back. Nothing outside platform/ includes
// this.
namespace platform {

// Why a write failed, in Russian, from the C library's error number: the usual causes by name,
// any other by its number. Each system's Streams.cpp names its failures with it.
std::string WriteFailure(int error);
// A failure by its number alone, the C library's or the system's own.
std::string NumberedFailure(long long number);

// The line "PROGRAM: WHAT." with its line feed, in `buffer`, cut where it is full. It allocates
// nothing, for memory may be what ran out. ShowLine() and the start's ending both show it.
std::string_view MakeLine(std::span<char> buffer, std::string_view program, std::string_view what);

// From each system: writes UTF-8 `text` to standard error, where the user sees it, allocating
// nothing.
void WriteToStandardError(std::string_view text);

} // namespace platform
