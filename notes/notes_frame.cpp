#include "notes/notes_frame.h"

namespace primola::notes {

namespace {

constexpr int kFrameLeft = 2;
constexpr int kFrameInside = 76;
constexpr int kFrameTop = 1;
constexpr int kFrameBottom = 24;
constexpr int kSeparatorRows[] = {3, 21};

// CP437 box-drawing codes of the viewer's frame.
constexpr int kDoubleHorizontal = 205;
constexpr int kSingleHorizontal = 196;
constexpr std::string_view kTopLeft = "\xC9";
constexpr std::string_view kTopRight = "\xBB";
constexpr std::string_view kVertical = "\xBA";
constexpr std::string_view kSeparatorLeft = "\xC7";
constexpr std::string_view kSeparatorRight = "\xB6";
constexpr std::string_view kBottomLeft = "\xC8";
constexpr std::string_view kBottomRight = "\xBC";

void write_frame_row(Console& console, int row, std::string_view left, int fill,
                     std::string_view right, bool end_line = true) {
    console.poll_break();
    console.move_cursor(row, kFrameLeft, CursorVisibility::Hidden);
    console.write_text(Text(left) + repeat_char(kFrameInside, fill) + Text(right), end_line);
}

}  // namespace

void draw_notes_frame(Console& console) {
    console.poll_break();
    console.clear_screen();
    console.set_color(notes_colour::kYellow, notes_colour::kBlue);
    write_frame_row(console, kFrameTop, kTopLeft, kDoubleHorizontal, kTopRight);
    for (int row = kFrameTop + 1; row < kFrameBottom; ++row)
        write_frame_row(console, row, kVertical, ' ', kVertical);
    for (int row : kSeparatorRows)
        write_frame_row(console, row, kSeparatorLeft, kSingleHorizontal, kSeparatorRight);
    // A line end on row 24 would scroll the page.
    write_frame_row(console, kFrameBottom, kBottomLeft, kDoubleHorizontal, kBottomRight, false);
}

}  // namespace primola::notes
