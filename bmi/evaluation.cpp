// SPDX-License-Identifier: GPL-3.0-or-later
#include "bmi/evaluation.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"

namespace primola::bmi {

namespace {

// Both wrist limits, in cm, belong to the normal frame: body_frame takes less than the low one as
// slender and more than the high one as robust.
constexpr float kMenWristLow = 16.0f;
constexpr float kMenWristHigh = 20.0f;
constexpr float kWomenWristLow = 14.0f;
constexpr float kWomenWristHigh = 18.0f;
constexpr float kMenRatioLimit = 1.0f;
constexpr float kWomenRatioLimit = 0.8f;
// In kg, added to the minimum weight alone. It lifts the minimum just above the weight at which
// the index would equal t1.
constexpr float kMinimumWeightMargin = 0.01f;
constexpr int kAdviceColor = 11;
constexpr int kAlarmColor = 23;  // light grey, blinking

struct ClassText {
    BmiClass bmi_class;
    std::string_view message;
    int color;
};

// Looked up by class, not by position, so the order is free. A new BmiClass needs a row here, or
// class_text gives it the text and colour of Low.
constexpr std::array<ClassText, 5> kClassTexts{{
    {BmiClass::Low, " B.M.I. troppo basso. Il magazzino richiede calorie!", kAdviceColor},
    {BmiClass::Ok, " B.M.I. O.K * Saggia amministrazione delle calorie!", kAdviceColor},
    {BmiClass::High, " B.M.I. troppo alto. Ridurre le calorie!", kAdviceColor},
    {BmiClass::Alarm, " B.M.I. oltre i limiti. Allarme rosso!", kAlarmColor},
    {BmiClass::NotComputable, " B.M.I. non calcolabile: controllare altezza e peso.", kAdviceColor},
}};

const ClassText& class_text(BmiClass bmi_class) {
    for (const ClassText& text : kClassTexts) {
        if (text.bmi_class == bmi_class) return text;
    }
    return kClassTexts[0];
}

BodyFrame body_frame(SexGroup group, float wrist) {
    float low = 0;
    float high = 0;
    switch (group) {
        case SexGroup::Men:
            low = kMenWristLow;
            high = kMenWristHigh;
            break;
        case SexGroup::Women:
            low = kWomenWristLow;
            high = kWomenWristHigh;
            break;
        case SexGroup::Other:
            return BodyFrame::Esile;
    }
    // For men, 15.9 is Esile, 16 and 20 are both Normale, and 20.1 is Robusta.
    if (wrist < low) return BodyFrame::Esile;
    if (wrist <= high) return BodyFrame::Normale;
    return BodyFrame::Robusta;
}

// The sex group other is classed with the men's slender row.
const BandRow& band_row(SexGroup group, BodyFrame frame) {
    const SexGroup row_group = group == SexGroup::Other ? SexGroup::Men : group;
    for (const BandRow& row : kBandRows) {
        if (row.group == row_group && row.frame == frame) return row;
    }
    return kBandRows[0];
}

BmiClass classify(float bmi, const BandRow& band) {
    // This test must come first: NaN compares false with each threshold and would fall through to
    // Alarm.
    if (!std::isfinite(bmi) || bmi == 0.0f) return BmiClass::NotComputable;
    // A threshold belongs to the class above it. With the men's normal row (23, 24, 29), an index
    // of 23 is Ok, 24 is High and 29 is Alarm.
    if (bmi < band.t1) return BmiClass::Low;
    if (bmi < band.t2) return BmiClass::Ok;
    if (bmi < band.t3) return BmiClass::High;
    return BmiClass::Alarm;
}

std::optional<RatioVerdict> ratio_verdict(SexGroup group, float ratio) {
    // No limit exists for this group, so there is no verdict at all, which differs from a ratio
    // that could not be computed.
    if (group == SexGroup::Other) return std::nullopt;
    if (!std::isfinite(ratio)) return RatioVerdict::NotComputable;
    const float limit = group == SexGroup::Men ? kMenRatioLimit : kWomenRatioLimit;
    // The limit itself is in the norm. Ratio and limit are both floats, so a waist of 80 on hips
    // of 100 gives exactly 0.8f and passes for women.
    return ratio <= limit ? RatioVerdict::InNorm : RatioVerdict::OutOfNorm;
}

}  // namespace

float compute_bmi(const Measurements& m) {
    // Computed in double and rounded to float once, at the end. The factor 10000 turns square
    // centimetres into square metres: 80 kg at 175 cm gives 800000 / 30625, about 26.12.
    const double height = m.height;
    return static_cast<float>(m.weight * 10000.0 / (height * height));
}

float compute_ratio(const Measurements& m) {
    return static_cast<float>(static_cast<double>(m.waist) / m.hips);
}

// The match is exact, so an empty text, a longer word or a letter with a space beside it falls
// into Other.
SexGroup sex_group(std::string_view sex) {
    if (sex == "M" || sex == "m") return SexGroup::Men;
    if (sex == "F" || sex == "f") return SexGroup::Women;
    return SexGroup::Other;
}

// The steps depend on each other: the sex group and wrist give the frame, these pick the band, and
// the band gives the class and the weight factors. The index must come from the same measurements,
// because weight / bmi stands for the squared height in metres.
Evaluation evaluate_measurements(const Measurements& m, float bmi, float ratio) {
    const SexGroup group = sex_group(m.sex);
    Evaluation evaluation;
    evaluation.frame = body_frame(group, m.wrist);
    evaluation.band = band_row(group, evaluation.frame);
    evaluation.bmi_class = classify(bmi, evaluation.band);
    if (evaluation.bmi_class == BmiClass::NotComputable) {
        // NAN makes format_result show "n.c.", and this branch keeps an index of 0 out of the
        // divisions below.
        evaluation.minimum_weight = NAN;
        evaluation.maximum_weight = NAN;
    } else {
        const double weight = m.weight;
        // The weight is scaled to the index wanted. For 80 kg at 175 cm in the men's normal row,
        // 80 * 23 / 26.12 is about 70.44, and the margin makes it 70.45; the maximum, with 23.99,
        // is about 73.47.
        evaluation.minimum_weight = static_cast<float>(
            weight * evaluation.band.minimum_factor / bmi + kMinimumWeightMargin);
        evaluation.maximum_weight =
            static_cast<float>(weight * evaluation.band.maximum_factor / bmi);
    }
    // The verdict rests on the ratio alone and is given even when the index is not computable.
    evaluation.verdict = ratio_verdict(group, ratio);
    return evaluation;
}

// The accented letter is one raw byte, not UTF-8. A \x escape takes in all hex digits that follow,
// so the space after it also ends the escape.
std::string_view frame_message(BodyFrame frame) {
    switch (frame) {
        case BodyFrame::Esile:
            return " La corporatura \x8A ESILE";
        case BodyFrame::Normale:
            return " La corporatura \x8A NORMALE";
        case BodyFrame::Robusta:
            return " La corporatura \x8A ROBUSTA";
    }
    return {};
}

std::string_view class_message(BmiClass bmi_class) {
    return class_text(bmi_class).message;
}

int class_color(BmiClass bmi_class) {
    return class_text(bmi_class).color;
}

// With the index in order, "anche se" and "però" tie the verdict to the class message above it.
std::string_view verdict_message(BmiClass bmi_class, RatioVerdict verdict) {
    const bool index_ok = bmi_class == BmiClass::Ok;
    const bool index_known = bmi_class != BmiClass::NotComputable;
    switch (verdict) {
        case RatioVerdict::InNorm:
            // "Anche se" is for Low, High and Alarm, where a good ratio contrasts with a bad
            // index. Without an index there is nothing to contrast, so the plain sentence serves.
            return index_ok || !index_known
                       ? " Il rapporto vita/fianchi \x8A nella norma."
                       : " Anche se il rapporto vita/fianchi \x8A nella norma.";
        case RatioVerdict::OutOfNorm:
            return index_ok ? " Per\x95 il rapporto vita/fianchi \x8A fuori norma. Provvedere!"
                            : " Rapporto vita/fianchi fuori norma! Consultare il dietologo";
        case RatioVerdict::NotComputable:
            return " Rapporto vita/fianchi non calcolabile: controllare i fianchi.";
    }
    return {};
}

Text format_result(std::string_view picture, float value) {
    if (std::isfinite(value)) return format_using(picture, value);
    constexpr std::string_view kNotComputable = "n.c.";
    const std::size_t start = picture.find('#');
    if (start == std::string_view::npos) return Text(picture);
    std::size_t end = start;
    // The field runs from the first '#' over '#', ',' and '.', so the full stops of "Min. Kg."
    // before it do not count.
    while (end < picture.size() &&
           (picture[end] == '#' || picture[end] == ',' || picture[end] == '.')) {
        ++end;
    }
    // "###.##" is 6 wide, so "n.c." gets two spaces before it. A field narrower than 4 grows to 4,
    // which keeps the unsigned subtraction below from wrapping.
    const std::size_t width = std::max(end - start, kNotComputable.size());
    Text field(width - kNotComputable.size(), ' ');
    field += kNotComputable;
    return Text(picture.substr(0, start)) + field + Text(picture.substr(end));
}

}  // namespace primola::bmi
