// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// What platform/Streams.cpp and each system's Streams.cpp give each other. Nothing outside
// platform/ includes this.
namespace platform {

// Why a write failed, in Russian, from the C library's error number: the usual causes by name,
// any other by its number. Each system's Streams.cpp names its failures with it.
std::string WriteFailure(int error);

// From each system: writes UTF-8 `text` to standard error, where the user sees it, allocating
// nothing.
void WriteToStandardError(std::string_view text);

} // namespace platform
