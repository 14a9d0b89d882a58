// SPDX-License-Identifier: GPL-3.0-or-later
#include "bmi/velt.h"

#include <array>

#include "bmi/report.h"
#include "core/colors.h"
#include "core/numbers.h"
#include "page/page.h"

namespace primola::bmi {

namespace {

using color::kBlue;
using color::kBrightWhite;
using color::kLightCyan;
using color::kYellow;

// A measurement field: where it is typed and how its value is shown again; the sex is kept
// as its text.
struct MeasurementField {
    Field field;
    // Null marks the sex, the one field kept as text. run_cycle tests this pointer to choose
    // between storing the text and parsing a number.
    float Measurements::*value;
    // Used only when value is set, so the sex leaves it empty.
    std::string_view picture;
};

// The order here is the order of typing. The rows and columns belong to the captions in
// kValuesRow12 and kValuesRow13, so moving a caption means moving its field too.
constexpr std::array<MeasurementField, 6> kMeasurementFields{{
    {{12, 40, 4, FieldKind::Numeric}, &Measurements::height, "###"},
    {{12, 55, 7, FieldKind::Numeric}, &Measurements::weight, "###.##"},
    {{12, 70, 4, FieldKind::Characters}, nullptr, {}},
    {{13, 40, 4, FieldKind::Numeric}, &Measurements::waist, "###"},
    {{13, 58, 4, FieldKind::Numeric}, &Measurements::hips, "###"},
    {{13, 70, 4, FieldKind::Numeric}, &Measurements::wrist, "###"},
}};

constexpr NamePage kVeltPage{kVeltTitle, "B.M.I.  DI: ", {10, 18, 40, FieldKind::Characters}};
constexpr std::string_view kValuesRow12 =
    "VALORI PERSONALI:       altezza cm.       peso Kg.         sesso  (m/f)";
constexpr std::string_view kValuesRow13 =
    "                        vita cm.          fianchi cm.      polso       ";

// Formats with format_result, as the report's result_line does, so one value and picture give the
// same text on the page and on the sheet.
void write_result_at(Console& console, int row, std::string_view picture, float value) {
    checked_write_at(console, row, kLabelColumn, format_result(picture, value));
}

// One cycle: the page, the person, the results and the final wait.
void run_cycle(Program& program, PrinterChannel& printer) {
    Console& console = program.console;
    // Both live for one cycle and start fresh in the next. The print callback at the end holds
    // them by reference, so they must outlast the final wait.
    Measurements m;
    Results results;
    const std::optional<Text> name = take_name(program, kVeltPage);
    // Without a name the cycle ends here, and the loop in run_bmi_page starts the page again from
    // the name.
    if (!name) return;
    m.name = *name;

    console.set_color(kBrightWhite, kBlue);
    // The captions go first because the fields are edited in the gaps between them.
    checked_write_at(console, 12, kLabelColumn, kValuesRow12);
    checked_write_at(console, 13, kLabelColumn, kValuesRow13);
    for (const MeasurementField& entry : kMeasurementFields) {
        const EditResult typed = edit_or_hand_over(program, entry.field);
        console.poll_break();
        if (entry.value == nullptr) {
            // The text is stored as the editor returned it; no check for m or f is made here.
            m.sex = typed.text;
            show_text_again(console, entry.field, m.sex);
        } else {
            // The number is narrowed to float before it is shown again, so the page displays the
            // stored value and not the typed text.
            m.*entry.value = static_cast<float>(read_number(typed.text));
            show_number_again(console, entry.field, entry.picture, m.*entry.value);
        }
    }

    console.poll_break();
    // The order matters: evaluate_measurements needs both figures. They are also on rows 15 and 16
    // before the next poll, so a pause there holds with the figures visible and the judgement
    // still to come.
    results.bmi = compute_bmi(m);
    results.ratio = compute_ratio(m);
    console.set_color(kYellow, kBlue);
    write_result_at(console, 15, kRatioPicture, results.ratio);
    write_result_at(console, 16, kBmiPicture, results.bmi);
    console.set_color(kLightCyan, kBlue);
    checked_write_at(console, kKeyLineRow, kLabelColumn, result_keys("Un altro B.M.I."));
    console.poll_break();
    results.evaluation = evaluate_measurements(m, results.bmi, results.ratio);
    show_evaluation(console, results.evaluation);
    // Printing computes the results again from m and stores them over this cycle's results.
    wait_result_key(program, [&] { print_bmi_report(console, printer, m, results); });
}

}  // namespace

void show_evaluation(Console& console, const Evaluation& evaluation) {
    console.set_color(kYellow, kBlue);
    checked_write_at(console, 14, kLabelColumn, frame_message(evaluation.frame));
    // Only the class message takes the colour of its class; yellow is set again straight after for
    // the weights on rows 17 and 18.
    console.set_color(class_color(evaluation.bmi_class), kBlue);
    checked_write_at(console, 20, kLabelColumn, class_message(evaluation.bmi_class));
    console.set_color(kYellow, kBlue);
    write_result_at(console, 17, kMinimumPicture, evaluation.minimum_weight);
    write_result_at(console, 18, kMaximumPicture, evaluation.maximum_weight);
    // Set outside the test, so light cyan is the current colour on return with or without a
    // verdict.
    console.set_color(kLightCyan, kBlue);
    // Without a verdict row 21 is left untouched, not blanked.
    if (evaluation.verdict) {
        checked_write_at(console, 21, kLabelColumn,
                         verdict_message(evaluation.bmi_class, *evaluation.verdict));
    }
}

void run_bmi_page(Program& program, PrinterChannel& printer) {
    // A cycle that returns is followed by a new one. There is no exit condition and no catch, so a
    // BreakStop from a poll inside a cycle passes through to the caller.
    for (;;)
        run_cycle(program, printer);
}

}  // namespace primola::bmi
