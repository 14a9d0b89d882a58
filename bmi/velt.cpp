#include "bmi/velt.h"

#include <array>

#include "bmi/field_editor.h"
#include "bmi/report.h"
#include "console/letterhead.h"
#include "console/numbers.h"

namespace primola::bmi {

namespace {

constexpr int kHidden = 0;
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kLabelColumn = 4;

// Page colours, foreground on background.
constexpr int kBlue = 1;
constexpr int kBrightWhite = 15;
constexpr int kLightCyan = 11;
constexpr int kYellow = 14;

constexpr Field kNameField{10, 18, 40, FieldKind::Characters};

// A measurement field: where it is typed and how its value is shown again; the sex is kept
// as its text.
struct MeasurementField {
    Field field;
    float Measurements::*value;
    std::string_view picture;
};

constexpr std::array<MeasurementField, 6> kMeasurementFields{{
    {{12, 40, 4, FieldKind::Numeric}, &Measurements::height, "###"},
    {{12, 55, 7, FieldKind::Numeric}, &Measurements::weight, "###.##"},
    {{12, 70, 4, FieldKind::Characters}, nullptr, {}},
    {{13, 40, 4, FieldKind::Numeric}, &Measurements::waist, "###"},
    {{13, 58, 4, FieldKind::Numeric}, &Measurements::hips, "###"},
    {{13, 70, 4, FieldKind::Numeric}, &Measurements::wrist, "###"},
}};

// Row 23 in its three states; the later ones cover only the start of the first.
const Text kNameKeys = " Nome e " + Text(glyph::enter_key) +
                       "                       ***            ESC = Torna a MENU";
const Text kValueKeys = " Valori e " + Text(glyph::enter_key) + " ";
const Text kResultKeys = " " + Text(glyph::enter_key) + " = Un altro B.M.I.  *  S = Stampa ";

constexpr std::string_view kNameLabel = "B.M.I.  DI: ";
constexpr std::string_view kValuesRow12 =
    "VALORI PERSONALI:       altezza cm.       peso Kg.         sesso  (m/f)";
constexpr std::string_view kValuesRow13 =
    "                        vita cm.          fianchi cm.      polso       ";

void write_at(Console& console, int row, int column, std::string_view text) {
    console.poll_break();
    console.move_cursor(row, column, kHidden);
    console.write_text(text);
}

void write_result_at(Console& console, int row, std::string_view picture, float value) {
    write_at(console, row, kLabelColumn, format_result(picture, value));
}

// Light grey on black, a clear screen, then the menu; nothing after it runs.
[[noreturn]] void hand_over_to_menu(Program& program) {
    program.console.poll_break();
    program.console.set_color(7, 0);
    program.console.clear_screen();
    run_program(program, "PRIMOLA");
}

EditResult edit(Program& program, const Field& field) {
    EditResult result = edit_field(program.console, field);
    if (char_code(result.key) == kEsc) hand_over_to_menu(program);
    return result;
}

// The value over the typed text, without clearing the field: a shorter value leaves the
// typed text's last characters visible.
void show_again(Console& console, const MeasurementField& entry, const Measurements& m,
                std::string_view typed) {
    const Field& field = entry.field;
    console.poll_break();
    console.move_cursor(field.row, field.column, kHidden);
    console.write_text("  ", false);
    console.move_cursor(field.row, field.column, kHidden);
    if (entry.value == nullptr) {
        console.write_text(typed);
    } else {
        console.write_picture(entry.picture, m.*entry.value);
    }
}

// Waits at the final key; returns when a new cycle is to start.
void wait_result_key(Program& program, PrinterChannel& printer, const Measurements& m,
                     Results& results) {
    Console& console = program.console;
    for (;;) {
        console.poll_break();
        const Text key = console.wait_key();
        if (key.empty()) continue;
        if (char_code(key) == kEnter) {
            console.clear_screen();
            return;
        }
        if (char_code(key) == kEsc) hand_over_to_menu(program);
        if (key == "S" || key == "s") print_bmi_report(console, printer, m, results);
    }
}

// One cycle: the page, the person, the results and the final wait.
void run_cycle(Program& program, PrinterChannel& printer) {
    Console& console = program.console;
    Measurements m;
    Results results;
    console.poll_break();
    console.clear_screen();
    draw_frame(console, kVeltTitle);

    console.set_color(kBrightWhite, kBlue);
    write_at(console, kNameField.row, kLabelColumn, kNameLabel);
    console.set_color(kLightCyan, kBlue);
    write_at(console, 23, kLabelColumn, kNameKeys);
    console.set_color(kBrightWhite, kBlue);
    const EditResult name = edit(program, kNameField);
    if (name.text.empty()) {
        console.clear_screen();
        return;
    }
    m.name = name.text;
    console.set_color(kBrightWhite, kBlue);
    console.move_cursor(kNameField.row, kNameField.column, kHidden);
    console.write_blanks(kNameField.width);
    write_at(console, kNameField.row, kNameField.column, m.name);

    console.set_color(kLightCyan, kBlue);
    write_at(console, 23, kLabelColumn, kValueKeys);
    console.set_color(kBrightWhite, kBlue);
    write_at(console, 12, kLabelColumn, kValuesRow12);
    write_at(console, 13, kLabelColumn, kValuesRow13);
    for (const MeasurementField& entry : kMeasurementFields) {
        const EditResult typed = edit(program, entry.field);
        console.poll_break();
        if (entry.value == nullptr) {
            m.sex = typed.text;
        } else {
            m.*entry.value = static_cast<float>(read_number(typed.text));
        }
        show_again(console, entry, m, typed.text);
    }

    console.poll_break();
    results.bmi = compute_bmi(m);
    results.ratio = compute_ratio(m);
    console.set_color(kYellow, kBlue);
    write_result_at(console, 15, kRatioPicture, results.ratio);
    write_result_at(console, 16, kBmiPicture, results.bmi);
    console.set_color(kLightCyan, kBlue);
    write_at(console, 23, kLabelColumn, kResultKeys);
    console.poll_break();
    results.evaluation = evaluate_measurements(m, results.bmi, results.ratio);
    show_evaluation(console, results.evaluation);
    wait_result_key(program, printer, m, results);
}

}  // namespace

void show_evaluation(Console& console, const Evaluation& evaluation) {
    console.set_color(kYellow, kBlue);
    write_at(console, 14, kLabelColumn, frame_message(evaluation.frame));
    console.set_color(class_colour(evaluation.bmi_class), kBlue);
    write_at(console, 20, kLabelColumn, class_message(evaluation.bmi_class));
    console.set_color(kYellow, kBlue);
    write_result_at(console, 17, kMinimumPicture, evaluation.minimum_weight);
    write_result_at(console, 18, kMaximumPicture, evaluation.maximum_weight);
    console.set_color(kLightCyan, kBlue);
    if (evaluation.verdict) {
        write_at(console, 21, kLabelColumn,
                 verdict_message(evaluation.bmi_class, *evaluation.verdict));
    }
}

void run_bmi_page(Program& program, PrinterChannel& printer) {
    for (;;)
        run_cycle(program, printer);
}

}  // namespace primola::bmi
