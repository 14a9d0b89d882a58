// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/frame.h"

#include "core/colors.h"
#include "page/box.h"
#include "page/glyphs.h"
#include "page/letterhead.h"

namespace primola {

namespace {

// Paints the calculators' page in layers: the colours, then the box, then the letterhead and the
// title row inside it. The separators on rows 8 and 22 stay clear of that text, which ends at row
// 6.
constexpr Box kCalculatorBox{
    {8, 22},
    {glyph::kDoubleLeftJunction, glyph::kDoubleHorizontal, glyph::kDoubleRightJunction},
    true};
constexpr int kTitleRow = 6;
constexpr std::string_view kStars = " *******";

void write_title_part(Console& console, int column, std::string_view text) {
    console.move_cursor(kTitleRow, column, CursorVisibility::Hidden);
    console.write_text(text);
}

}  // namespace

void draw_frame(Console& console, const TitleRow& title_row) {
    console.poll_break();
    console.set_color(color::kYellow, color::kBlue);
    // Must come before the text: the box blanks columns 3 to 78 and would wipe the letterhead and
    // the title.
    draw_box(console, kCalculatorBox);
    for (const LetterheadLine& line : kLetterhead) {
        console.move_cursor(line.row, line.column);
        console.write_text(line.text);
    }
    write_title_part(console, title_row.title_column, title_row.title);
    write_title_part(console, title_row.left_stars_column, kStars);
    write_title_part(console, title_row.right_stars_column, kStars);
}

}  // namespace primola
