// SPDX-License-Identifier: GPL-3.0-or-later
#include "calorie/evaluation.h"

#include <gtest/gtest.h>

#include "core/numbers.h"
#include "tests/support/memory_backend.h"
#include "tests/support/page_rows.h"
#include "tests/support/readable_cases.h"

namespace primola::calorie {
namespace {

using primola::harness::cp437;
using primola::test_support::framed_row;
using primola::test_support::MemoryBackend;
using primola::test_support::spelled_name;

// Checks the calorie calculation without a page, from the typed text to the figures as they are
// displayed. A case's weight goes through read_number into a CalorieEntry, evaluate_calories turns
// that into a metabolism, a level and a range, and the results are compared after formatting. A
// second table tests the choice of the level by itself, and a last test ties the two together by
// showing that unrecognised texts give the range of "L".
struct CalorieCase {
    std::string weight_typed;
    std::string activity;
    std::string metabolism;
    std::string message;
    std::string minimum;
    std::string maximum;
};

void PrintTo(const CalorieCase& c, std::ostream* out) {
    *out << '"' << c.weight_typed << "\" \"" << c.activity << '"';
}

// GoogleTest accepts only letters, digits and underscores in a case name, and typed texts such as
// "70.3", "-50" or an empty one need spelling out first.
std::string calorie_case_name(const ::testing::TestParamInfo<CalorieCase>& info) {
    return "Weight_" + spelled_name(info.param.weight_typed) + "_Activity_" +
           spelled_name(info.param.activity);
}

// The weight is narrowed to float here, so the calculation starts from a 32-bit value. An empty
// text reads as 0. The name plays no part in the expected figures.
CalorieEntry entry_for(const CalorieCase& c) {
    return {"Prova", static_cast<float>(read_number(c.weight_typed)), c.activity};
}

class EvaluatesCalories : public ::testing::TestWithParam<CalorieCase> {};

// The figures as the pictures show them: every intermediate result is a stored 32-bit value,
// which the largest weight makes visible in the last digits.
TEST_P(EvaluatesCalories, AsThePageShowsThem) {
    const CalorieCase& c = GetParam();
    const CalorieEvaluation evaluation = evaluate_calories(entry_for(c));
    // Comparing the formatted text checks the rounding to two decimals and the overflow mark as
    // well as the number.
    EXPECT_EQ(format_using("###,###.##", evaluation.metabolism), c.metabolism);
    EXPECT_EQ(activity_row(evaluation.level).message, cp437(c.message));
    EXPECT_EQ(format_using("###,###.##", evaluation.minimum), c.minimum);
    EXPECT_EQ(format_using("###,###.##", evaluation.maximum), c.maximum);
}

// The metabolism is 24 times the weight, and the range is 1.35 to 1.40 times that for L, 1.50 to
// 1.60 for M and 1.70 to 2.00 for P. For 9999999 the exact product is 239,999,976, but floats of
// that size are 16 apart, so 239,999,968 is stored and doubled to 479,999,936. The % marks a
// number too wide for its picture. A negative weight is calculated like any other.
INSTANTIATE_TEST_SUITE_P(
    People, EvaluatesCalories,
    ::testing::Values(
        CalorieCase{"70", "L", "  1,680.00", " Il lavoro è sedentario", "  2,268.00", "  2,352.00"},
        CalorieCase{"70", "m", "  1,680.00", " Il lavoro è moderato", "  2,520.00", "  2,688.00"},
        CalorieCase{"70", "P", "  1,680.00", " Il lavoro è pesante", "  2,856.00", "  3,360.00"},
        CalorieCase{"70.3", "L", "  1,687.20", " Il lavoro è sedentario", "  2,277.72",
                    "  2,362.08"},
        CalorieCase{"58.5", "M", "  1,404.00", " Il lavoro è moderato", "  2,106.00", "  2,246.40"},
        CalorieCase{"58.5", "x", "  1,404.00", " Il lavoro è sedentario", "  1,895.40",
                    "  1,965.60"},
        CalorieCase{"", "", "      0.00", " Il lavoro è sedentario", "      0.00", "      0.00"},
        CalorieCase{"-50", "p", " -1,200.00", " Il lavoro è pesante", " -2,040.00", " -2,400.00"},
        CalorieCase{"9999999", "P", "%239,999,968.00", " Il lavoro è pesante", "%407,999,936.00",
                    "%479,999,936.00"}),
    calorie_case_name);

struct LevelCase {
    std::string activity;
    ActivityLevel level;
};

// The switch has no default, which lets a compiler warn when a level is added without a name. The
// last return serves values outside the enumeration.
const char* level_name(ActivityLevel level) {
    switch (level) {
        case ActivityLevel::Sedentary:
            return "Sedentary";
        case ActivityLevel::Moderate:
            return "Moderate";
        case ActivityLevel::Heavy:
            return "Heavy";
    }
    return "Unknown";
}

// The text is quoted so that "m" and "m " can be told apart in a failure.
void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << primola::test_support::quoted_bytes(c.activity) << " -> " << level_name(c.level);
}

std::string level_case_name(const ::testing::TestParamInfo<LevelCase>& info) {
    return spelled_name(info.param.activity) + "_Is" + level_name(info.param.level);
}

class DecidesTheLevel : public ::testing::TestWithParam<LevelCase> {};

// Only the whole text, in either case, chooses a kind of work.
TEST_P(DecidesTheLevel, FromTheExactText) {
    EXPECT_EQ(activity_level(GetParam().activity), GetParam().level) << GetParam().activity;
}

// Blanks are not trimmed and the first letter alone does not decide: "m ", " p", "moder" and "PP"
// all fall back to Sedentary, as the empty text does.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecidesTheLevel,
    ::testing::Values(
        LevelCase{"L", ActivityLevel::Sedentary}, LevelCase{"l", ActivityLevel::Sedentary},
        LevelCase{"M", ActivityLevel::Moderate}, LevelCase{"m", ActivityLevel::Moderate},
        LevelCase{"P", ActivityLevel::Heavy}, LevelCase{"p", ActivityLevel::Heavy},
        LevelCase{"moder", ActivityLevel::Sedentary}, LevelCase{"m ", ActivityLevel::Sedentary},
        LevelCase{"P ", ActivityLevel::Sedentary}, LevelCase{" p", ActivityLevel::Sedentary},
        LevelCase{"PP", ActivityLevel::Sedentary}, LevelCase{"", ActivityLevel::Sedentary}),
    level_case_name);

TEST(CalorieEvaluation, UnrecognisedTextsGiveTheSameRangeAsL) {
    // The weight is the same in each call, so the results must be equal to the last bit and no
    // tolerance is needed.
    const CalorieEvaluation light = evaluate_calories({"", 63.7f, "L"});
    // "l" is a recognised text; the other three reach the same level through the fallback.
    for (const char* activity : {"l", "", "pesante", "P "}) {
        const CalorieEvaluation other = evaluate_calories({"", 63.7f, activity});
        EXPECT_EQ(other.minimum, light.minimum) << activity;
        EXPECT_EQ(other.maximum, light.maximum) << activity;
    }
}

}  // namespace
}  // namespace primola::calorie
