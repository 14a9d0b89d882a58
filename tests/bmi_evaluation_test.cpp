// SPDX-License-Identifier: GPL-3.0-or-later
#include "bmi/evaluation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/numbers.h"
#include "tests/support/memory_backend.h"
#include "tests/support/readable_cases.h"

namespace primola::bmi {
namespace {

using primola::harness::cp437;

// The figures go by position, wrist before waist and hips, and swapped floats would still compile.
// The default waist and hips give a ratio of 0.90, for cases that are about something else.
Measurements person(std::string sex, float height, float weight, float wrist, float waist = 90,
                    float hips = 100) {
    Measurements m;
    m.name = "Prova";
    m.sex = std::move(sex);
    m.height = height;
    m.weight = weight;
    m.wrist = wrist;
    m.waist = waist;
    m.hips = hips;
    return m;
}

// Figures are compared as text in a six-column field, blanks included: 0.9 has to come out as "
// 0.90".
std::string shown(float value) {
    return format_result("###.##", value);
}

struct PersonCase {
    const char* what;
    Measurements measurements;
    const char* bmi;
    const char* ratio;
    BodyFrame frame;
    BmiClass bmi_class;
    const char* minimum;
    const char* maximum;
    const char* verdict;  // UTF-8; empty for none
};

// GoogleTest finds this by the argument's type and prints the case's name on a failure instead of
// its raw bytes.
void PrintTo(const PersonCase& c, std::ostream* out) {
    *out << c.what;
}

class EvaluatesAPerson : public ::testing::TestWithParam<PersonCase> {};

TEST_P(EvaluatesAPerson, AsThePageShowsIt) {
    const PersonCase& c = GetParam();
    const float bmi = compute_bmi(c.measurements);
    const float ratio = compute_ratio(c.measurements);
    const Evaluation e = evaluate_measurements(c.measurements, bmi, ratio);
    EXPECT_EQ(shown(bmi), c.bmi);
    EXPECT_EQ(shown(ratio), c.ratio);
    EXPECT_EQ(e.frame, c.frame);
    EXPECT_EQ(e.bmi_class, c.bmi_class);
    EXPECT_EQ(shown(e.minimum_weight), c.minimum);
    EXPECT_EQ(shown(e.maximum_weight), c.maximum);
    // No verdict becomes an empty text, which is what the cases with a sex other than M or F
    // expect.
    const std::string verdict =
        e.verdict ? std::string(verdict_message(e.bmi_class, *e.verdict)) : std::string();
    // The table is written in UTF-8 while the program's texts are in code page 437, so the
    // expected text is converted first.
    EXPECT_EQ(verdict, cp437(c.verdict));
}

// The index is weight over height in metres squared: 75 kg at 180 cm give 75 / 3.24 = 23.15. With
// a wrist of 17 that is Ok for a man, but the sex text "x" is judged by the slender men's row,
// where the same 23.15 is High. A height of 0 leaves no index and so no range; a weight of 0 gives
// an index of 0 that still isn't classed. Hips of 0 spoil only the ratio and its verdict.
INSTANTIATE_TEST_SUITE_P(
    People, EvaluatesAPerson,
    ::testing::Values(
        PersonCase{"man in order", person("M", 180, 75, 17, 90, 100), " 23.15", "  0.90",
                   BodyFrame::Normale, BmiClass::Ok, " 74.53", " 77.73",
                   " Il rapporto vita/fianchi è nella norma."},
        PersonCase{"woman at the ratio limit", person("f", 165, 60, 15, 80, 100), " 22.04",
                   "  0.80", BodyFrame::Normale, BmiClass::Ok, " 59.91", " 62.59",
                   " Il rapporto vita/fianchi è nella norma."},
        PersonCase{"robust man too heavy", person("m", 170, 90, 21, 105, 100), " 31.14", "  1.05",
                   BodyFrame::Robusta, BmiClass::High, " 72.26", " 75.11",
                   " Rapporto vita/fianchi fuori norma! Consultare il dietologo"},
        PersonCase{"slender woman too light", person("F", 160, 45, 13, 70, 100), " 17.58", "  0.70",
                   BodyFrame::Esile, BmiClass::Low, " 48.65", " 51.17",
                   " Anche se il rapporto vita/fianchi è nella norma."},
        PersonCase{"man in order, ratio out", person("M", 180, 75, 17, 110, 100), " 23.15",
                   "  1.10", BodyFrame::Normale, BmiClass::Ok, " 74.53", " 77.73",
                   " Però il rapporto vita/fianchi è fuori norma. Provvedere!"},
        PersonCase{"any other sex text: men's slender row, no verdict",
                   person("x", 180, 75, 18, 90, 100), " 23.15", "  0.90", BodyFrame::Esile,
                   BmiClass::High, " 64.81", " 68.01", ""},
        PersonCase{"M with a blank is no man", person("M ", 180, 75, 17), " 23.15", "  0.90",
                   BodyFrame::Esile, BmiClass::High, " 64.81", " 68.01", ""},
        PersonCase{"height 0: no index, no range", person("M", 0, 75, 17), "  n.c.", "  0.90",
                   BodyFrame::Normale, BmiClass::NotComputable, "  n.c.", "  n.c.",
                   " Il rapporto vita/fianchi è nella norma."},
        PersonCase{"weight 0: index 0, nothing to judge", person("F", 160, 0, 15, 70, 100),
                   "  0.00", "  0.70", BodyFrame::Normale, BmiClass::NotComputable, "  n.c.",
                   "  n.c.", " Il rapporto vita/fianchi è nella norma."},
        PersonCase{"hips 0: no ratio", person("M", 180, 75, 17, 90, 0), " 23.15", "  n.c.",
                   BodyFrame::Normale, BmiClass::Ok, " 74.53", " 77.73",
                   " Rapporto vita/fianchi non calcolabile: controllare i fianchi."},
        PersonCase{"waist 0, hips -100: a ratio of minus zero shows as zero",
                   person("M", 180, 75, 17, 0, -100), " 23.15", "  0.00", BodyFrame::Normale,
                   BmiClass::Ok, " 74.53", " 77.73", " Il rapporto vita/fianchi è nella norma."},
        PersonCase{"everything 0", person("m", 0, 0, 0, 0, 0), "  n.c.", "  n.c.", BodyFrame::Esile,
                   BmiClass::NotComputable, "  n.c.", "  n.c.",
                   " Rapporto vita/fianchi non calcolabile: controllare i fianchi."}),
    [](const auto& param_info) {
        // GoogleTest wants case names that are unique and made of letters, digits and underscores,
        // so the sentence has to be turned into one.
        return primola::test_support::sentence_name(param_info.param.what);
    });

// A man's wrist from 16 to 20 is normal, a woman's from 14 to 18, ends included. A sex text other
// than M or F, in either case, gets the slender frame even with a wrist of 25.
TEST(BodyFrame, BothBoundsOfNormalAreNormal) {
    const struct {
        const char* sex;
        float wrist;
        BodyFrame frame;
    } cases[] = {
        {"M", 15.9f, BodyFrame::Esile}, {"M", 16, BodyFrame::Normale},
        {"m", 20, BodyFrame::Normale},  {"M", 20.5f, BodyFrame::Robusta},
        {"F", 13.9f, BodyFrame::Esile}, {"F", 14, BodyFrame::Normale},
        {"f", 18, BodyFrame::Normale},  {"F", 18.1f, BodyFrame::Robusta},
        {"", 25, BodyFrame::Esile},     {"uomo", 17, BodyFrame::Esile},
    };
    for (const auto& c : cases) {
        const Evaluation e = evaluate_measurements(person(c.sex, 170, 70, c.wrist), 24, 0.9f);
        EXPECT_EQ(e.frame, c.frame) << c.sex << " wrist " << c.wrist;
    }
}

// For a slender man 20 up to just under 21 is Ok, from there to just under 25 is High, and 25
// starts the Alarm. A negative index counts as Low, but an infinite one is not computable instead
// of an Alarm.
TEST(BmiClass, EachLowerBoundBelongsToItsClass) {
    const struct {
        float bmi;
        BmiClass bmi_class;
    } slender_man[] = {
        {19.99f, BmiClass::Low},  {20, BmiClass::Ok},
        {20.999f, BmiClass::Ok},  {21, BmiClass::High},
        {24.99f, BmiClass::High}, {25, BmiClass::Alarm},
        {-3, BmiClass::Low},      {INFINITY, BmiClass::NotComputable},
    };
    for (const auto& c : slender_man) {
        const Evaluation e = evaluate_measurements(person("M", 170, 70, 15), c.bmi, 0.9f);
        EXPECT_EQ(e.bmi_class, c.bmi_class) << c.bmi;
    }
    // Every band row, by a wrist of its frame: each threshold starts the next class.
    const struct {
        const char* sex;
        float wrist;
        // The first index of Ok, High and Alarm, in that order: thresholds[i] parts classes[i]
        // from classes[i + 1].
        float thresholds[3];
    } band_rows[] = {
        {"M", 15, {20, 21, 25}}, {"M", 17, {23, 24, 29}}, {"M", 21, {25, 26, 32}},
        {"F", 13, {19, 20, 24}}, {"F", 16, {22, 23, 28}}, {"F", 19, {24, 25, 31}},
    };
    const BmiClass classes[] = {BmiClass::Low, BmiClass::Ok, BmiClass::High, BmiClass::Alarm};
    for (const auto& row : band_rows) {
        for (std::size_t i = 0; i < 3; ++i) {
            const float threshold = row.thresholds[i];
            const Measurements m = person(row.sex, 170, 70, row.wrist);
            // nextafter toward 0 gives the largest float below the threshold, so no value is left
            // untested between the two checks: just under 23 a man of normal frame is Low, at 23
            // he is Ok.
            EXPECT_EQ(evaluate_measurements(m, std::nextafter(threshold, 0.0f), 0.9f).bmi_class,
                      classes[i])
                << row.sex << " wrist " << row.wrist << " below " << threshold;
            EXPECT_EQ(evaluate_measurements(m, threshold, 0.9f).bmi_class, classes[i + 1])
                << row.sex << " wrist " << row.wrist << " at " << threshold;
        }
    }
}

TEST(BmiClass, OnlyTheAlarmBlinks) {
    EXPECT_EQ(class_color(BmiClass::Alarm), 23);
    for (BmiClass c : {BmiClass::Low, BmiClass::Ok, BmiClass::High, BmiClass::NotComputable})
        EXPECT_EQ(class_color(c), 11);
    EXPECT_EQ(class_message(BmiClass::Alarm), " B.M.I. oltre i limiti. Allarme rosso!");
}

TEST(FormatResult, NoNumberShowsNotComputableInTheFieldsWidth) {
    EXPECT_EQ(format_result(" Il valore del B.M.I. \x8A ###.##", NAN),
              " Il valore del B.M.I. \x8A   n.c.");
    // The text is wider than this three-column field and still comes out whole, not cut to fit.
    EXPECT_EQ(format_result("Kg. ###", INFINITY), "Kg. n.c.");
    // 70.125 is exact in binary, a true tie, so this pins that the half goes up; rounding to even
    // would give 70.12.
    EXPECT_EQ(format_result("###.##", 70.125f), " 70.13");
}

}  // namespace
}  // namespace primola::bmi
