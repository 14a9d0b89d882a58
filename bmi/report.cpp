#include "bmi/report.h"

#include "console/letterhead.h"

namespace primola::bmi {

namespace {

constexpr int kHidden = 0;
constexpr int kFormFeed = 12;

// A printed line of the person's part: a label and a text, or a picture and a value.
struct PersonLine {
    std::string_view label_or_picture;
    Text Measurements::*text;
    float Measurements::*value;
};

constexpr std::array<PersonLine, 6> kMeasurementLines{{
    {" L'altezza \x8A:  cm.    ###", nullptr, &Measurements::height},
    {" Il peso \x8A:    Kg. ###.##", nullptr, &Measurements::weight},
    {" Il sesso \x8A:            ", &Measurements::sex, nullptr},
    {" La vita \x8A:    cm.    ###", nullptr, &Measurements::waist},
    {" I fianchi:    cm.    ###", nullptr, &Measurements::hips},
    {" Il polso \x8A:   cm.    ###", nullptr, &Measurements::wrist},
}};

constexpr std::string_view kStarsLine = "           *******************";
constexpr std::string_view kNameLabel = " B.M.I.  DI: ";
constexpr std::string_view kPrinted = " OK Ho stampato.";

void line(Console& console, PrinterChannel& printer, std::string_view text) {
    console.poll_break();
    printer.printer_line(text);
}

void result_line(Console& console, PrinterChannel& printer, std::string_view picture, float value) {
    line(console, printer, format_result(picture, value));
}

// The letterhead with an empty line before each line; the address line gets a leading blank.
void print_letterhead(Console& console, PrinterChannel& printer) {
    line(console, printer, "");
    for (const LetterheadLine& head : letterhead) {
        line(console, printer, "");
        const bool address = &head == &letterhead.back();
        line(console, printer, address ? " " + Text(head.text) : Text(head.text));
    }
    line(console, printer, "");
}

}  // namespace

void print_bmi_report(Console& console, PrinterChannel& printer, const Measurements& m,
                      Results& results) {
    print_letterhead(console, printer);
    line(console, printer, kStarsLine);
    line(console, printer, "");
    console.poll_break();
    printer.printer_text(kNameLabel);
    line(console, printer, m.name);
    line(console, printer, "");
    for (const PersonLine& person : kMeasurementLines) {
        console.poll_break();
        if (person.text != nullptr) {
            printer.printer_text(person.label_or_picture);
            line(console, printer, m.*person.text);
        } else {
            printer.printer_picture(person.label_or_picture, m.*person.value);
        }
    }

    console.poll_break();
    results.bmi = compute_bmi(m);
    results.ratio = compute_ratio(m);
    result_line(console, printer, kRatioPicture, results.ratio);
    result_line(console, printer, kBmiPicture, results.bmi);

    console.poll_break();
    console.move_cursor(19, 4, kHidden);
    console.set_color(11, 1);
    console.write_text(kPrinted);

    console.poll_break();
    results.evaluation = evaluate_measurements(m, results.bmi, results.ratio);
    const Evaluation& evaluation = results.evaluation;
    line(console, printer, frame_message(evaluation.frame));
    line(console, printer, class_message(evaluation.bmi_class));
    result_line(console, printer, kMinimumPicture, evaluation.minimum_weight);
    result_line(console, printer, kMaximumPicture, evaluation.maximum_weight);
    if (evaluation.verdict) {
        line(console, printer, verdict_message(evaluation.bmi_class, *evaluation.verdict));
    }
    line(console, printer, char_text(kFormFeed));
}

}  // namespace primola::bmi
