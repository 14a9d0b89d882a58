// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/numbers.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "core/failure.h"

namespace primola {

namespace {

// Reads a text character by character, passing over the characters a number may be spread with.
class NumberText {
  public:
    explicit NumberText(std::string_view text) : text_(text) {}

    // The next significant character, or 0 at the end of the text.
    char peek() {
        while (pos_ < text_.size() && is_spacing(text_[pos_]))
            ++pos_;
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }

    void advance() { ++pos_; }

  private:
    static bool is_spacing(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

// The value of a digit in the given radix, or nothing when the character is not one.
std::optional<int> digit_value(char ch, int radix) {
    int value = radix;
    if (is_digit(ch)) {
        value = ch - '0';
    } else if (ch >= 'A' && ch <= 'F') {
        value = ch - 'A' + 10;
    } else if (ch >= 'a' && ch <= 'f') {
        value = ch - 'a' + 10;
    }
    if (value >= radix) return std::nullopt;
    return value;
}

double read_radix_digits(NumberText& in, int radix) {
    double value = 0;
    while (const auto digit = digit_value(in.peek(), radix)) {
        value = value * radix + *digit;
        in.advance();
    }
    return value;
}

// Exponents beyond this are out of every double's range either way; the cap keeps sums in range.
constexpr long kExponentCap = 100000;

double read_decimal(NumberText& in) {
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') {
        negative = in.peek() == '-';
        in.advance();
    }

    std::string digits;
    long digits_before_point = 0;
    bool seen_point = false;
    for (char ch = in.peek(); is_digit(ch) || (ch == '.' && !seen_point); ch = in.peek()) {
        if (ch == '.') {
            seen_point = true;
        } else {
            digits.push_back(ch);
            if (!seen_point) ++digits_before_point;
        }
        in.advance();
    }
    const std::size_t leading_zeros = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, leading_zeros);

    long exponent = 0;
    if (const char marker = in.peek();
        marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
        in.advance();
        bool exponent_negative = false;
        if (in.peek() == '+' || in.peek() == '-') {
            exponent_negative = in.peek() == '-';
            in.advance();
        }
        while (is_digit(in.peek())) {
            exponent = std::min(exponent * 10 + (in.peek() - '0'), kExponentCap);
            in.advance();
        }
        if (exponent_negative) exponent = -exponent;
    }

    if (digits.empty()) return 0.0;

    // The digits as 0.ddd times a power of ten, converted with correct rounding by the C
    // library, whose decimal point is '.' as the programs set no locale (the C++ library's
    // from_chars would link the maths library into every program for its rounding mode alone).
    const long scale = digits_before_point - static_cast<long>(leading_zeros) + exponent;
    const std::string normalized = "0." + digits + "e" + std::to_string(scale);
    errno = 0;
    double magnitude = std::strtod(normalized.c_str(), nullptr);
    // Too large for a double is infinite, too small zero; a subnormal result stays as it is.
    if (errno == ERANGE && (magnitude == 0.0 || std::isinf(magnitude))) {
        magnitude = scale > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -magnitude : magnitude;
}

// A non-negative number's exact decimal expansion: integer digits without leading zeros (empty
// below 1) and every fraction digit.
struct ExactDecimal {
    std::string integer_digits;
    std::string fraction_digits;
};

// Multiplies decimal digits, least significant first, in place by a small factor.
void multiply(std::vector<std::uint8_t>& digits, unsigned factor) {
    unsigned carry = 0;
    for (auto& digit : digits) {
        const unsigned product = digit * factor + carry;
        digit = static_cast<std::uint8_t>(product % 10);
        carry = product / 10;
    }
    for (; carry > 0; carry /= 10) {
        digits.push_back(static_cast<std::uint8_t>(carry % 10));
    }
}

// Every finite single is significand * 2^exponent, and for a negative exponent that equals
// significand * 5^-exponent units of the (-exponent)-th decimal place: finite, computed exactly.
ExactDecimal exact_decimal(float magnitude) {
    const auto bits = std::bit_cast<std::uint32_t>(magnitude);
    const auto biased_exponent = static_cast<int>((bits >> 23) & 0xFF);
    std::uint32_t significand = bits & 0x7FFFFF;
    int exponent = -149;
    if (biased_exponent != 0) {
        significand |= 0x800000;
        exponent = biased_exponent - 150;
    }

    std::vector<std::uint8_t> digits;
    for (; significand > 0; significand /= 10) {
        digits.push_back(static_cast<std::uint8_t>(significand % 10));
    }
    for (int i = 0; i < std::abs(exponent); ++i) {
        multiply(digits, exponent > 0 ? 2 : 5);
    }

    const std::size_t fraction_length = exponent < 0 ? static_cast<std::size_t>(-exponent) : 0;
    digits.resize(std::max(digits.size(), fraction_length), 0);

    ExactDecimal result;
    for (std::size_t i = digits.size(); i-- > fraction_length;) {
        if (result.integer_digits.empty() && digits[i] == 0) continue;
        result.integer_digits.push_back(static_cast<char>('0' + digits[i]));
    }
    for (std::size_t i = fraction_length; i-- > 0;) {
        result.fraction_digits.push_back(static_cast<char>('0' + digits[i]));
    }
    return result;
}

// Adds one unit in the last place of a digit string, growing it by a digit when the carry runs out.
void increment(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

// Keeps `kept` digits, rounding half away from zero on the first digit dropped; short strings are
// padded with zeros. Returns true when the carry added a digit in front.
bool round_digits(std::string& digits, std::size_t kept) {
    const bool round_up = digits.size() > kept && digits[kept] >= '5';
    digits.resize(kept, '0');
    if (!round_up) return false;
    const std::size_t before = digits.size();
    increment(digits);
    return digits.size() > before;
}

// The magnitude rounded to a number of decimals.
ExactDecimal round_fixed(const ExactDecimal& exact, std::size_t decimals) {
    std::string digits = exact.integer_digits + exact.fraction_digits;
    round_digits(digits, exact.integer_digits.size() + decimals);
    ExactDecimal rounded;
    const std::size_t integer_length = digits.size() - decimals;
    rounded.fraction_digits = digits.substr(integer_length);
    const std::size_t first_significant = std::min(digits.find_first_not_of('0'), integer_length);
    rounded.integer_digits = digits.substr(first_significant, integer_length - first_significant);
    return rounded;
}

std::string group_thousands(const std::string& digits) {
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

// The scientific form: a mantissa of `integer_places` digits, the first not 0, and `decimals`
// decimals, then E, the exponent's sign and at least two exponent digits.
std::string exponent_form(const ExactDecimal& exact, std::size_t integer_places,
                          std::size_t decimals) {
    std::string digits = exact.integer_digits + exact.fraction_digits;
    const std::size_t leading_zeros = std::min(digits.find_first_not_of('0'), digits.size());
    digits.erase(0, leading_zeros);
    long exponent = static_cast<long>(exact.integer_digits.size()) -
                    static_cast<long>(leading_zeros) - static_cast<long>(integer_places);
    if (round_digits(digits, integer_places + decimals)) {
        digits.pop_back();
        ++exponent;
    }

    std::string text = digits.substr(0, integer_places);
    if (decimals > 0) text += "." + digits.substr(integer_places);
    text += exponent < 0 ? "E-" : "E+";
    const std::string exponent_digits = std::to_string(std::labs(exponent));
    if (exponent_digits.size() < 2) text.push_back('0');
    return text + exponent_digits;
}

constexpr std::size_t kLongestField = 24;
// Beyond this many extra positions the number is shown in the scientific form.
constexpr std::size_t kWidestOverflow = 4;

struct Field {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t integer_places = 0;
    std::size_t decimals = 0;
    bool grouped = false;
};

std::optional<Field> find_field(std::string_view picture) {
    const auto starts_decimals = [&](std::size_t at) {
        return at + 1 < picture.size() && picture[at] == '.' && picture[at + 1] == '#';
    };
    Field field;
    while (field.begin < picture.size() && picture[field.begin] != '#' &&
           !starts_decimals(field.begin)) {
        ++field.begin;
    }
    if (field.begin == picture.size()) return std::nullopt;

    std::size_t at = field.begin;
    if (picture[at] == '#') {
        for (; at < picture.size() && (picture[at] == '#' || picture[at] == ','); ++at) {
            ++field.integer_places;
            field.grouped = field.grouped || picture[at] == ',';
        }
    }
    if (starts_decimals(at)) {
        for (++at; at < picture.size() && picture[at] == '#'; ++at) {
            ++field.decimals;
        }
    }
    field.end = at;
    return field;
}

std::string format_field(const Field& field, float value) {
    const std::string sign = value < 0.0f ? "-" : "";
    if (std::isnan(value)) return "%nan";
    if (std::isinf(value)) return "%" + sign + "inf";

    const ExactDecimal exact = exact_decimal(std::fabs(value));
    const ExactDecimal rounded = round_fixed(exact, field.decimals);
    const std::string integer_text =
        field.grouped ? group_thousands(rounded.integer_digits) : rounded.integer_digits;
    const std::string decimal_text =
        field.decimals > 0 ? "." + rounded.fraction_digits : std::string();
    const std::size_t width = sign.size() + integer_text.size();
    const std::size_t places = field.integer_places;

    if (width <= places) {
        const bool leading_zero = rounded.integer_digits.empty() && width < places;
        const std::size_t blanks = places - width - (leading_zero ? 1 : 0);
        return std::string(blanks, ' ') + sign + (leading_zero ? "0" : "") + integer_text +
               decimal_text;
    }
    if (width <= places + kWidestOverflow) return "%" + sign + integer_text + decimal_text;
    // A field too narrow for one digit before the point still shows one.
    const std::size_t mantissa_places = std::max<std::size_t>(places, 2) - 1;
    return "%" + (sign.empty() ? std::string(" ") : sign) +
           exponent_form(exact, mantissa_places, field.decimals);
}

}  // namespace

double read_number(std::string_view text) {
    NumberText in(text);
    if (in.peek() == '&') {
        in.advance();
        const char radix_letter = in.peek();
        if (radix_letter == 'H' || radix_letter == 'h') {
            in.advance();
            return read_radix_digits(in, 16);
        }
        if (radix_letter == 'O' || radix_letter == 'o') {
            in.advance();
            return read_radix_digits(in, 8);
        }
        return 0.0;
    }
    return read_decimal(in);
}

std::string format_using(std::string_view picture, float value) {
    const auto field = find_field(picture);
    if (!field || field->end - field->begin > kLongestField) {
        throw Failure(FailureCode::IllegalFunctionCall, place::kFormatUsing);
    }
    std::string result(picture.substr(0, field->begin));
    result += format_field(*field, value);
    result += picture.substr(field->end);
    return result;
}

}  // namespace primola
