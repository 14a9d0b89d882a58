// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/screen.h"

#include <algorithm>
#include <utility>

#include "core/failure.h"
#include "core/key_codes.h"

namespace primola {

namespace {

// Keeps an 80 x 25 grid of cells and a cursor, and turns each incoming character into a cursor
// move, a control action or a glyph. Text, blanks and tabs all end in put_glyph, which stores the
// cell, marks its row dirty and may leave the cursor on the pending column 81. Rows 1 to 24 scroll
// through line_advance, while row 25 stays put. Colour and cursor calls check their arguments
// through this helper, where an omitted value passes, before they change any state.
bool in_range(const std::optional<int>& value, int low, int high) {
    return !value || (*value >= low && *value <= high);
}

}  // namespace

// With every row dirty from the start, the first drawing covers the whole screen.
Screen::Screen() {
    dirty_.fill(true);
}

void Screen::write_char(std::uint8_t code) {
    // The code itself is collected, not its effect: a tab is echoed as one byte although it puts
    // several blanks. A carriage return gains a line feed.
    if (echo_) {
        echo_bytes_ += static_cast<char>(code);
        if (code == control::kCarriageReturn) echo_bytes_ += static_cast<char>(control::kLineFeed);
    }
    // A pending cursor counts as column 80 for the cursor keys, so a left from 81 goes to 79.
    const int column = std::min(column_, kColumns);
    switch (code) {
        case control::kBell:
            ++bells_;
            return;
        case control::kTab:
            // At least one blank, then on to the next column 9, 17, 25, ...
            do {
                put_glyph(' ');
            } while ((column_ - 1) % 8 != 0);
            return;
        case control::kLineFeed:
        case control::kCarriageReturn:
            line_advance();
            return;
        case control::kCursorHome:
            row_ = 1;
            column_ = 1;
            return;
        case control::kFormFeed:
            clear_screen();
            return;
        case control::kCursorRight:
            if (column < kColumns) {
                column_ = column + 1;
            } else if (row_ < kTextRows) {
                ++row_;
                column_ = 1;
            } else {
                column_ = kColumns;
            }
            return;
        case control::kCursorLeft:
            if (column > 1) {
                // Row 25 is kept out of this wrap, so a left from its column 1 stays there.
                column_ = column - 1;
            } else if (row_ > 1 && row_ < kRows) {
                --row_;
                column_ = kColumns;
            } else {
                column_ = 1;
            }
            return;
        case control::kCursorUp:
            if (row_ > 1 && row_ < kRows) --row_;
            return;
        case control::kCursorDown:
            if (row_ < kTextRows) ++row_;
            return;
        default:
            put_glyph(code);
    }
}

// The line advance waits until a character needs the cell after column 80.
void Screen::put_glyph(std::uint8_t code) {
    // Text of exactly 80 characters followed by a carriage return thus moves down one row, not
    // two.
    if (column_ == kPendingColumn) line_advance();
    cells_[row_ - 1][column_ - 1] = Cell{code, attribute_};
    dirty_[row_ - 1] = true;
    ++column_;
}

void Screen::put_cell(int row, int column, Cell cell) {
    // The check comes first because the arrays are indexed without bounds checks.
    if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
    cells_[row - 1][column - 1] = cell;
    dirty_[row - 1] = true;
}

void Screen::line_advance() {
    column_ = 1;
    if (row_ < kTextRows) {
        ++row_;
    } else {
        // Reached from row 24 and also from row 25, which brings the cursor back into the
        // scrolling rows.
        scroll_text_area();
        row_ = kTextRows;
    }
}

void Screen::scroll_text_area() {
    // Rows 2 to 24 move up by one; the forward copy is right for this overlap because the
    // destination lies before the source.
    std::copy(cells_.begin() + 1, cells_.begin() + kTextRows, cells_.begin());
    blank_row(kTextRows);
    std::fill(dirty_.begin(), dirty_.begin() + kTextRows, true);
}

void Screen::blank_row(int row) {
    cells_[row - 1].fill(Cell{' ', attribute_});
    dirty_[row - 1] = true;
}

void Screen::write_text(std::string_view text, bool end_line) {
    // Column 70 leaves room for 11 characters. In the pending column the room is 0, so any text
    // that is not empty starts a new row.
    const int room = kPendingColumn - column_;
    if (static_cast<int>(text.size()) > room && column_ != 1) line_advance();
    for (char ch : text)
        write_char(static_cast<std::uint8_t>(ch));
    if (end_line) write_char(control::kCarriageReturn);
}

void Screen::write_blanks(int n) {
    n = std::max(n, 0);
    int target = column_ + n;
    // From column 75 with n = 10 the target 85 becomes 5: the line advances and 4 blanks bring the
    // cursor to column 5.
    if (target > kColumns) {
        target %= kColumns;
        if (target == 0) target = 1;
    }
    int count = target - column_;
    if (target < column_) {
        line_advance();
        count = target - 1;
    }
    for (int i = 0; i < count; ++i)
        write_char(' ');
}

void Screen::clear_screen() {
    for (int row = 1; row <= kTextRows; ++row)
        blank_row(row);
    row_ = 1;
    column_ = 1;
}

void Screen::set_color(std::optional<int> foreground, std::optional<int> background) {
    // Both values are checked before either is stored, so a refused call leaves the colours as
    // they were.
    if (!in_range(foreground, 0, 31) || !in_range(background, 0, 15)) {
        throw Failure(FailureCode::IllegalFunctionCall, place::kSetColor);
    }
    foreground_ = foreground.value_or(foreground_);
    background_ = background.value_or(background_);
    attribute_ = make_attribute(foreground_, background_);
}

void Screen::move_cursor(std::optional<int> row, std::optional<int> column,
                         std::optional<int> visible, std::optional<int> first_scan_line,
                         std::optional<int> last_scan_line) {
    // A last scan line without a first is refused; a first one alone gives a cursor of that single
    // line.
    const bool valid = in_range(row, 1, kRows) && in_range(column, 1, kColumns) &&
                       in_range(visible, 0, 1) && in_range(first_scan_line, 0, 31) &&
                       in_range(last_scan_line, 0, 31) && (first_scan_line || !last_scan_line);
    if (!valid) throw Failure(FailureCode::IllegalFunctionCall, place::kMoveCursor);
    if (first_scan_line)
        shape_ = CursorShape{*first_scan_line, last_scan_line.value_or(*first_scan_line)};
    if (visible) cursor_visible_ = *visible == 1;
    row_ = row.value_or(row_);
    // Any move ends the pending advance: the cursor is back on a real column.
    column_ = std::min(column.value_or(column_), kColumns);
}

std::string Screen::take_echo_bytes() {
    std::string bytes;
    bytes.swap(echo_bytes_);
    return bytes;
}

int Screen::take_bells() {
    return std::exchange(bells_, 0);
}

std::string Screen::row_text(int row) const {
    std::string text;
    text.reserve(kColumns);
    for (const Cell& c : cells_[row - 1])
        text += static_cast<char>(c.code);
    return text;
}

}  // namespace primola
