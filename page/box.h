// SPDX-License-Identifier: GPL-3.0-or-later
// The double box that frames every page: columns 2-79 of rows 1-24, with two separator rows.
#pragma once

#include <array>
#include <string_view>

#include "console/console.h"

namespace primola {

// A separator line across the box: its two junction glyphs and its fill.
struct BoxSeparator {
    std::string_view left;
    int fill;
    std::string_view right;
};

struct Box {
    std::array<int, 2> separator_rows;
    BoxSeparator separator;
    // Whether a break key typed while the box is drawn ends the program before each row.
    bool checks_break;
};

// Draws the box row by row in the colours in force, the inside blank; row 24 ends without a
// line end, which would scroll the page.
void draw_box(Console& console, const Box& box);

}  // namespace primola
