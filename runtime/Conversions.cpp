// SPDX-License-Identifier: GPL-3.0-or-later
#include "Conversions.h"

#include "RuntimeError.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace runtime {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t SkipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
    }
    return i;
}

// std::from_chars() leaves the value alone when the number does not fit a double.
// OutOfRangeValue() then tells infinity from zero by the decimal order of the first significant
// digit.
double OutOfRangeValue(std::string_view digits, std::size_t pointAt, long long exponent) {
    const std::size_t first = digits.find_first_of("123456789");
    if (first == std::string_view::npos) {
        return 0.0;
    }
    const long long order = first < pointAt
                                ? static_cast<long long>(pointAt - first) + exponent
                                : exponent - static_cast<long long>(first - pointAt - 1);
    return order > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

} // namespace

double LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    const std::size_t start = i;
    i = SkipDigits(text, i);
    std::size_t pointAt = i;
    bool hasDigits = i > start;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fractionEnd = SkipDigits(text, i + 1);
        hasDigits = hasDigits || fractionEnd > i + 1;
        if (hasDigits) {
            i = fractionEnd;
        }
    }
    if (!hasDigits) {
        return 0.0;
    }

    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool exponentNegative = false;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            exponentNegative = text[j] == '-';
            ++j;
        }
        const std::size_t exponentDigits = j;
        for (; j < text.size() && IsDigit(text[j]); ++j) {
            // exponent saturates at 10^9. Anything this large is out of a double's range
            // either way.
            exponent = std::min(exponent * 10 + (text[j] - '0'), 1'000'000'000LL);
        }
        if (j > exponentDigits) {
            i = j;
            exponent = exponentNegative ? -exponent : exponent;
        } else {
            exponent = 0;
        }
    }

    const std::string_view number = text.substr(start, i - start);
    double value = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                              std::chars_format::general);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        const std::size_t mantissaEnd = std::min(number.find_first_of("eE"), number.size());
        value = OutOfRangeValue(number.substr(0, mantissaEnd), pointAt - start, exponent);
    }
    return negative ? -value : value;
}

std::int16_t RoundToInt16(double value) {
    // std::nearbyint() rounds in the current mode. This program never changes the mode from
    // round-half-to-even. The range check is false for NaN as well.
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) {
        RaiseOverflow();
    }
    return static_cast<std::int16_t>(rounded);
}

std::string FormatInt16(std::int16_t value) {
    std::array<char, 8> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

} // namespace runtime
