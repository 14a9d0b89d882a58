// SPDX-License-Identifier: GPL-3.0-or-later
// The 80 x 25 text screen as a pure model: cells, cursor, colours and the rules of writing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/colors.h"

namespace primola {

// The attribute byte of a foreground 0-31 (16-31 blinking) on a background 0-15 (taken modulo 8).
constexpr std::uint8_t make_attribute(int foreground, int background) {
    return static_cast<std::uint8_t>((foreground >= color::kBlinking ? 0x80 : 0) +
                                     (background % 8) * 16 + foreground % color::kBlinking);
}
// The colours an attribute byte was made of: the foreground 0-31 (16-31 blinking), the
// background 0-7.
constexpr int foreground_of(std::uint8_t attribute) {
    return (attribute & 0x0F) + ((attribute & 0x80) != 0 ? color::kBlinking : 0);
}
constexpr int background_of(std::uint8_t attribute) {
    return (attribute >> 4) & 0x07;
}

// One character cell: a CP437 code and its attribute byte
// (bits 0-3 foreground, bits 4-6 background, bit 7 blinking).
struct Cell {
    std::uint8_t code = ' ';
    std::uint8_t attribute = make_attribute(color::kGrey, color::kBlack);

    friend bool operator==(const Cell&, const Cell&) = default;
};

// The scan lines of the character cell that the cursor covers.
struct CursorShape {
    int first = 6;
    int last = 7;

    friend bool operator==(const CursorShape&, const CursorShape&) = default;
};

// The normal cursor of the last two scan lines, the menu's lower half and the insert mode's
// whole cell.
inline constexpr CursorShape kUnderlineCursor{6, 7};
inline constexpr CursorShape kHalfBlockCursor{4, 7};
inline constexpr CursorShape kFullBlockCursor{0, 7};

// The cursor's visibility as the cursor call codes it.
enum class CursorVisibility : int { Hidden = 0, Shown = 1 };

class Screen {
  public:
    static constexpr int kRows = 25;
    static constexpr int kColumns = 80;
    static constexpr int kTextRows = 24;       // rows 1-24 scroll and are cleared; row 25 never
    static constexpr int kPendingColumn = 81;  // a character has just been written in column 80

    Screen();

    const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    bool in_pending_advance() const { return column_ == kPendingColumn; }
    bool cursor_visible() const { return cursor_visible_; }
    CursorShape cursor_shape() const { return shape_; }
    int foreground() const { return foreground_; }
    int background() const { return background_; }
    std::uint8_t attribute() const { return attribute_; }

    // Writes one character by the rules of writing: control codes act, every other code is a glyph.
    void write_char(std::uint8_t code);
    // Writes the text at the cursor, moving to a new row first when it does not fit and the cursor
    // is not in column 1; with end_line a line advance follows.
    void write_text(std::string_view text, bool end_line);
    // Blanks up to the column n further on, wrapping past column 80 to the next row.
    void write_blanks(int n);
    // Rows 1-24 blank in the current colours, cursor to row 1, column 1.
    void clear_screen();
    // Omitted values keep the current ones; out-of-range values raise Failure 5.
    void set_color(std::optional<int> foreground, std::optional<int> background);
    // Omitted values keep the current ones; out-of-range values raise Failure 5 and move nothing.
    void move_cursor(std::optional<int> row, std::optional<int> column, std::optional<int> visible,
                     std::optional<int> first_scan_line, std::optional<int> last_scan_line);
    // Moves to column 1 of the row below; on rows 24 and 25 scrolls rows 1-24 and moves to row 24.
    void line_advance();
    // Puts the cell as it is, beside the rules of writing: the cursor, the colours and the echo
    // stay as they are. A place off the screen is left alone.
    void put_cell(int row, int column, Cell cell);

    // Switches the screen echo to the printer: while on, every code written is also collected here.
    void set_echo(bool on) { echo_ = on; }
    bool echo() const { return echo_; }
    std::string take_echo_bytes();
    // Bells sounded since the last call.
    int take_bells();

    // Which rows changed since the renderer last looked.
    bool row_dirty(int row) const { return dirty_[row - 1]; }
    void mark_clean() { dirty_.fill(false); }

    // The row's codes as a text, for tests and diagnostics.
    std::string row_text(int row) const;

  private:
    void put_glyph(std::uint8_t code);
    void scroll_text_area();
    void blank_row(int row);

    std::array<std::array<Cell, kColumns>, kRows> cells_{};
    std::array<bool, kRows> dirty_{};
    int row_ = 1;
    int column_ = 1;
    bool cursor_visible_ = false;
    CursorShape shape_ = kUnderlineCursor;
    int foreground_ = color::kGrey;
    int background_ = color::kBlack;
    std::uint8_t attribute_ = make_attribute(foreground_, background_);
    bool echo_ = false;
    std::string echo_bytes_;
    int bells_ = 0;
};

}  // namespace primola
