// SPDX-License-Identifier: GPL-3.0-or-later
#include "menu/menu.h"

#include "core/colors.h"
#include "core/key_codes.h"
#include "page/box.h"
#include "page/glyphs.h"
#include "page/letterhead.h"
#include "page/write_at.h"

namespace primola::menu {

namespace {

// Draws the menu page, moves a highlight over the entries and hands over to the chosen program.
// run_menu prepares the screen once, then draws the page and gives control to highlight_entry,
// which does not return. ESC ends the program through leave_menu, Enter goes to run_program, and a
// Failure thrown on the way brings control back to run_menu for a new round.
constexpr Box kMenuBox{
    {11, 22},
    {glyph::kDoubleLeftJunction, glyph::kDoubleHorizontal, glyph::kDoubleRightJunction},
    false};

void draw_menu_page(Console& console) {
    console.set_color(color::kYellow, color::kBlue);
    draw_box(console, kMenuBox);

    console.set_color(color::kLightCyan, color::kBlue);
    write_at(console, 23, 6, " Scelta con FRECCE e " + Text(glyph::kEnterKey) + " ");
    write_at(console, 23, 55, " ESC = USCITA ");

    console.set_color(color::kYellow, color::kBlue);
    // Blanks columns 4 to 77 inside the frame, so this must come before the letterhead and the
    // titles are written on these rows.
    for (int row = 2; row <= 10; ++row) {
        console.move_cursor(row, 4, CursorVisibility::Hidden);
        console.write_blanks(74);
        console.write_text("");
    }
    for (const LetterheadLine& line : kLetterhead)
        write_at(console, line.row, line.column, line.text);
    write_at(console, 6, 33, " ***** ");
    write_at(console, 8, 31, " I L  B M I ");
    write_at(console, 10, 4, kCreditLine);
}

Text wait_key(Console& console) {
    for (;;) {
        // An empty key is waited out here, so callers always get at least one character.
        if (Text key = console.wait_key(); !key.empty()) return key;
    }
}

[[noreturn]] void leave_menu(Program& program) {
    program.console.set_color(color::kGrey, color::kBlack);
    program.console.clear_screen();
    end_program(program);
}

// Compares the whole rest of the key, so a typed "H" or "P" moves nothing.
bool is_extended(const Text& key, int scan_code) {
    // The cast keeps a scan code above 127 from comparing as a negative number.
    return key.size() == 2 && static_cast<unsigned char>(key[1]) == scan_code;
}

// `n` counts from 1 and indexes kEntries unchecked, so it must stay within 1 to 3. The outer loop
// redraws the entries; the inner one reads keys and breaks out only when an arrow has changed `n`.
[[noreturn]] void highlight_entry(Program& program, int n) {
    Console& console = program.console;
    for (;;) {
        console.set_color(color::kBlack, color::kLightCyan);
        // Writing every entry plain first also wipes the previous highlight.
        for (const MenuEntry& entry : kEntries)
            write_at(console, entry.row, kEntryColumn, entry.plain);
        const MenuEntry& chosen = kEntries[n - 1];
        console.set_color(color::kYellow, color::kBlack);
        write_at(console, chosen.row, kEntryColumn, chosen.highlighted);
        for (;;) {
            console.move_cursor(20, 10, CursorVisibility::Hidden);
            const Text key = wait_key(console);
            if (is_extended(key, scan::kUp)) {
                // The highlight wraps round: up from 1 goes to 3, and down from 3 to 1. Both 3s
                // must follow the size of kEntries.
                n = n == 1 ? 3 : n - 1;
                break;
            }
            if (is_extended(key, scan::kDown)) {
                n = n == 3 ? 1 : n + 1;
                break;
            }
            if (char_code(key) == control::kEsc) leave_menu(program);
            if (char_code(key) == control::kEnter) run_program(program, chosen.program);
        }
    }
}

}  // namespace

void run_menu(Program& program) {
    Console& console = program.console;
    console.set_color(color::kYellow, color::kBlue);
    // Cleared only once, so a later round draws over what is already on the screen.
    console.clear_screen();
    console.set_cursor_shape(kHalfBlockCursor);
    // A program that cannot be started is not reported: the page comes back with entry 2.
    for (;;) {
        try {
            draw_menu_page(console);
            highlight_entry(program, kFirstHighlighted);
        } catch (const Failure&) {
        }
    }
}

}  // namespace primola::menu
