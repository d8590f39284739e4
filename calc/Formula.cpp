// SPDX-License-Identifier: GPL-3.0-or-later
#include "Formula.h"

#include "runtime/Conversions.h"
#include "runtime/RuntimeError.h"

namespace calc {

std::int16_t ReadInteger(std::string_view text) {
    return runtime::RoundToInt16(runtime::LeadingNumber(text));
}

std::int16_t EvaluateS(std::int16_t x, std::int16_t y) {
    const Evaluation result = EvaluateSteps(x, y);
    // Whichever step failed, the error raised is the same: x = 200, y = 0 gives 400 * 200 = 80000,
    // past 32767, so Multiply fails.
    if (result.failed != Step::None) {
        runtime::RaiseOverflow();
    }
    return result.value;
}

std::string IntegerText(std::int16_t value) {
    return runtime::FormatInt16(value);
}

} // namespace calc
