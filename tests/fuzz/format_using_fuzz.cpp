// SPDX-License-Identifier: GPL-3.0-or-later
// format_using with any template and any single value: a template without a field, or with one
// of more than 24 characters, raises Failure 5; any other keeps the text around its field as
// it is, fills the field right-aligned to its width or marks an overflow with "%", and shows a
// number that reads back as the value to within the rounding of its last decimal.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/numbers.h"
#include "tests/fuzz/fuzz_check.h"

namespace primola::fuzz {
namespace {

constexpr std::size_t kLongestField = 24;
// The widest growth of a field: "%", a sign, one forced mantissa digit and "E+nn".
constexpr std::size_t kMostGrowth = 7;

// The numeric field as the template's characters give it.
struct Field {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t integer_places = 0;
    std::size_t decimals = 0;
    bool grouped = false;
};

// Worked out by searching the template rather than walking it as the formatter does, so the
// two readings check each other: the field starts at the first "#" or at a "." that a "#"
// follows, its integer part runs over "#" and ",", its decimals over the "#" after a ".".
std::optional<Field> find_field(std::string_view picture) {
    constexpr auto npos = std::string_view::npos;
    const std::size_t begin = std::min(picture.find('#'), picture.find(".#"));
    if (begin == npos) return std::nullopt;
    const auto run_end = [&](std::string_view of, std::size_t from) {
        const std::size_t end = picture.find_first_not_of(of, from);
        return end == npos ? picture.size() : end;
    };
    Field field;
    field.begin = begin;
    std::size_t at = begin;
    if (picture[at] == '#') {
        at = run_end("#,", at);
        field.integer_places = at - begin;
        field.grouped = picture.substr(begin, at - begin).find(',') != npos;
    }
    if (picture.substr(at).starts_with(".#")) {
        const std::size_t decimals_end = run_end("#", at + 1);
        field.decimals = decimals_end - at - 1;
        at = decimals_end;
    }
    field.end = at;
    return field;
}

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

std::string without_commas(std::string_view text) {
    std::string kept;
    for (const char ch : text) {
        if (ch != ',') kept.push_back(ch);
    }
    return kept;
}

// Integer digits with commas (every third from the right when grouped, none otherwise), then
// "." and the decimals: the shape of the number in every fixed form.
void check_fixed_number(std::string_view number, const Field& field) {
    std::string_view integer = number;
    if (field.decimals > 0) {
        FUZZ_CHECK(number.size() > field.decimals);
        const std::size_t point = number.size() - field.decimals - 1;
        FUZZ_CHECK(number[point] == '.');
        for (const char ch : number.substr(point + 1))
            FUZZ_CHECK(is_digit(ch));
        integer = number.substr(0, point);
    }
    FUZZ_CHECK(integer.size() != 1 || is_digit(integer[0]));
    FUZZ_CHECK(integer.size() <= 1 || (integer[0] != '0' && integer[0] != ','));
    for (std::size_t i = 0; i < integer.size(); ++i) {
        const bool comma_place = field.grouped && (integer.size() - i) % 4 == 0;
        FUZZ_CHECK(integer[i] == (comma_place ? ',' : integer[i]));
        FUZZ_CHECK(comma_place || is_digit(integer[i]));
    }
}

// What the field shows reads back as the value, off by at most half a unit of its last digit.
void check_reads_back(std::string_view shown, float value, int last_digit_power) {
    const double read = read_number(without_commas(shown));
    const double exact = value;
    const double half_unit = 0.5 * std::pow(10.0, last_digit_power);
    FUZZ_CHECK(std::fabs(read - exact) <= half_unit * (1 + 1e-9) + std::fabs(exact) * 0x1p-50);
}

void check_field_text(std::string_view text, const Field& field, float value) {
    const bool negative = value < 0.0f;
    const auto decimals = static_cast<int>(field.decimals);
    if (text.empty() || text[0] != '%') {
        // Right-aligned in exactly the field's width: blanks, the sign, the number.
        FUZZ_CHECK(text.size() ==
                   field.integer_places + (field.decimals > 0 ? field.decimals + 1 : 0));
        std::string_view number = text;
        while (!number.empty() && number[0] == ' ')
            number.remove_prefix(1);
        FUZZ_CHECK(std::isfinite(value));
        FUZZ_CHECK(negative == (!number.empty() && number[0] == '-'));
        if (negative) number.remove_prefix(1);
        check_fixed_number(number, field);
        check_reads_back(text, value, -decimals);
        return;
    }
    if (!std::isfinite(value)) return;
    std::string_view rest = text.substr(1);
    const std::size_t exponent_at = rest.find('E');
    if (exponent_at == std::string_view::npos) {
        // Wider than the field by at most four: the sign and the number without blanks.
        FUZZ_CHECK(negative == (!rest.empty() && rest[0] == '-'));
        const std::string_view number = rest.substr(negative ? 1 : 0);
        check_fixed_number(number, field);
        const std::size_t point =
            field.decimals > 0 ? rest.size() - field.decimals - 1 : rest.size();
        FUZZ_CHECK(point > field.integer_places && point <= field.integer_places + 4);
        check_reads_back(rest, value, -decimals);
        return;
    }
    // The exponent form: a blank or "-", a mantissa whose first digit is not 0, "E" and a sign
    // with two digits.
    FUZZ_CHECK(rest.size() == exponent_at + 4);
    FUZZ_CHECK(rest[0] == (negative ? '-' : ' '));
    const std::string_view mantissa = rest.substr(1, exponent_at - 1);
    const std::size_t mantissa_places = std::max<std::size_t>(field.integer_places, 2) - 1;
    FUZZ_CHECK(mantissa.size() == mantissa_places + (field.decimals > 0 ? field.decimals + 1 : 0));
    FUZZ_CHECK(mantissa[0] >= '1' && mantissa[0] <= '9');
    for (std::size_t i = 0; i < mantissa.size(); ++i)
        FUZZ_CHECK(is_digit(mantissa[i]) || (i == mantissa_places && mantissa[i] == '.'));
    const std::string_view exponent = rest.substr(exponent_at + 1);
    FUZZ_CHECK((exponent[0] == '+' || exponent[0] == '-') && is_digit(exponent[1]) &&
               is_digit(exponent[2]));
    const int power = (exponent[1] - '0') * 10 + (exponent[2] - '0');
    check_reads_back(rest, value, (exponent[0] == '-' ? -power : power) - decimals);
}

// Raw bits reach every single there is; a scaled integer reaches the halves and the nines
// where rounding decides.
float value_from(FuzzInput& input) {
    const std::uint8_t mode = input.byte();
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits = bits << 8 | input.byte();
    if (mode % 2 == 0) return std::bit_cast<float>(bits);
    return static_cast<float>(static_cast<std::int32_t>(bits) / std::pow(10.0, mode / 2 % 10));
}

}  // namespace
}  // namespace primola::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace primola;
    using namespace primola::fuzz;
    FuzzInput input(data, size);
    const float value = value_from(input);
    const std::string picture = input.rest();
    const std::optional<Field> field = find_field(picture);
    const bool refused = !field || field->end - field->begin > kLongestField;

    std::string result;
    try {
        result = format_using(picture, value);
    } catch (const Failure& failure) {
        FUZZ_CHECK(refused);
        FUZZ_CHECK(failure.code() == 5);
        return 0;
    }
    FUZZ_CHECK(!refused);
    FUZZ_CHECK(result.size() <= picture.size() + kMostGrowth);
    const std::string_view before = std::string_view(picture).substr(0, field->begin);
    const std::string_view after = std::string_view(picture).substr(field->end);
    FUZZ_CHECK(result.size() >= before.size() + after.size());
    FUZZ_CHECK(result.starts_with(before) && result.ends_with(after));
    check_field_text(std::string_view(result).substr(before.size(),
                                                     result.size() - before.size() - after.size()),
                     *field, value);
    return 0;
}
