#include "core/cursor_style.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace primola {
namespace {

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

}  // namespace
}  // namespace primola
