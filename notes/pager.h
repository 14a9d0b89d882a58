// SPDX-License-Identifier: GPL-3.0-or-later
// The notes pager: a page of the screen text and the command line that moves through the
// pages, prints, or goes back to the menu.
#pragma once

#include "console/program.h"
#include "core/printer_channel.h"
#include "notes/notes_frame.h"
#include "notes/notes_text.h"

namespace primola::notes {

// The frame and the 20 lines of the page; returns the page that an empty command shows next.
int show_page(Console& console, const NotesText& text, int page);

// The fixed texts of the command line on rows 22 and 23.
void draw_command_line(Console& console);

// The whole life of the viewer: the text loaded, page 1, then one command after another until
// the operator leaves for the menu.
[[noreturn]] void run_pager(Program& program, PrinterChannel& printer);

}  // namespace primola::notes
