// SPDX-License-Identifier: GPL-3.0-or-later
#include "bmi/report.h"

#include "page/page.h"
#include "page/report_head.h"

namespace primola::bmi {

namespace {

// A printed line of the person's part: a label and a text, or a picture and a value.
struct PersonLine {
    // The loop in print_bmi_report gives this to printer_text when text is set, and to
    // printer_picture as the template for value otherwise.
    std::string_view label_or_picture;
    // Each row sets one of the two member pointers and leaves the other null. The print loop tests
    // only this one, so a row with both null would read through a null value pointer.
    Text Measurements::*text;
    float Measurements::*value;
};

// The rows print in this order. The sex is the one row whose label carries no # places, because
// its text is printed after the label instead of being formatted into it.
constexpr std::array<PersonLine, 6> kMeasurementLines{{
    {" L'altezza \x8A:  cm.    ###", nullptr, &Measurements::height},
    {" Il peso \x8A:    Kg. ###.##", nullptr, &Measurements::weight},
    {" Il sesso \x8A:            ", &Measurements::sex, nullptr},
    {" La vita \x8A:    cm.    ###", nullptr, &Measurements::waist},
    {" I fianchi:    cm.    ###", nullptr, &Measurements::hips},
    {" Il polso \x8A:   cm.    ###", nullptr, &Measurements::wrist},
}};

constexpr std::string_view kNameLabel = " B.M.I.  DI: ";
constexpr std::string_view kProgram = "VELT";
constexpr int kConfirmationRow = 19;

void result_line(Console& console, PrinterChannel& printer, std::string_view picture, float value) {
    print_report_line(console, printer, format_result(picture, value));
}

}  // namespace

// The break keys are polled before each person line and before each block of results. A break
// there throws BreakStop out of this function, so the form feed and the confirmation are then not
// reached.
void print_bmi_report(Console& console, PrinterChannel& printer, const Measurements& m,
                      Results& results) {
    open_report(console, printer, kProgram, kNameLabel, m.name);
    for (const PersonLine& person : kMeasurementLines) {
        console.poll_break();
        if (person.text != nullptr) {
            printer.printer_text(person.label_or_picture);
            print_report_line(console, printer, m.*person.text);
        } else {
            printer.printer_picture(person.label_or_picture, m.*person.value);
        }
    }

    console.poll_break();
    // Both figures go into the caller's results before the evaluation, which takes them as
    // arguments. A break at the next poll therefore leaves them stored with the previous
    // evaluation still beside them.
    results.bmi = compute_bmi(m);
    results.ratio = compute_ratio(m);
    result_line(console, printer, kRatioPicture, results.ratio);
    result_line(console, printer, kBmiPicture, results.bmi);

    console.poll_break();
    results.evaluation = evaluate_measurements(m, results.bmi, results.ratio);
    const Evaluation& evaluation = results.evaluation;
    print_report_line(console, printer, frame_message(evaluation.frame));
    print_report_line(console, printer, class_message(evaluation.bmi_class));
    result_line(console, printer, kMinimumPicture, evaluation.minimum_weight);
    result_line(console, printer, kMaximumPicture, evaluation.maximum_weight);
    // The verdict is optional: without one the sheet is a line shorter and ends with the maximum
    // weight.
    if (evaluation.verdict) {
        print_report_line(console, printer,
                          verdict_message(evaluation.bmi_class, *evaluation.verdict));
    }
    print_form_feed(console, printer);
    confirm_report(console, printer, kConfirmationRow);
}

}  // namespace primola::bmi
