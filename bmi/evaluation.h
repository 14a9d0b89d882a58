// SPDX-License-Identifier: GPL-3.0-or-later
// The BMI evaluation: body frame, class, recommended weight range and the waist/hip verdict.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/text.h"

namespace primola::bmi {

// One person as typed in on the page; every number a 32-bit float.
struct Measurements {
    Text name;
    float height = 0;  // cm
    float weight = 0;  // kg
    Text sex;
    float waist = 0;  // cm
    float hips = 0;   // cm
    float wrist = 0;  // cm
};

enum class SexGroup { Men, Women, Other };
enum class BodyFrame { Esile, Normale, Robusta };

// The class thresholds t1 < t2 < t3 of one sex and frame, and the weight range's factors.
struct BandRow {
    SexGroup group;
    BodyFrame frame;
    float t1;
    float t2;
    float t3;
    float minimum_factor;
    float maximum_factor;
};

inline constexpr std::array<BandRow, 6> kBandRows{{
    {SexGroup::Men, BodyFrame::Esile, 20.0f, 21.0f, 25.0f, 20.0f, 20.99f},
    {SexGroup::Men, BodyFrame::Normale, 23.0f, 24.0f, 29.0f, 23.0f, 23.99f},
    {SexGroup::Men, BodyFrame::Robusta, 25.0f, 26.0f, 32.0f, 25.0f, 25.99f},
    {SexGroup::Women, BodyFrame::Esile, 19.0f, 20.0f, 24.0f, 19.0f, 19.99f},
    {SexGroup::Women, BodyFrame::Normale, 22.0f, 23.0f, 28.0f, 22.0f, 22.99f},
    {SexGroup::Women, BodyFrame::Robusta, 24.0f, 25.0f, 31.0f, 24.0f, 24.99f},
}};

// NotComputable: the index is no number (a height of 0) or 0 (a weight of 0), so nothing can
// be judged from it.
enum class BmiClass { Low, Ok, High, Alarm, NotComputable };

// NotComputable: hips of 0 leave the ratio without a value.
enum class RatioVerdict { InNorm, OutOfNorm, NotComputable };

struct Evaluation {
    BodyFrame frame = BodyFrame::Esile;
    BandRow band = kBandRows[0];
    BmiClass bmi_class = BmiClass::Low;
    float minimum_weight = 0;             // kg; no number when the class is NotComputable
    float maximum_weight = 0;             // kg; no number when the class is NotComputable
    std::optional<RatioVerdict> verdict;  // none for the sex group other
};

// The index and the ratio as the page stores them; a zero divisor gives no number.
float compute_bmi(const Measurements& measurements);
float compute_ratio(const Measurements& measurements);

SexGroup sex_group(std::string_view sex);
Evaluation evaluate_measurements(const Measurements& measurements, float bmi, float ratio);

// The texts shown on the page and printed in the report.
std::string_view frame_message(BodyFrame frame);
std::string_view class_message(BmiClass bmi_class);
int class_color(BmiClass bmi_class);
std::string_view verdict_message(BmiClass bmi_class, RatioVerdict verdict);

// The results as the page shows them and the report prints them.
inline constexpr std::string_view kRatioPicture = " Il rapporto vita/fianchi \x8A ###.##";
inline constexpr std::string_view kBmiPicture = " Il valore del B.M.I. \x8A ###.##";
inline constexpr std::string_view kMinimumPicture = " Il peso consigliato \x8A: Min. Kg. ###.##";
inline constexpr std::string_view kMaximumPicture = " Il peso consigliato \x8A: Max. Kg. ###.##";

// What the page computed for the person on it.
struct Results {
    float bmi = 0;
    float ratio = 0;
    Evaluation evaluation;
};

// The value through the picture; a value without a number shows "n.c." (not computable)
// right-aligned in the picture's field instead of digits.
Text format_result(std::string_view picture, float value);

}  // namespace primola::bmi
