// SPDX-License-Identifier: GPL-3.0-or-later
// The notes print job: the sheet length asked for, then the print text on numbered sheets.
#pragma once

#include <array>
#include <string_view>

#include "console/program.h"
#include "core/printer_channel.h"

namespace primola::notes {

inline constexpr std::string_view kPrintTextFile = "TESTO01.prg";

// Both layouts give 60 text lines a sheet and the footer on the next-to-last line.
struct SheetLayout {
    std::string_view answer;
    int length;
    int first_text_line;
    int footer_line;
    int threshold;  // the sheet is printed once (length - next line) is at most this
};

inline constexpr std::array<SheetLayout, 2> kSheetLayouts{{
    {"66", 66, 3, 65, 3},
    {"72", 72, 6, 71, 6},
}};

// The question screen until the answer is "66" or "72"; "M" or "m" leaves for the menu.
const SheetLayout& ask_sheet_length(Program& program);

// Asks for the sheet length and prints the file TESTO01.prg on sheets of it, all of them one
// print job; returns to the pager with the closing message on the screen once the printer
// confirms the job.
void print_notes(Program& program, PrinterChannel& printer);

}  // namespace primola::notes
