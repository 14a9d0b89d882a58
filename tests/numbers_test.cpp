// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/numbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "tests/support/failure_code.h"

namespace primola {
namespace {

// Table-driven checks of read_number, which turns text into a double, and of format_using, which
// lays a float out in a picture of # marks. Most tests hand rows to expect_reads or
// expect_pictures, which call the function once per row and compare the result exactly. The last
// test instead expects a failure code for pictures that cannot be used. The tests share no state,
// so rows can be added or reordered freely.
struct ReadCase {
    std::string_view text;
    double expected;
};

// A wrong row is reported and the rest still run. The comparison has no tolerance, but 0 equals
// -0, so the "-0" row does not check the sign of zero.
void expect_reads(std::initializer_list<ReadCase> cases) {
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("text \"" + std::string(text) + "\"");
        EXPECT_EQ(read_number(text), expected);
    }
}

// Reading stops at the first character that cannot continue the number: "1.2.3" ends at its second
// point and gives 1.2. Only one sign is taken, so "--5" has no digits after it and gives 0.
TEST(ReadNumber, TakesTheLeadingNumberAndIgnoresTheRest) {
    expect_reads({
        {"", 0},        {"-", 0},       {"70", 70},          {" 70.5", 70.5}, {"-.5", -0.5},
        {"12-3", 12},   {"1.2.3", 1.2}, {"--5", 0},          {"+-5", 0},      {"-+5", 0},
        {".", 0},       {"5.", 5},      {".5", 0.5},         {"+5", 5},       {"007", 7},
        {"0.05", 0.05}, {"-0", 0},      {"12abc", 12},       {"abc", 0},      {"-.", 0},
        {"1,5", 1},     {"70Kg", 70},   {"00.0012", 0.0012},
    });
}

// Blanks are dropped even between digits, so "1 2-3" reads as 12 and ends at the minus.
TEST(ReadNumber, SkipsBlanksTabsAndLineEndsAnywhere) {
    expect_reads({
        {"1 2", 12},
        {"\t1\n2\r3", 123},
        {"- 5", -5},
        {" 1 . 5 ", 1.5},
        {"1 E 2", 100},
        {"1e - 2", 0.01},
        {"1 2-3", 12},
    });
}

// An exponent letter without digits leaves the number as it was: "1E+" is 1. The exponent is
// whole, so "1E2.5" ends at the point and gives 100.
TEST(ReadNumber, ReadsADecimalExponentAfterEOrD) {
    expect_reads({
        {"1E2", 100},
        {"1e-2", 0.01},
        {"2.5D+1", 25},
        {"1d3", 1000},
        {".5e1", 5},
        {"1E", 1},
        {"1E+", 1},
        {"1E2.5", 100},
        {"1E2E3", 100},
        {"E5", 0},
        {"-1.5e3", -1500},
        {"0012e-1", 1.2},
        {"1e0012", 1e12},
    });
}

// Digits end at the first one outside the base: "&O178" takes 17 in octal, 1 * 8 + 7 = 15. A sign
// before the ampersand gives 0.
TEST(ReadNumber, ReadsHexadecimalAndOctalAfterAmpersand) {
    expect_reads({
        {"&H1F", 31},
        {"&hff", 255},
        {"&HfFz", 255},
        {" & H 1 0", 16},
        {"&O17", 15},
        {"&o8", 0},
        {"&O178", 15},
        {"&H", 0},
        {"&", 0},
        {"&X1", 0},
        {"-&H10", 0},
    });
}

// Overflow gives a signed infinity, not a Failure, and an exponent with too many digits for an int
// must not wrap. Values below the normal range, such as 1e-310, are kept until they underflow to
// 0.
TEST(ReadNumber, RoundsLongNumbersCorrectlyAndSaturatesBeyondTheRange) {
    expect_reads({
        {"0.1", 0.1},
        {"12345678901234567890", 12345678901234567890.0},
        {"0.000000000000000000000000000001", 1e-30},
        {"3.4028234663852886e38", 3.4028234663852886e38},
        {"1e400", std::numeric_limits<double>::infinity()},
        {"-1e400", -std::numeric_limits<double>::infinity()},
        {"1e-400", 0},
        {"1e-310", 1e-310},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1e99999999999999999999", std::numeric_limits<double>::infinity()},
    });
}

struct PictureCase {
    std::string_view picture;
    // A whole constant may stand here without a suffix only if a float holds it exactly; otherwise
    // the braces reject it as narrowing.
    float value;
    std::string_view expected;
};

void expect_pictures(std::initializer_list<PictureCase> cases) {
    for (const auto& [picture, value, expected] : cases) {
        // std::to_string prints six decimals, so 1e-10f is traced as 0.000000; the picture then
        // tells the row.
        SCOPED_TRACE("picture \"" + std::string(picture) + "\", value " + std::to_string(value));
        EXPECT_EQ(format_using(picture, value), expected);
    }
}

// 999.995f is stored slightly below 999.995 and gives 999.99, while 99.995f is stored slightly
// above and gives 100.00. A leading % marks a number wider than its field: -100.00 needs seven
// places, the picture has six.
TEST(FormatUsing, TwoDecimalsRoundTheSinglesExactValue) {
    expect_pictures({
        {"###.##", 0, "  0.00"},
        {"###.##", 0.5f, "  0.50"},
        {"###.##", 0.85f, "  0.85"},
        {"###.##", 0.05f, "  0.05"},
        {"###.##", 0.004f, "  0.00"},
        {"###.##", -0.004f, " -0.00"},
        {"###.##", -5, " -5.00"},
        {"###.##", 70.125f, " 70.13"},
        {"###.##", 70.5f, " 70.50"},
        {"###.##", 123.456f, "123.46"},
        {"###.##", 99.995f, "100.00"},
        {"###.##", 999.995f, "999.99"},
        {"###.##", -99.99f, "-99.99"},
        {"###.##", -100, "%-100.00"},
        {"###.##", 1000, "%1000.00"},
        {"###.##", 1234567, "%1234567.00"},
        {"###.##", 12345678, "% 12.35E+06"},
        {"###.##", 1e11f, "% 10.00E+10"},
        {"###.##", -1e11f, "%-10.00E+10"},
    });
}

// Commas count towards the width: -999,999.00 needs eleven places against ten. Grouping is by
// threes wherever the picture's comma stands, and the exponent form has no commas.
TEST(FormatUsing, GroupsThousandsWithCommas) {
    expect_pictures({
        {"###,###.##", 0, "      0.00"},
        {"###,###.##", 100, "    100.00"},
        {"###,###.##", 1680, "  1,680.00"},
        {"###,###.##", -1234, " -1,234.00"},
        {"###,###.##", 999999.5f, "999,999.50"},
        {"###,###.##", 1000000, "%1,000,000.00"},
        {"###,###.##", -999999, "%-999,999.00"},
        {"###,###.##", 12345678, "%12,345,678.00"},
        {"###,###.##", 1234567890.0f, "% 123456.79E+04"},
        {"###,###.##", 999, "    999.00"},
        {"###,###.##", 1000, "  1,000.00"},
        {"###,###.##", 999999, "999,999.00"},
        {"###,###.##", -99999, "-99,999.00"},
        {"###,###.##", 0.5f, "      0.50"},
        {"###,###.##", -0.004f, "     -0.00"},
        {"###,###.##", 999.995f, "    999.99"},
        {"###,###.##", 123456789.0f, "%123,456,792.00"},
        {"##,##", 1234, "1,234"},
        {"##,##", 12345, "%12,345"},
        {"#,##", 1234, "%1,234"},
    });
}

TEST(FormatUsing, WholeNumbersRoundHalfAwayFromZero) {
    expect_pictures({
        {"###", 0.4f, "  0"},
        {"###", 0.5f, "  1"},
        {"###", 2.5f, "  3"},
        {"###", -0.4f, " -0"},
        {"###", -0.5f, " -1"},
        {"###", -2.5f, " -3"},
        {"###", 999.5f, "%1000"},
        {"###", 123456, "%123456"},
        {"###", 1234567, "%1234567"},
        {"###", 12345678, "% 12E+06"},
        {"###", -12345678, "%-12E+06"},
        {"###", 999, "999"},
        {"###", -99, "-99"},
        {"###", -999, "%-999"},
    });
}

// In "#.##" the minus takes the only place before the point, so -0.5 loses its zero and still
// fits. ".##" has no such place, so there the minus overflows.
TEST(FormatUsing, LeadingZeroOnlyWhenTheFieldHasRoomForIt) {
    expect_pictures({
        {"#.##", 0.004f, "0.00"},
        {"#.##", -0.004f, "-.00"},
        {"#.##", -0.5f, "-.50"},
        {"#.##", -1, "%-1.00"},
        {".##", 0.5f, ".50"},
        {".##", -0.5f, "%-.50"},
        {".##", 5, "%5.00"},
    });
}

// 0.125 and 0.25 are exact ties and round up, but 0.35f is stored just below 0.35 and gives 0.3.
// Rounding a shortened decimal print first would give 0.4.
TEST(FormatUsing, RoundsTheExactBinaryValueNotAPrintedApproximation) {
    expect_pictures({
        {"#.##", 0.125f, "0.13"},
        {"#.##", 0.375f, "0.38"},
        {"#.##", -0.125f, "-.13"},
        {"###.##", 1.005f, "  1.00"},
        {"###.#", 0.25f, "  0.3"},
        {"###.#", 0.35f, "  0.3"},
        {"#.##################", 0.1f, "0.100000001490116119"},
        {".######################", 1e-10f, ".0000000001000000013351"},
        {".######################", std::numeric_limits<float>::denorm_min(),
         ".0000000000000000000000"},
        {"##.#", 99999.96f, "%100000.0"},
        {"####", 16777215, "%16777215"},
    });
}

// With "###", 99500000 is 99.5E+06; rounding makes 100, one digit too many, so it becomes 10E+07.
// 99499992 stays at 99.
TEST(FormatUsing, ExponentFormRenormalisesWhenRoundingAddsADigit) {
    expect_pictures({
        {"###", 99500000, "% 10E+07"},
        {"###", 9999999.5f, "% 10E+06"},
        {"###", 99499992, "% 99E+06"},
        {"###", std::numeric_limits<float>::max(), "% 34E+37"},
        {"###", -std::numeric_limits<float>::max(), "%-34E+37"},
        {"###.##", 99995000, "% 10.00E+07"},
        {"#", 123456, "% 1E+05"},
        {".##", 123456, "% 1.23E+05"},
    });
}

// Only the first field is filled; later # marks are copied as text. A \x escape takes every hex
// digit that follows, so a letter from a to f must not come directly after \x8a.
TEST(FormatUsing, CopiesTheLiteralTextAroundTheField) {
    expect_pictures({
        {" Il peso \x8a Kg.: ###.##", 70.5f, " Il peso \x8a Kg.:  70.50"},
        {" Il metabolismo basale \x8a: ###,###.##", 1680,
         " Il metabolismo basale \x8a:   1,680.00"},
        {"d\x8d, ###", 5, "d\x8d,   5"},
        {"### Kg.", 70, " 70 Kg."},
        {"###.", 5, "  5."},
        {",##", 5, ", 5"},
        {"x.##y", 0.5f, "x.50y"},
        {"## ##", 5, " 5 ##"},
        {"###.##.##", 1.5f, "  1.50.##"},
        {"########################", 5, "                       5"},
        {"####################.###", 5, "                   5.000"},
    });
}

// These values replace the field without padding to its width, and the text around it is still
// copied.
TEST(FormatUsing, ShowsNonFiniteValuesAsOverflow) {
    expect_pictures({
        {"X ###.##", std::numeric_limits<float>::infinity(), "X %inf"},
        {"###.## X", -std::numeric_limits<float>::infinity(), "%-inf X"},
        {"###", std::numeric_limits<float>::quiet_NaN(), "%nan"},
    });
}

TEST(FormatUsing, RefusesATemplateWithoutAFieldOrWithAFieldTooLong) {
    // The point counts towards the longest field, 24 characters: 20 marks, a point and 3 marks
    // pass in the test of literal text, while 21 marks with the same ending are refused here.
    for (const std::string_view picture :
         {"", "abc", "Kg.", ".", ",", "#########################", "#####################.###",
          "x ########################.#"}) {
        SCOPED_TRACE("picture \"" + std::string(picture) + "\"");
        EXPECT_EQ(test_support::failure_code_of([&] { format_using(picture, 1); }),
                  test_support::kIllegalFunctionCall);
    }
}

}  // namespace
}  // namespace primola
