// SPDX-License-Identifier: GPL-3.0-or-later
#include "calorie/evaluation.h"

#include <algorithm>

namespace primola::calorie {

namespace {

constexpr double kPercentDivisor = 100;
// Widening the metabolism first keeps the product and the quotient in double, with one rounding to
// float at the end: 35 percent of 1680 is 588.
float percent_of(float metabolism, float percent) {
    return static_cast<float>(double{metabolism} * percent / kPercentDivisor);
}

// Adds in double and rounds once: 588 + 1680 = 2268.
float added(float part, float metabolism) {
    return static_cast<float>(double{part} + metabolism);
}

}  // namespace

ActivityLevel activity_level(std::string_view activity) {
    for (const ActivityRow& row : kActivityLevels) {
        // The whole text must match, so "mm" or "M " finds no row and falls through to sedentary.
        if (std::ranges::find(row.texts, activity) != row.texts.end()) return row.level;
    }
    return ActivityLevel::Sedentary;
}

const ActivityRow& activity_row(ActivityLevel level) {
    // The result of the search is dereferenced without a test for the end, so every ActivityLevel
    // must have a row in kActivityLevels.
    return *std::ranges::find(kActivityLevels, level, &ActivityRow::level);
}

CalorieEvaluation evaluate_calories(const CalorieEntry& entry) {
    CalorieEvaluation evaluation;
    evaluation.metabolism = static_cast<float>(double{entry.weight} * kCaloriesPerKilogram);
    evaluation.level = activity_level(entry.activity);
    const ActivityRow& row = activity_row(evaluation.level);
    // The added part is rounded to float before it goes into the sum; merging the two steps could
    // change the last digits.
    evaluation.part_min = percent_of(evaluation.metabolism, row.lower_percent);
    evaluation.minimum = added(evaluation.part_min, evaluation.metabolism);
    evaluation.part_max = percent_of(evaluation.metabolism, row.upper_percent);
    evaluation.maximum = added(evaluation.part_max, evaluation.metabolism);
    return evaluation;
}

}  // namespace primola::calorie
