// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// LeadingNumber(), RoundToInt16() and FormatInt16() are the conversions of a field's text. The
// rules they follow are written once, in README.md, «How numbers are read». tst_conversions
// holds the conversions to those rules.

// LeadingNumber() returns the number the text starts with, or 0 when it starts with none. It
// never fails, and reads the same under every C locale.
double LeadingNumber(std::string_view text);

// RoundToInt16() rounds to a 16-bit signed integer. It raises the overflow error when the
// value is outside that range, NaN included.
std::int16_t RoundToInt16(double value);

// FormatInt16() writes plain decimal digits, a minus sign for negative values and nothing
// else.
std::string FormatInt16(std::int16_t value);

} // namespace runtime
