// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/report_head.h"

#include "page/letterhead.h"
#include "page/page.h"

namespace primola {

void print_report_line(Console& console, PrinterChannel& printer, std::string_view text) {
    console.poll_break();
    printer.printer_line(text);
}

namespace {

// Lines 1 to 10 of a report: the letterhead with an empty line before each of its lines and
// the address line with a leading blank, the row of stars and an empty line.
void print_report_head(Console& console, PrinterChannel& printer) {
    print_report_line(console, printer, "");
    for (const LetterheadLine& head : kLetterhead) {
        print_report_line(console, printer, "");
        // Compares addresses, so head must stay a reference: a copy would never match, and the
        // address line would lose its leading blank.
        const bool address = &head == &kLetterhead.back();
        print_report_line(console, printer, address ? " " + Text(head.text) : Text(head.text));
    }
    print_report_line(console, printer, "");
    print_report_line(console, printer, "           *******************");
    print_report_line(console, printer, "");
}

}  // namespace

void open_report(Console& console, PrinterChannel& printer, std::string_view program,
                 std::string_view name_label, std::string_view name) {
    console.poll_break();
    printer.begin_document(print_job_for(program, name));
    print_report_head(console, printer);
    console.poll_break();
    printer.printer_text(name_label);
    print_report_line(console, printer, name);
    print_report_line(console, printer, "");
}

void print_form_feed(Console& console, PrinterChannel& printer) {
    constexpr int kFormFeed = 12;
    print_report_line(console, printer, char_text(kFormFeed));
}

void confirm_report(Console& console, PrinterChannel& printer, int row) {
    printer.end_document([&](JobWait wait) { show_printing(console, row, wait); });
    show_printed(console, row);
}

}  // namespace primola
