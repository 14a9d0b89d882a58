// SPDX-License-Identifier: GPL-3.0-or-later
// What the two calculators' reports share: the line-by-line sending, the sheet's head with the
// person's name, the form feed and the confirmation.
#pragma once

#include <string_view>

#include "console/console.h"
#include "core/printer_channel.h"

namespace primola {

// One printed line; the break key is checked before it is sent.
void print_report_line(Console& console, PrinterChannel& printer, std::string_view text);

// Opens the job of the program's report on the person and prints the report's opening: the
// head, the name after its label and an empty line.
void open_report(Console& console, PrinterChannel& printer, std::string_view program,
                 std::string_view name_label, std::string_view name);

// The last line of a report, the form feed that ejects the sheet.
void print_form_feed(Console& console, PrinterChannel& printer);

// Completes the report's job; " OK Ho stampato." on the row once the printer confirms that it
// printed, " In stampa..." there while it has yet to, and the break key still watched.
void confirm_report(Console& console, PrinterChannel& printer, int row);

}  // namespace primola
