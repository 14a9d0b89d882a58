#include "calorie/evaluation.h"

#include <algorithm>

#include "page/page.h"

namespace primola::calorie {

namespace {

using page_colour::kBlue;
using page_colour::kCyan;
using page_colour::kYellow;

constexpr double kPercentDivisor = 100;
constexpr int kNoteColumn = 41;

constexpr std::string_view kMetabolismPicture = " Il metabolismo basale \x8A: ###,###.##";
constexpr std::string_view kMetabolismNote = "(min. di calorie consumate a riposo)";

float percent_of(float metabolism, float percent) {
    return static_cast<float>(double{metabolism} * percent / kPercentDivisor);
}

float added(float part, float metabolism) {
    return static_cast<float>(double{part} + metabolism);
}

void write_picture_at(Console& console, int row, std::string_view picture, float value) {
    console.poll_break();
    console.move_cursor(row, kLabelColumn, CursorVisibility::Hidden);
    console.write_picture(picture, value);
}

}  // namespace

ActivityLevel activity_level(std::string_view activity) {
    for (const ActivityRow& row : kActivityLevels) {
        if (std::ranges::find(row.texts, activity) != row.texts.end()) return row.level;
    }
    return ActivityLevel::Sedentary;
}

const ActivityRow& activity_row(ActivityLevel level) {
    return *std::ranges::find(kActivityLevels, level, &ActivityRow::level);
}

CalorieEvaluation evaluate_calories(const CalorieEntry& entry) {
    CalorieEvaluation evaluation;
    evaluation.metabolism = static_cast<float>(double{entry.weight} * kCaloriesPerKilogram);
    evaluation.level = activity_level(entry.activity);
    const ActivityRow& row = activity_row(evaluation.level);
    evaluation.part_min = percent_of(evaluation.metabolism, row.lower_percent);
    evaluation.minimum = added(evaluation.part_min, evaluation.metabolism);
    evaluation.part_max = percent_of(evaluation.metabolism, row.upper_percent);
    evaluation.maximum = added(evaluation.part_max, evaluation.metabolism);
    return evaluation;
}

void show_metabolism(Console& console, const CalorieEvaluation& evaluation) {
    console.set_color(kYellow, kBlue);
    write_picture_at(console, 15, kMetabolismPicture, evaluation.metabolism);
    console.set_color(kCyan, kBlue);
    write_at(console, 15, kNoteColumn, kMetabolismNote);
}

void show_calorie_range(Console& console, const CalorieEvaluation& evaluation) {
    console.set_color(kYellow, kBlue);
    write_at(console, 16, kLabelColumn, activity_row(evaluation.level).message);
    write_picture_at(console, 17, kMinimumPicture, evaluation.minimum);
    write_picture_at(console, 18, kMaximumPicture, evaluation.maximum);
}

}  // namespace primola::calorie
