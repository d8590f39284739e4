// SPDX-License-Identifier: GPL-3.0-or-later
// fuzz_read_integer reads every input as a field's text with calc::ReadInteger(). It checks
// the result against a deliberately plain reference, Reference(). That is the C library's
// strtod in the "C" locale, which reads the same decimal forms. Its extra forms (hexadecimal,
// inf, nan) are cut away first, and the rounding is done by hand.
#include "calc/Formula.h"
#include "runtime/RuntimeError.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Reference() is the reference reading. It returns nullopt for an overflow.
std::optional<int> Reference(std::string text) {
    // strtod stops at the first NUL, and so does the rule. A NUL cannot continue a number.
    text.resize(std::strlen(text.c_str()));
    std::size_t i = text.find_first_not_of(" \t\n\r\v\f");
    if (i == std::string::npos) {
        return 0;
    }
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    if (i >= text.size() ||
        !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) {
        return 0; // inf, nan, a lone sign or no number at all
    }
    if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
        return 0; // "0" and then a letter that ends the number
    }
    const double value = std::strtod(text.c_str(), nullptr);
    const double below = std::floor(value);
    const double fraction = value - below;
    double rounded = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) {
        rounded = below + 1.0;
    }
    if (std::isnan(value) || rounded < -32768.0 || rounded > 32767.0) {
        return std::nullopt;
    }
    return static_cast<int>(rounded);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<int> got;
    try {
        got = calc::ReadInteger(text);
    } catch (const runtime::OverflowError&) {
        got = std::nullopt;
    }
    const std::optional<int> want = Reference(text);
    if (got != want) {
        std::fprintf(stderr, "mismatch: got %s%d, reference %s%d\n", got ? "" : "overflow ",
                     got.value_or(0), want ? "" : "overflow ", want.value_or(0));
        std::abort();
    }
    return 0;
}
