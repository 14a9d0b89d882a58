// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/needed_bytes.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/cp437.h"

namespace primola::bench {

namespace {

using harness::CellView;

// Compares the colour's index and its rgb value: two direct colours share the index kDirectColor
// and differ in the rgb alone.
bool same_pen(const CellView& a, const CellView& b) {
    return a.fg == b.fg && a.bg == b.bg && a.fg_rgb == b.fg_rgb && a.bg_rgb == b.bg_rgb &&
           a.bold == b.bold && a.blink == b.blink && a.reverse == b.reverse;
}

bool same_cell(const CellView& a, const CellView& b) {
    return a.glyph == b.glyph && same_pen(a, b);
}

// The length in decimal: 7 gives 1, 24 gives 2. A minus sign would count as well.
std::size_t digits(int value) {
    return std::to_string(value).size();
}

// ESC [ row ; col H
std::size_t cursor_move_bytes(int row, int col) {
    // The 4 stands for ESC, the bracket, the semicolon and the H; row 10, column 18 makes 8 bytes.
    return 4 + digits(row) + digits(col);
}

// One colour parameter: 3N / 9N / 38;5;N / 38;2;R;G;B for the foreground, 4N / 10N / 48;5;N /
// 48;2;R;G;B behind.
std::size_t color_parameter_bytes(int color, int rgb, bool foreground) {
    if (color == harness::kDirectColor) {
        // "38;2;" and the two semicolons between the components make 7. For 0xFF8000 the
        // components are 255, 128 and 0, so 7 + 3 + 3 + 1 = 14.
        return 7 + digits(rgb >> 16) + digits(rgb >> 8 & 0xFF) + digits(rgb & 0xFF);
    }
    // Two bytes, the length of 39 or 49, the codes for the terminal's default colours.
    if (color < 0) return 2;
    if (color < 8) return 2;
    // The bright colours are 90 to 97 in front but 100 to 107 behind, one digit more.
    if (color < 16) return foreground ? 2 : 3;
    return 5 + digits(color);
}

// The shortest SGR that turns `pen` (unknown at first) into the cell's colours and attributes.
std::size_t pen_change_bytes(const CellView& cell, const std::optional<CellView>& pen) {
    // A dropped attribute is charged as a reset, and a reset clears the rest of the pen, so
    // everything the cell still has is counted again below.
    bool attribute_dropped = pen && ((pen->bold && !cell.bold) || (pen->blink && !cell.blink) ||
                                     (pen->reverse && !cell.reverse));
    // True whenever the pen is unknown, so the reads through `pen` below happen with a pen
    // present.
    bool reset = !pen || attribute_dropped;
    std::vector<std::size_t> parameters;
    if (reset) parameters.push_back(1);
    if (cell.bold && (reset || !pen->bold)) parameters.push_back(1);
    if (cell.blink && (reset || !pen->blink)) parameters.push_back(1);
    if (cell.reverse && (reset || !pen->reverse)) parameters.push_back(1);
    // After a reset a colour is counted if its rgb is not negative; otherwise if its index or rgb
    // differs from the pen's.
    if (reset ? cell.fg_rgb >= 0 : cell.fg != pen->fg || cell.fg_rgb != pen->fg_rgb) {
        parameters.push_back(color_parameter_bytes(cell.fg, cell.fg_rgb, true));
    }
    if (reset ? cell.bg_rgb >= 0 : cell.bg != pen->bg || cell.bg_rgb != pen->bg_rgb) {
        parameters.push_back(color_parameter_bytes(cell.bg, cell.bg_rgb, false));
    }
    // Three fixed bytes, the parameters, and a semicolon between neighbours. From an unknown pen
    // to bold, colour 11 on colour 4, it is ESC [0;1;93;44m: 3 + (1 + 1 + 2 + 2) + 3 = 12.
    std::size_t total = 3;  // ESC [ ... m
    for (std::size_t bytes : parameters)
        total += bytes;
    // The size is unsigned, so taking 1 from an empty list would wrap round to a huge number.
    return total + (parameters.empty() ? 0 : parameters.size() - 1);
}

// Encodes the glyph and measures it: a letter of ASCII takes 1 byte, a double border 3.
std::size_t glyph_bytes(char32_t glyph) {
    std::string text;
    append_utf8(text, glyph);
    return text.size();
}

}  // namespace

// The terminal counts rows and columns from 1, the list from 0. needed_bytes finds a cell at row *
// cols + col, so the order here must stay row by row: on 80 columns, row 10, column 18 is at 737.
Snapshot snapshot(const harness::PtyTerminal& terminal) {
    Snapshot cells;
    for (int row = 1; row <= terminal.rows(); ++row) {
        for (int col = 1; col <= terminal.cols(); ++col)
            cells.push_back(terminal.cell(row, col));
    }
    return cells;
}

// Each run of changed cells on a row needs a cursor move, the pen changes along it and its
// glyphs; blanks closing a run in one pen can be erased at once (ESC [ n X).
std::size_t needed_bytes(const Snapshot& before, const Snapshot& after, int rows, int cols) {
    std::size_t total = 0;
    // Starts empty because the pen in force is not known, then carries over from run to run and
    // row to row, so a colour already set is not charged twice.
    std::optional<CellView> pen;
    auto cost_of_cell = [&](const CellView& cell, std::size_t bytes) {
        if (!pen || !same_pen(*pen, cell)) total += pen_change_bytes(cell, pen);
        pen = cell;
        total += bytes;
    };
    for (int row = 0; row < rows; ++row) {
        auto at = [&](const Snapshot& cells, int col) -> const CellView& {
            return cells[static_cast<std::size_t>(row * cols + col)];
        };
        int col = 0;
        while (col < cols) {
            if (same_cell(at(after, col), at(before, col))) {
                ++col;
                continue;
            }
            // Finds the end of the changed stretch, one past its last cell. An unchanged cell
            // closes it, and the next stretch pays for a cursor move of its own.
            int run_end = col;
            while (run_end < cols && !same_cell(at(after, run_end), at(before, run_end)))
                ++run_end;
            const CellView& last = at(after, run_end - 1);
            int blanks_from = run_end;
            // Walks back over the blanks at the end that share the last cell's pen. If the last
            // cell is not a blank it stops at once, and nothing is left to erase.
            while (blanks_from > col && at(after, blanks_from - 1).glyph == U' ' &&
                   same_pen(at(after, blanks_from - 1), last)) {
                --blanks_from;
            }
            total += cursor_move_bytes(row + 1, col + 1);
            for (; col < blanks_from; ++col)
                cost_of_cell(at(after, col), glyph_bytes(at(after, col).glyph));
            if (blanks_from < run_end) {
                auto count = static_cast<std::size_t>(run_end - blanks_from);
                // Takes the cheaper of writing the blanks and erasing them: 3 blanks cost 3 bytes
                // as spaces, 10 cost 5 as ESC [10X. The two meet at 4.
                cost_of_cell(last, std::min(count, 3 + digits(static_cast<int>(count))));
            }
            // An erase is charged as a whole, so `col` still stands at its first blank and has to
            // be moved past the stretch.
            col = run_end;
        }
    }
    return total;
}

}  // namespace primola::bench
