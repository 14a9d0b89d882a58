// What the two calculators' reports share: the line-by-line sending and the sheet's head.
#pragma once

#include <string_view>

#include "console/console.h"
#include "core/printer_channel.h"

namespace primola {

// One printed line; the break key is checked before it is sent.
void print_report_line(Console& console, PrinterChannel& printer, std::string_view text);

// Lines 1 to 10 of a report: the letterhead with an empty line before each of its lines and
// the address line with a leading blank, the row of stars and an empty line.
void print_report_head(Console& console, PrinterChannel& printer);

// The last line of a report, the form feed that ejects the sheet.
void print_form_feed(Console& console, PrinterChannel& printer);

// Completes the report's job; " OK Ho stampato." on the row once the printer confirms that it
// printed, " In stampa..." there while it has yet to, and the break key still watched.
void confirm_report(Console& console, PrinterChannel& printer, int row);

}  // namespace primola
