// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/write_at.h"

namespace primola {

void write_at(Console& console, int row, int column, std::string_view text) {
    console.move_cursor(row, column, CursorVisibility::Hidden);
    console.write_text(text);
}

void checked_write_at(Console& console, int row, int column, std::string_view text) {
    // The check comes before the cursor moves, so a break that leaves from here has written none
    // of this text.
    console.poll_break();
    write_at(console, row, column, text);
}

void checked_write_at_keeping_cursor(Console& console, int row, int column, std::string_view text) {
    console.poll_break();
    // Not done through write_at, which would hide the cursor.
    console.move_cursor(row, column);
    console.write_text(text);
}

}  // namespace primola
