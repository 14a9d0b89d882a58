// SPDX-License-Identifier: GPL-3.0-or-later
// The calorie evaluation: the basal metabolism from the weight and the day's range from the
// kind of work.
#pragma once

#include <array>
#include <string_view>

#include "core/text.h"

namespace primola::calorie {

// The entries of one page cycle.
struct CalorieEntry {
    Text name;
    float weight = 0;
    Text activity;  // exactly as typed
};

enum class ActivityLevel { Sedentary, Moderate, Heavy };

// A kind of work: the activity texts that choose it, its message and the percentages of the
// metabolism that the day adds at least and at most.
struct ActivityRow {
    ActivityLevel level;
    std::array<std::string_view, 2> texts;
    std::string_view message;
    float lower_percent;
    float upper_percent;
};

// Sedentary first: every text that matches no row is sedentary work.
inline constexpr std::array<ActivityRow, 3> kActivityLevels{{
    {ActivityLevel::Sedentary, {"L", "l"}, " Il lavoro \x8A sedentario", 35, 40},
    {ActivityLevel::Moderate, {"M", "m"}, " Il lavoro \x8A moderato", 50, 60},
    {ActivityLevel::Heavy, {"P", "p"}, " Il lavoro \x8A pesante", 70, 100},
}};

inline constexpr float kCaloriesPerKilogram = 24;

struct CalorieEvaluation {
    float metabolism = 0;
    ActivityLevel level = ActivityLevel::Sedentary;
    float part_min = 0;
    float part_max = 0;
    float minimum = 0;
    float maximum = 0;
};

// The figures as the page shows them; the report prints the same pictures.
inline constexpr std::string_view kMinimumPicture =
    " Calorie consumate al d\x8D, minimo:  ###,###.##";
inline constexpr std::string_view kMaximumPicture =
    " Calorie consumate al d\x8D, massimo: ###,###.##";

// The exact, case-sensitive match of the whole text; anything else is sedentary.
ActivityLevel activity_level(std::string_view activity);
const ActivityRow& activity_row(ActivityLevel level);

// Every result stored as a 32-bit float in turn, each computed in double precision.
CalorieEvaluation evaluate_calories(const CalorieEntry& entry);

}  // namespace primola::calorie
