// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// The number a text starts with: blanks, an optional sign, digits, an optional fraction after a
// full stop and an optional decimal exponent. Reading stops at the first character that cannot
// continue the number; a text with no leading number is 0. Independent of the C locale.
double LeadingNumber(std::string_view text);

// Rounds half to even; raises the overflow error when the result leaves -32768..32767
// (NaN included).
std::int16_t RoundToInt16(double value);

// Plain decimal digits, a minus sign for negative values and nothing else.
std::string FormatInt16(std::int16_t value);

} // namespace runtime
