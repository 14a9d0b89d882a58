// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/frame_writer.h"

#include <algorithm>

#include "core/cp437.h"
#include "core/cursor_style.h"
#include "core/word_wrap.h"

namespace primola {

namespace {

// ESC [ row ; column H, the defaults left out.
std::string cursor_position(int row, int column) {
    // A column of 1 can be left out, so row 5 gives ESC [ 5 H; with any other column the row is
    // written even when it is 1.
    if (column == 1) return row == 1 ? "\x1b[H" : "\x1b[" + std::to_string(row) + "H";
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Every CP437 code's glyph in UTF-8, worked out once.
const std::array<std::string, 256>& glyph_bytes() {
    static const std::array<std::string, 256> kGlyphs = [] {
        std::array<std::string, 256> glyphs;
        for (std::size_t code = 0; code < glyphs.size(); ++code)
            append_utf8(glyphs[code], cp437_glyph(static_cast<std::uint8_t>(code)));
        return glyphs;
    }();
    return kGlyphs;
}

// Judged by the glyph, not the code, so any code that shows as a space counts, not just 32.
bool is_blank(const Cell& cell) {
    return cp437_glyph(cell.code) == U' ';
}

}  // namespace

FrameWriter::FrameWriter(TerminalTraits traits, int rows, int columns)
    : traits_(std::move(traits)), rows_(rows), columns_(columns) {}

// The cursor's look and visibility stay as recorded, since a new size does not change them.
void FrameWriter::resize(int rows, int columns) {
    rows_ = rows;
    columns_ = columns;
    whole_ = true;
}

// The pen, the position and the shown cells need no reset here: frame() resets them itself when
// whole_ is set.
void FrameWriter::forget() {
    whole_ = true;
    cursor_visible_.reset();
    cursor_style_.reset();
}

// Rows and columns count from 1, the array from 0 row by row: row 2, column 1 is at index
// kColumns.
std::optional<Cell>& FrameWriter::shown(int row, int column) {
    return shown_[static_cast<std::size_t>((row - 1) * Screen::kColumns + column - 1)];
}

bool FrameWriter::skipped(int row, int column) const {
    return traits_.last_cell_scrolls && row == rows_ && column == columns_;
}

std::string FrameWriter::frame(const Screen& screen) {
    std::string out;
    if (whole_) {
        // The reset comes before the clear, because a terminal that erases in the pen's background
        // would otherwise fill the window with the last colour used.
        out += traits_.reset_attributes;
        out += traits_.clear;
        pen_.reset();
        at_ = {1, 1};
        // An unknown cell equals no model cell, so the whole page is drawn, its blanks included.
        shown_.fill(std::nullopt);
    }
    // Hidden before the drawing, so that it is not seen running over the cells.
    if (!screen.cursor_visible() && cursor_visible_ != false) {
        out += traits_.hide_cursor;
        cursor_visible_ = false;
    }
    for (int row = 1; row <= Screen::kRows; ++row) {
        // The mark only picks the rows to compare; the cells decide what is sent. A change in an
        // unmarked row would not be drawn.
        if (!whole_ && !screen.row_dirty(row)) continue;
        for (int column = 1; column <= Screen::kColumns;) {
            const Cell& cell = screen.cell(row, column);
            if (shown(row, column) == cell || skipped(row, column)) {
                ++column;
                continue;
            }
            if (const int erased = erase_blanks(out, screen, row, column); erased > 0) {
                column += erased;
                continue;
            }
            move_to(out, row, column, screen);
            write_cell(out, cell, row, column);
            ++column;
        }
    }
    whole_ = false;
    place_cursor(out, screen);
    return out;
}

std::string FrameWriter::message(std::string_view utf8) {
    return message(std::vector<std::string>{std::string(utf8)});
}

std::string FrameWriter::message(const std::vector<std::string>& forms) {
    std::string out = traits_.reset_attributes + traits_.clear;
    pen_.reset();
    // One column is given up where needed, so that a full bottom line cannot reach the cell that
    // scrolls.
    const int width = columns_ - (traits_.last_cell_scrolls ? 1 : 0);
    std::vector<std::string> lines;
    for (const std::string& form : forms) {
        // Each form replaces the lines of the one before, so when none fits the last one remains
        // and is cut by the loop below.
        lines = wrap_words(form, width);
        if (static_cast<int>(lines.size()) <= rows_) break;
    }
    for (std::size_t line = 0; line < lines.size() && static_cast<int>(line) < rows_; ++line) {
        out += cursor_position(static_cast<int>(line) + 1, 1);
        out += lines[line];
    }
    if (cursor_visible_ != false) {
        out += traits_.hide_cursor;
        cursor_visible_ = false;
    }
    at_.reset();
    // shown_ still describes the page before the message; the whole redraw discards it.
    whole_ = true;
    return out;
}

// Moves the cursor there the shortest way: nothing, a back space, the unchanged cells on the way
// written again in the pen at hand, or the cursor position.
void FrameWriter::move_to(std::string& out, int row, int column, const Screen& screen) {
    if (at_ && at_->first == row) {
        const int from = at_->second;
        if (from == column) return;
        if (from == column + 1 && !traits_.back_space.empty()) {
            out += traits_.back_space;
            at_->second = column;
            return;
        }
        // Cells on the way can be rewritten only in a known pen. For row 5, column 12 the jump
        // takes 7 bytes: from column 9, three ASCII glyphs take 3 and are written, three box
        // glyphs of 3 bytes each take 9 and lose to the jump.
        if (from < column && pen_) {
            const std::string jump = cursor_position(row, column);
            std::string on_the_way;
            bool cheaper = true;
            for (int between = from; cheaper && between < column; ++between) {
                const Cell& cell = screen.cell(row, between);
                cheaper = shown(row, between) == cell && cell.attribute == *pen_ &&
                          on_the_way.size() + glyph_bytes()[cell.code].size() <= jump.size();
                if (cheaper) on_the_way += glyph_bytes()[cell.code];
            }
            if (cheaper) {
                out += on_the_way;
                at_->second = column;
                return;
            }
        }
    }
    out += cursor_position(row, column);
    at_ = {row, column};
}

void FrameWriter::set_pen(std::string& out, std::uint8_t attribute) {
    // The pen at hand needs no change: most cells of a page are drawn in the pen of the one before.
    if (pen_ == attribute) return;
    out += pen_change(pen_, attribute, traits_.depth, traits_.attributes,
                      traits_.color_codes ? &*traits_.color_codes : nullptr);
    pen_ = attribute;
}

int FrameWriter::erase_blanks(std::string& out, const Screen& screen, int row, int column) {
    const Cell& first = screen.cell(row, column);
    // Without erase_keeps_colors an erased cell might not get the background its attribute asks
    // for.
    if (!traits_.erase_keeps_colors || !is_blank(first)) return 0;
    int run_end = column;
    while (run_end <= Screen::kColumns && is_blank(screen.cell(row, run_end)) &&
           screen.cell(row, run_end).attribute == first.attribute) {
        ++run_end;
    }
    // Blanks already shown at the end of the run need no erasing.
    int end = run_end;
    // With a run on columns 10-20 whose columns 15-20 are already shown, end becomes 15 and five
    // cells remain.
    while (end > column && shown(row, end - 1) == screen.cell(row, end - 1))
        --end;
    std::string code;
    // Only a run that ends exactly at the window's last column may use ESC [ K; in a wider window
    // it would also erase beyond the model. It covers the whole run, so the trimmed end is put
    // back.
    if (traits_.erase_to_line_end && run_end - 1 == columns_) {
        code = "\x1b[K";
        end = run_end;
    } else if (traits_.erase_cells) {
        code = "\x1b[" + std::to_string(end - column) + "X";
    }
    const int count = end - column;
    if (code.empty()) return 0;
    // The erase leaves the cursor where it was: a cell to draw further on costs a jump.
    std::size_t cost = code.size();
    // Twelve blanks from column 10 of row 5, with column 22 still to draw, cost 5 bytes for the
    // erase and 7 for the jump: no gain over 12 blanks, so they are written. The move to the run
    // and the pen change are needed either way and are not counted.
    for (int later = end; later <= Screen::kColumns; ++later) {
        if (shown(row, later) != screen.cell(row, later) && !skipped(row, later)) {
            cost += cursor_position(row, later).size();
            break;
        }
    }
    if (cost >= static_cast<std::size_t>(count)) return 0;
    move_to(out, row, column, screen);
    // The pen must be set before the erase, which takes its background from it.
    set_pen(out, first.attribute);
    out += code;
    // at_ stays at the start of the run, as the erase does not move the cursor.
    for (int erased = column; erased < end; ++erased)
        shown(row, erased) = screen.cell(row, erased);
    return count;
}

void FrameWriter::write_cell(std::string& out, const Cell& cell, int row, int column) {
    set_pen(out, cell.attribute);
    out += glyph_bytes()[cell.code];
    shown(row, column) = cell;
    // With the position unknown, the next move_to sends a full cursor position instead of counting
    // on the wrap.
    if (column >= columns_) {
        at_.reset();
    } else {
        at_ = {row, column + 1};
    }
}

// In the pending advance the cursor stands on column 80.
void FrameWriter::place_cursor(std::string& out, const Screen& screen) {
    move_to(out, screen.cursor_row(), std::min(screen.cursor_column(), Screen::kColumns), screen);
    const int style = cursor_style_for(screen.cursor_shape());
    const std::string& code =
        style == kBlinkingBlockCursor ? traits_.block_cursor : traits_.underline_cursor;
    // A look the terminal cannot set is not recorded, and one it already has is not sent again.
    if (!code.empty() && cursor_style_ != style) {
        out += code;
        cursor_style_ = style;
    }
    // Shown last, once it stands in its place with its look set.
    if (screen.cursor_visible() && cursor_visible_ != true) {
        out += traits_.show_cursor;
        cursor_visible_ = true;
    }
}

}  // namespace primola
