// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes that bring a terminal from what it shows to what the screen model holds: only the
// cells that changed, the colours and attributes in SGR codes, the cursor put where the model
// has it. Pure: what the terminal can do comes in as traits, its size as numbers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/screen.h"
#include "core/terminal_colors.h"

namespace primola {

// What the terminal can do, as its description and the environment tell. The cursor is moved
// with ECMA-48's CUP, as every terminal description with cursor addressing does today.
struct TerminalTraits {
    ColorDepth depth = ColorDepth::Sixteen;
    // The colours as the description selects them; none: the standard codes of the depth.
    std::optional<ColorCodes> color_codes;
    PenAttributes attributes;
    bool erase_keeps_colors = false;  // erased cells take the pen's background
    bool erase_cells = false;         // ESC [ n X erases n cells from the cursor on
    bool erase_to_line_end = false;   // ESC [ K erases to the end of the line
    bool last_cell_scrolls = false;   // a glyph in the bottom right cell scrolls the screen
    std::string reset_attributes;     // the pen back to the terminal's own colours
    std::string clear;                // every cell blank, the cursor at the top left
    std::string hide_cursor;
    std::string show_cursor;
    std::string back_space;  // one column left; empty when the terminal has no such code
    // The cursor's look, by DECSCUSR code; empty where the terminal cannot set it.
    std::string block_cursor;
    std::string underline_cursor;
};

class FrameWriter {
  public:
    FrameWriter(TerminalTraits traits, int rows, int columns);

    // Takes a window of another size: what it shows is unknown, so the next frame is drawn whole.
    void resize(int rows, int columns);
    // Takes a terminal drawn on by someone else: the next frame is drawn whole, the cursor's look
    // and visibility set again.
    void forget();

    // The bytes for the screen model, the cursor included.
    std::string frame(const Screen& screen);
    // A text in the terminal's own colours on a cleared window, wrapped at its blanks to the
    // window's width, the cursor hidden; the next frame is drawn whole.
    std::string message(std::string_view utf8);
    // The first of the forms, longest first, whose lines fit the window; the last one, cut to
    // it, when none does.
    std::string message(const std::vector<std::string>& forms);

    const TerminalTraits& traits() const { return traits_; }

  private:
    using Shown = std::array<std::optional<Cell>, Screen::kRows * Screen::kColumns>;

    std::optional<Cell>& shown(int row, int column);
    void move_to(std::string& out, int row, int column, const Screen& screen);
    void set_pen(std::string& out, std::uint8_t attribute);
    // Erases the run of blanks that starts at the cell, when that is shorter than writing it;
    // returns the cells erased, 0 when none.
    int erase_blanks(std::string& out, const Screen& screen, int row, int column);
    void write_cell(std::string& out, const Cell& cell, int row, int column);
    void place_cursor(std::string& out, const Screen& screen);
    bool skipped(int row, int column) const;

    TerminalTraits traits_;
    int rows_;
    int columns_;
    Shown shown_{};
    bool whole_ = true;
    std::optional<std::uint8_t> pen_;
    // Where the terminal's cursor is; nullopt after a glyph in the last column, whose wrap the
    // terminals handle each their own way.
    std::optional<std::pair<int, int>> at_;
    std::optional<bool> cursor_visible_;
    std::optional<int> cursor_style_;
};

}  // namespace primola
