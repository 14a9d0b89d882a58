// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/spooled_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace primola {
namespace {

// One row of the table that both SpooledText tests run on: the job's raw bytes and the UTF-8 text
// they must come out as. The bytes are a std::string because a row may hold zero bytes.
struct TextCase {
    const char* name;
    std::string bytes;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the row's name and not a
// dump of its fields.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

class SpooledText : public ::testing::TestWithParam<TextCase> {};

TEST_P(SpooledText, IsTheReportAsUtf8Lines) {
    EXPECT_EQ(spooled_text(GetParam().bytes), GetParam().text);
}

// A job of any size goes through in pieces: wherever it is cut, the text is the same.
TEST_P(SpooledText, IsTheSameTextInPiecesCutAnywhere) {
    const std::string& bytes = GetParam().bytes;
    // Both bounds are inclusive, so any of the three pieces may be empty. The 10 bytes of
    // "uno\r\ndue\r\n" are tried with 66 pairs of cuts.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        for (std::size_t second = cut; second <= bytes.size(); ++second) {
            // The writer carries state from one piece to the next, such as a form feed that may
            // yet prove to be the last, so each pair of cuts needs a new one.
            SpooledTextWriter writer;
            std::string text = writer.convert(std::string_view(bytes).substr(0, cut));
            text += writer.convert(std::string_view(bytes).substr(cut, second - cut));
            text += writer.convert(std::string_view(bytes).substr(second));
            // Nothing is added to the text here: the three convert() calls alone must have given
            // all of it.
            writer.finish();
            EXPECT_EQ(text, GetParam().text) << "cut at " << cut << " and " << second;
        }
    }
}

// In the control code row the length 10 takes the nine characters written and the literal's own
// terminator, so two zero bytes come before the "d". "\xFF" and "b" are separate literals because
// a hex escape would take the "b" as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpooledText,
    ::testing::Values(
        TextCase{"LineEndsBecomeLineFeeds", "uno\r\ndue\r\n", "uno\ndue\n"},
        TextCase{"Cp437LettersAndBoxLinesBecomeUtf8", "\x8A \xCD\xBA\r\n", "è ═║\n"},
        TextCase{"TheFormFeedEndingTheJobIsLeftOutWithItsLineEnd", "\r\n report\r\n\f\r\n",
                 "\n report\n"},
        TextCase{"AFormFeedBetweenReportsStays", "uno\r\n\f\r\ndue\r\n\f\r\n", "uno\n\f\ndue\n"},
        TextCase{"ALastFormFeedWithTextAfterItStays", "a\r\n\fb\r\n", "a\n\fb\n"},
        TextCase{"OnlyTheLastOfTwoClosingFormFeedsIsLeftOut", "a\r\n\f\r\n\f\r\n", "a\n\f\n"},
        TextCase{"SheetsWithoutFormFeedsKeepEveryLine", "\r\n\r\nPag.  1\r\n\r\n",
                 "\n\nPag.  1\n\n"},
        TextCase{"TabsAndBackspacesStayOtherControlCodesGo",
                 std::string("a\tb\bc\x07\x1b\x7f\x00", 10) + "d", "a\tb\bcd"},
        TextCase{"Code255IsABlank",
                 "a\xFF"
                 "b",
                 "a b"}),
    [](const auto& test) { return std::string(test.param.name); });

struct PaperCase {
    const char* name;
    PaperSize paper;
    int lines;
};

void PrintTo(const PaperCase& c, std::ostream* out) {
    *out << c.name;
}

class TextLayoutOnPaper : public ::testing::TestWithParam<PaperCase> {};

// PaperSize is in hundredths of a millimetre, 2540 to the inch: a width of 21590 is 612 points.
constexpr double kPointsPerHundredth = 72.0 / 2540.0;

// What the spooler's text filter makes of the options: the whole columns and lines that fit
// between the margins at the pitch given.
TEST_P(TextLayoutOnPaper, Fits80ColumnsAndTheSheetsLinesExactly) {
    const PaperCase& c = GetParam();
    const TextLayout layout = text_layout(c.paper, c.lines);
    // The checks read the numbers back from the options' text, so any rounding done in writing
    // them counts.
    std::vector<std::pair<std::string, std::string>> options = layout_options(layout);
    auto value = [&](const std::string& name) {
        for (const auto& [key, text] : options) {
            if (key == name) return std::stod(text);
        }
        // This failure doesn't stop the test: the 0 returned lets the remaining checks run.
        ADD_FAILURE() << "no option " << name;
        return 0.0;
    };
    const double width = c.paper.width * kPointsPerHundredth;
    const double length = c.paper.length * kPointsPerHundredth;
    const double across = width - value("page-left") - value("page-right");
    const double down = length - value("page-top") - value("page-bottom");
    // The cast cuts the fraction off: 80.9 columns pass as 80, 79.99 fail as 79.
    EXPECT_EQ(static_cast<int>(across / 72 * value("cpi")), 80);
    EXPECT_EQ(static_cast<int>(down / 72 * value("lpi")), c.lines);
    EXPECT_GE(value("cpi"), 10);
    // The pitch may be tighter than the line printer's but not wider: 72 lines in the 10 inches
    // between half-inch margins on Letter need at least 7.2 to the inch.
    EXPECT_GE(value("lpi"), 6);
    // Within what the printer can print, give or take the rounding to whole points.
    EXPECT_GE(value("page-left"), std::floor(c.paper.left * kPointsPerHundredth));
    EXPECT_GE(value("page-right"), std::floor(c.paper.right * kPointsPerHundredth));
    EXPECT_GE(value("page-top"), std::floor(c.paper.top * kPointsPerHundredth));
    EXPECT_GE(value("page-bottom"), std::floor(c.paper.bottom * kPointsPerHundredth));
}

INSTANTIATE_TEST_SUITE_P(
    Papers, TextLayoutOnPaper,
    ::testing::Values(
        PaperCase{"A4With66Lines", kA4Paper, 66}, PaperCase{"A4With72Lines", kA4Paper, 72},
        PaperCase{"LetterWithHalfInchMargins66", {21590, 27940, 635, 635, 1270, 1270}, 66},
        PaperCase{"LetterWithHalfInchMargins72", {21590, 27940, 635, 635, 1270, 1270}, 72},
        PaperCase{"BorderlessA4", {21000, 29700, 0, 0, 0, 0}, 66},
        PaperCase{"FanfoldTwelveInches", {24130, 30480, 0, 0, 0, 0}, 72}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(TextLayout, KeepsTheLinePrintersPitchWhereThePageHasRoom) {
    // 12 inches of fanfold paper hold 72 lines at 6 to the inch, 9.5 inches 80 columns at 10.
    const TextLayout layout = text_layout({24130, 30480, 0, 0, 0, 0}, 72);
    EXPECT_DOUBLE_EQ(layout.characters_per_inch, 10);
    // Half a line to spare keeps the cut-off count at 72; the tolerance is too small to let
    // exactly 6 to the inch pass.
    EXPECT_NEAR(layout.lines_per_inch, 72.5 / 12, 0.01);
    // The line printer's page is centred.
    EXPECT_NEAR(layout.left, layout.right, 0.001);
}

}  // namespace
}  // namespace primola
