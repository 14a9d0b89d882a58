// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cursor_style.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace primola {
namespace {

// Holds three functions to tables of cases: choosing a cursor style for a shape, reading a style
// out of one status report, and judging raw terminal bytes that may hold the answers whole or cut.
// Each table has a struct for its rows, a PrintTo so that gtest's messages show the row's name, a
// TEST_P that compares one row, and an instantiation that names the tests after the rows. Those
// names must therefore be unique within a table and hold nothing but letters, digits and
// underscores. The tests share no state, so a new case is one more row.
struct ShapeCase {
    const char* name;
    CursorShape shape;
    int style;
};

void PrintTo(const ShapeCase& c, std::ostream* out) {
    *out << c.name;
}

class CursorStyleFor : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CursorStyleFor, IsABlockFromThreeScanLinesOn) {
    EXPECT_EQ(cursor_style_for(GetParam().shape), GetParam().style);
}

// Both ends of a shape count: {7, 7} is one scan line, {5, 7} is 7 - 5 + 1 = 3. In {7, 2} the last
// line comes before the first; it has to give the underline, so a height taken from the bare
// distance, 5 + 1 = 6, would wrongly make it a block.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CursorStyleFor,
    ::testing::Values(ShapeCase{"TheNormalUnderline", kUnderlineCursor, kBlinkingUnderlineCursor},
                      ShapeCase{"TheMenusHalfBlock", kHalfBlockCursor, kBlinkingBlockCursor},
                      ShapeCase{"TheInsertModesFullBlock", kFullBlockCursor, kBlinkingBlockCursor},
                      ShapeCase{"OneScanLine", {7, 7}, kBlinkingUnderlineCursor},
                      ShapeCase{"ThreeScanLines", {5, 7}, kBlinkingBlockCursor},
                      ShapeCase{"TheLastLineAboveTheFirst", {7, 2}, kBlinkingUnderlineCursor}),
    [](const auto& test) { return std::string(test.param.name); });

struct ReportCase {
    const char* name;
    const char* report;
    std::optional<int> style;
};

void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << c.name;
}

class CursorStyleReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(CursorStyleReport, NamesTheStyleOrNone) {
    EXPECT_EQ(cursor_style_from_report(GetParam().report), GetParam().style);
}

// The digit before "$r" doesn't decide: "0$r4 q" still gives 4. Style 0 is an answer of its own,
// different from nullopt, and 6 is accepted where 7 is not.
INSTANTIATE_TEST_SUITE_P(
    Reports, CursorStyleReport,
    ::testing::Values(ReportCase{"XtermsSteadyBlock", "1$r2 q", 2},
                      ReportCase{"ASteadyUnderlineWithTheOtherMarker", "0$r4 q", 4},
                      ReportCase{"TheDefault", "1$r0 q", 0}, ReportCase{"ABar", "1$r6 q", 6},
                      ReportCase{"OutOfRange", "1$r7 q", std::nullopt},
                      ReportCase{"NoStyle", "1$r q", std::nullopt},
                      ReportCase{"AnInvalidRequest", "0$r", std::nullopt},
                      ReportCase{"AnotherSetting", "1$r0m", std::nullopt},
                      ReportCase{"NotAStatusReport", "2 q", std::nullopt},
                      ReportCase{"LettersForTheStyle", "1$rx q", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// The answers as a signal's way out finds them on the terminal, whole or the rest of them.
struct SeenCase {
    const char* name;
    std::string bytes;
    std::optional<int> style;
    bool over;
};

void PrintTo(const SeenCase& c, std::ostream* out) {
    *out << c.name;
}

class AnswersSeen : public ::testing::TestWithParam<SeenCase> {};

TEST_P(AnswersSeen, TellTheStyleAndWhetherTheAnswersAreOver) {
    const auto seen = answers_seen(GetParam().bytes);
    EXPECT_EQ(seen.style, GetParam().style);
    EXPECT_EQ(seen.over, GetParam().over);
}

// One complete answer of either kind is enough for `over`, while a style needs its report from
// "$r" on: "$r6 q" gives 6, "r6 q" gives none and is over only through the device attributes
// behind it.
INSTANTIATE_TEST_SUITE_P(
    Bytes, AnswersSeen,
    ::testing::Values(SeenCase{"Nothing", "", std::nullopt, false},
                      SeenCase{"BothAnswers", "\x1bP1$r4 q\x1b\\\x1b[?1;2c", 4, true},
                      SeenCase{"TheStyleAlone", "\x1bP1$r2 q\x1b\\", 2, true},
                      SeenCase{"TheRestOfTheStatusReport", "r6 q\x1b\\\x1b[?1;2c", std::nullopt,
                               true},
                      SeenCase{"FromTheMarkerOn", "$r6 q\x1b\\", 6, true},
                      SeenCase{"TheDeviceAttributesAlone", "\x1b[?64;1;2c", std::nullopt, true},
                      SeenCase{"HalfTheStatusReport", "\x1bP1$r", std::nullopt, false},
                      SeenCase{"HalfTheDeviceAttributes", "\x1b[?64;1", std::nullopt, false},
                      SeenCase{"KeysBeforeTheAnswer", "ab\x1b[A\x1bP1$r3 q\x1b\\", 3, true},
                      SeenCase{"AStyleOutOfRange", "\x1bP1$r9 q\x1b\\", std::nullopt, false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace primola
