// The notes pager: the viewer's own frame, a page of the screen text, and the command line
// that moves through the pages, prints, or goes back to the menu.
#pragma once

#include <string_view>

#include "console/printer_channel.h"
#include "console/program.h"
#include "notes/notes_text.h"

namespace primola::notes {

// The viewer's colours, foreground on background.
namespace notes_colour {
inline constexpr int kBlue = 1;
inline constexpr int kYellow = 14;       // the frame
inline constexpr int kBrightWhite = 15;  // the page text
inline constexpr int kLightCyan = 11;    // the command line
}  // namespace notes_colour

inline constexpr std::string_view kMenuPrompt = " M  e <\xC4\xC4\xD9 = Torna a MENU ";
inline constexpr int kPromptRow = 23;
inline constexpr int kPromptColumn = 51;

// A double box over columns 2-79 of rows 1-24 with single separators on rows 3 and 21, on a
// screen cleared in the colours in force; the colours are left at the frame's.
void draw_notes_frame(Console& console);

// The frame and the 20 lines of the page; returns the page that an empty command shows next.
int show_page(Console& console, const NotesText& text, int page);

// The fixed texts of the command line on rows 22 and 23.
void draw_command_line(Console& console);

// The whole life of the viewer: the text loaded, page 1, then one command after another until
// the operator leaves for the menu.
[[noreturn]] void run_pager(Program& program, PrinterChannel& printer);

}  // namespace primola::notes
