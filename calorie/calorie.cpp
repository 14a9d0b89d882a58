// SPDX-License-Identifier: GPL-3.0-or-later
#include "calorie/calorie.h"

#include "calorie/evaluation.h"
#include "calorie/report.h"
#include "core/colors.h"
#include "core/numbers.h"
#include "page/page.h"

namespace primola::calorie {

namespace {

using color::kBlue;
using color::kBrightWhite;
using color::kCyan;
using color::kLightCyan;
using color::kYellow;

// The weight covers "Kg." of row 12, the activity its hint "(l/m/p)".
constexpr Field kWeightField{12, 33, 7, FieldKind::Numeric};
constexpr Field kActivityField{12, 62, 6, FieldKind::Characters};

constexpr std::string_view kWeightPicture = "###.##";
// The metabolism picture is 36 characters long, so a label column of 5 would end it at column 40,
// just before the note. The note is 36 characters too and ends at column 76.
constexpr int kNoteColumn = 41;
constexpr std::string_view kMetabolismPicture = " Il metabolismo basale \x8A: ###,###.##";
constexpr std::string_view kMetabolismNote = "(min. di calorie consumate a riposo)";
constexpr NamePage kCaloriePage{
    kCalorieTitle, "CONSUMO CALORICO DI:", {10, 26, 40, FieldKind::Characters}};
constexpr std::string_view kValuesRow =
    "VALORI PERSONALI:       peso Kg.          attivit\x85 svolta (l/m/p)      ";
constexpr std::string_view kActivityHelp = " Attivit\x85: L = sedentaria M = moderata P = pesante";

// The poll comes before the cursor moves, so a break stops the page with this row still unwritten.
// The cursor is placed on each call because write_picture ends with a carriage return and leaves
// the row.
void write_picture_at(Console& console, int row, std::string_view picture, float value) {
    console.poll_break();
    console.move_cursor(row, kLabelColumn, CursorVisibility::Hidden);
    console.write_picture(picture, value);
}

// One cycle: the page, the person, the results and the final wait.
void run_cycle(Program& program, PrinterChannel& printer) {
    Console& console = program.console;
    CalorieEntry entry;
    const std::optional<Text> name = take_name(program, kCaloriePage);
    if (!name) return;
    entry.name = *name;

    console.set_color(kBrightWhite, kBlue);
    checked_write_at(console, kWeightField.row, kLabelColumn, kValuesRow);
    console.set_color(kLightCyan, kBlue);
    checked_write_at(console, 21, kLabelColumn, kActivityHelp);

    // The weight field is cleared in the help line's blue, the activity in the editor's black.
    const EditResult weight = edit_or_hand_over(program, kWeightField);
    // Parsed and narrowed to float before it is shown again, so the field displays the value the
    // evaluation will use.
    entry.weight = static_cast<float>(read_number(weight.text));
    show_number_again(console, kWeightField, kWeightPicture, entry.weight);
    // Kept as typed, without a check: evaluate_calories later takes anything but L, l, M, m, P or
    // p, the empty text included, as sedentary work.
    entry.activity = edit_or_hand_over(program, kActivityField).text;
    show_text_again(console, kActivityField, entry.activity);

    console.poll_break();
    // This evaluation serves the page only. The print callback passes the entry, and the report
    // evaluates it again.
    const CalorieEvaluation evaluation = evaluate_calories(entry);
    // The page fills in the order row 15, key line, rows 16 to 18. Each step sets its own colour
    // first, so the cyan left by one does not reach the next.
    show_metabolism(console, evaluation);
    console.set_color(kLightCyan, kBlue);
    checked_write_at(console, kKeyLineRow, kLabelColumn, result_keys("Un altro calcolo"));
    show_calorie_range(console, evaluation);
    wait_result_key(program, [&] { print_calorie_report(console, printer, entry); });
}

}  // namespace

void run_calorie_page(Program& program, PrinterChannel& printer) {
    // Each return from a cycle, also the early one without a name, leads to a fresh page.
    // BreakStop is not caught here and ends the loop.
    for (;;)
        run_cycle(program, printer);
}

void show_metabolism(Console& console, const CalorieEvaluation& evaluation) {
    console.set_color(kYellow, kBlue);
    write_picture_at(console, 15, kMetabolismPicture, evaluation.metabolism);
    console.set_color(kCyan, kBlue);
    checked_write_at(console, 15, kNoteColumn, kMetabolismNote);
}

// For 70 kg and "m" the metabolism is 70 * 24 = 1680. The minimum shown is 1680 + 50% = 2520 and
// the maximum 1680 + 60% = 2688.
void show_calorie_range(Console& console, const CalorieEvaluation& evaluation) {
    console.set_color(kYellow, kBlue);
    checked_write_at(console, 16, kLabelColumn, activity_row(evaluation.level).message);
    write_picture_at(console, 17, kMinimumPicture, evaluation.minimum);
    write_picture_at(console, 18, kMaximumPicture, evaluation.maximum);
}

}  // namespace primola::calorie
