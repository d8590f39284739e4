// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// What posix/Streams.cpp gives posix/Start.cpp.
namespace platform {

// Writes `text` whole to `descriptor`, allocating nothing. A closed pipe takes nothing and
// ends nothing with SIGPIPE. WriteToStandardError() is this on descriptor 2.
void WriteAll(int descriptor, std::string_view text);

} // namespace platform
