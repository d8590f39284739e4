// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// The conversions of a field's text. The rules they follow are written once, in README.md,
// «How numbers are read»; tst_conversions holds them to it.

// The number the text starts with, or 0 when it starts with none. Never fails, and reads the
// same under every C locale.
double LeadingNumber(std::string_view text);

// Rounds to a 16-bit signed integer. Raises the overflow error when the value is outside
// that range, NaN included.
std::int16_t RoundToInt16(double value);

// Plain decimal digits, a minus sign for negative values and nothing else.
std::string FormatInt16(std::int16_t value);

} // namespace runtime
