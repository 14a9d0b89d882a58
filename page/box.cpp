// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/box.h"

#include "page/glyphs.h"

namespace primola {

namespace {

// Draws the frame row by row through one helper: top, blank inside, separators, bottom. The helper
// sets no colour, so the caller must choose it first.
constexpr int kBoxColumn = 2;
// One side glyph, 76 cells and the other side glyph make 78, so a row starting at column 2 ends at
// 79.
constexpr int kInsideWidth = 76;
constexpr int kTopRow = 1;
constexpr int kBottomRow = 24;

void write_box_row(Console& console, const Box& box, int row, std::string_view left, int fill,
                   std::string_view right, bool end_line = true) {
    if (box.checks_break) console.poll_break();
    console.move_cursor(row, kBoxColumn, CursorVisibility::Hidden);
    console.write_text(Text(left) + repeat_char(kInsideWidth, fill) + Text(right), end_line);
}

}  // namespace

void draw_box(Console& console, const Box& box) {
    using namespace glyph;
    write_box_row(console, box, kTopRow, kTopLeft, kDoubleHorizontal, kTopRight);
    for (int row = kTopRow + 1; row < kBottomRow; ++row)
        write_box_row(console, box, row, kDoubleVertical, ' ', kDoubleVertical);
    // The separators replace side rows already drawn, so they must follow the loop above.
    for (int row : box.separator_rows) {
        write_box_row(console, box, row, box.separator.left, box.separator.fill,
                      box.separator.right);
    }
    write_box_row(console, box, kBottomRow, kBottomLeft, kDoubleHorizontal, kBottomRight, false);
}

}  // namespace primola
