// SPDX-License-Identifier: GPL-3.0-or-later
// read_number on any CP437 text: it never fails, gives a number (never NaN), gives the value of
// the decimal number that the reading rules pick out of the text, and agrees with itself: the
// blanks it skips change nothing, neither does text after the number, a leading minus negates,
// and the value written out in full reads back as itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "core/numbers.h"
#include "tests/fuzz/fuzz_check.h"

namespace primola::fuzz {
namespace {

bool is_spacing(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

std::string without_spacing(std::string_view text) {
    std::string kept;
    for (const char ch : text) {
        if (!is_spacing(ch)) kept.push_back(ch);
    }
    return kept;
}

// The same double, a zero of either sign counting as one.
bool same_value(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A value beyond the double range needs an exponent, a long run of digits or a radix prefix.
bool may_overflow(std::string_view text) {
    std::size_t digits = 0;
    for (const char ch : text) {
        if (ch == 'E' || ch == 'e' || ch == 'D' || ch == 'd' || ch == '&') return true;
        digits += ch >= '0' && ch <= '9';
    }
    return digits > 300;
}

// The reading rules step by step: one sign, digits with at most one ".", an exponent after E or
// D; the number so picked out converted by the C library. Nothing for a radix prefix.
std::optional<double> decimal_by_the_rules(const std::string& compact) {
    if (!compact.empty() && compact[0] == '&') return std::nullopt;
    std::size_t at = 0;
    std::string number;
    if (at < compact.size() && (compact[at] == '+' || compact[at] == '-')) number += compact[at++];
    bool digits = false;
    bool point = false;
    for (; at < compact.size(); ++at) {
        const char ch = compact[at];
        if (ch >= '0' && ch <= '9') {
            digits = true;
        } else if (ch == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += ch;
    }
    if (!digits) return 0.0;
    number += 'e';
    if (at < compact.size() &&
        std::string_view("EeDd").find(compact[at]) != std::string_view::npos) {
        ++at;
        if (at < compact.size() && (compact[at] == '+' || compact[at] == '-'))
            number += compact[at++];
        for (; at < compact.size() && compact[at] >= '0' && compact[at] <= '9'; ++at)
            number += compact[at];
    }
    if (number.back() == 'e' || number.back() == '+' || number.back() == '-') number += '0';
    return std::strtod(number.c_str(), nullptr);
}

}  // namespace
}  // namespace primola::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace primola;
    using namespace primola::fuzz;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const double value = read_number(text);

    FUZZ_CHECK(!std::isnan(value));
    if (const auto expected = decimal_by_the_rules(without_spacing(text))) {
        FUZZ_CHECK(value == *expected);
    }
    FUZZ_CHECK(std::isfinite(value) || may_overflow(text));
    FUZZ_CHECK(same_value(read_number(without_spacing(text)), value));
    // No number goes on with "#", and "x" starts no exponent.
    FUZZ_CHECK(same_value(read_number(text + "#x"), value));

    const std::string compact = without_spacing(text);
    if (!compact.empty() && ((compact[0] >= '0' && compact[0] <= '9') || compact[0] == '.')) {
        FUZZ_CHECK(same_value(read_number("-" + text), -value));
        FUZZ_CHECK(same_value(read_number("+" + text), value));
    }

    if (std::isfinite(value)) {
        char written[64];
        std::snprintf(written, sizeof written, "%.17g", value);
        FUZZ_CHECK(read_number(written) == value);
    }
    return 0;
}
