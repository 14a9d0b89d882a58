#include "page/frame.h"

#include "page/letterhead.h"

namespace primola {

namespace {

constexpr int kFrameForeground = 14;
constexpr int kFrameBackground = 1;
constexpr int kFrameColumn = 2;
constexpr int kInsideWidth = 76;
constexpr int kTitleRow = 6;
constexpr std::string_view kStars = " *******";

void write_at(Console& console, int row, int column, std::string_view text, bool end_line = true) {
    console.move_cursor(row, column, CursorVisibility::Hidden);
    console.write_text(text, end_line);
}

}  // namespace

void draw_frame(Console& console, const TitleRow& title_row) {
    console.poll_break();
    console.set_color(kFrameForeground, kFrameBackground);
    const Text bar = repeat_char(kInsideWidth, glyph::double_horizontal);
    write_at(console, 1, kFrameColumn, Text(glyph::top_left) + bar + Text(glyph::top_right));
    for (int row = 2; row <= 23; ++row) {
        console.poll_break();
        write_at(console, row, kFrameColumn, glyph::double_vertical, false);
        console.write_blanks(kInsideWidth);
        console.write_text(glyph::double_vertical);
    }
    const Text separator = Text(glyph::left_junction) + bar + Text(glyph::right_junction);
    write_at(console, 8, kFrameColumn, separator);
    write_at(console, 22, kFrameColumn, separator);
    // A line end on row 24 would scroll the page.
    write_at(console, 24, kFrameColumn, Text(glyph::bottom_left) + bar + Text(glyph::bottom_right),
             false);
    for (const LetterheadLine& line : letterhead) {
        console.move_cursor(line.row, line.column);
        console.write_text(line.text);
    }
    write_at(console, kTitleRow, title_row.title_column, title_row.title);
    write_at(console, kTitleRow, title_row.left_stars_column, kStars);
    write_at(console, kTitleRow, title_row.right_stars_column, kStars);
}

}  // namespace primola
