// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace calc {

// Step names the four steps of S = (2*x + y) * (x - y), numbered in the order they are evaluated.
enum class Step : std::uint8_t { None = 0, Double = 1, Add = 2, Subtract = 3, Multiply = 4 };

struct Evaluation {
    std::int16_t value; // meaningful only when failed == Step::None
    Step failed;        // the first step whose exact result left the 16-bit range
};

// EvaluateSteps() is the checked formula without exceptions: it names the step that failed,
// which EvaluateS() raises and tst_formula checks for every pair of 16-bit values. Every step
// works on 16-bit operands and is checked on its own. Nothing is widened between steps.
inline Evaluation EvaluateSteps(std::int16_t x, std::int16_t y) noexcept {
    std::int16_t d = 0;
    std::int16_t e = 0;
    std::int16_t f = 0;
    std::int16_t s = 0;
    if (__builtin_mul_overflow(std::int16_t{2}, x, &d)) {
        return {0, Step::Double};
    }
    if (__builtin_add_overflow(d, y, &e)) {
        return {0, Step::Add};
    }
    if (__builtin_sub_overflow(x, y, &f)) {
        return {0, Step::Subtract};
    }
    if (__builtin_mul_overflow(e, f, &s)) {
        return {0, Step::Multiply};
    }
    return {s, Step::None};
}

// ReadInteger() returns the number a field's text holds, rounded into 16 bits. It raises the
// overflow error when the number does not fit.
std::int16_t ReadInteger(std::string_view text);

// EvaluateS() returns the value of S. It raises the overflow error at the first step that
// leaves the 16-bit range.
std::int16_t EvaluateS(std::int16_t x, std::int16_t y);

// IntegerText() returns the decimal text of an integer as the window shows it.
std::string IntegerText(std::int16_t value);

} // namespace calc
