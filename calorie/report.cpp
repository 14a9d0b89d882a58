// SPDX-License-Identifier: GPL-3.0-or-later
#include "calorie/report.h"

#include "page/page.h"
#include "page/report_head.h"

namespace primola::calorie {

namespace {

constexpr int kConfirmationRow = 20;
constexpr std::string_view kProgram = "CALORIE";

constexpr std::string_view kNameLabel = " CONSUMO CALORICO DI: ";
// Holds label and number in one picture, unlike the page, where the label is part of the values
// row and the picture is the number alone.
constexpr std::string_view kWeightPicture = " Il peso \x8A Kg.: ###.##";
constexpr std::string_view kMetabolismPicture =
    " Il metabolismo basale (min. di calorie consumate a riposo) \x8A: ###,###.##";

// Polls before each figure, so a break or a pause takes effect between two printed lines and not
// inside one.
void print_picture(Console& console, PrinterChannel& printer, std::string_view picture,
                   float value) {
    console.poll_break();
    printer.printer_picture(picture, value);
}

}  // namespace

void print_calorie_report(Console& console, PrinterChannel& printer, const CalorieEntry& entry) {
    // Computed from the entry before the sheet is opened, with the same function as the page, so
    // both show the same figures.
    const CalorieEvaluation evaluation = evaluate_calories(entry);
    open_report(console, printer, kProgram, kNameLabel, entry.name);
    print_picture(console, printer, kWeightPicture, entry.weight);
    print_picture(console, printer, kMetabolismPicture, evaluation.metabolism);
    // An empty line sets the weight and metabolism apart from the kind of work and the day's
    // range.
    print_report_line(console, printer, "");
    // The message is looked up by level and not by the typed text, so an unmatched activity prints
    // as sedentary.
    print_report_line(console, printer, activity_row(evaluation.level).message);
    print_picture(console, printer, kMinimumPicture, evaluation.minimum);
    print_picture(console, printer, kMaximumPicture, evaluation.maximum);
    print_form_feed(console, printer);
    confirm_report(console, printer, kConfirmationRow);
}

}  // namespace primola::calorie
