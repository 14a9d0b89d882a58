// SPDX-License-Identifier: GPL-3.0-or-later
// The framed page of the two calculators: the double frame, the letterhead and a title row.
#pragma once

#include <string_view>

#include "console/console.h"

namespace primola {

// The program's own part of the framed page, all on row 6.
struct TitleRow {
    std::string_view title;
    int title_column;
    int left_stars_column;
    int right_stars_column;
};

// Draws the whole frame in 14 on 1; columns 1 and 80 and row 25 are left as they were.
void draw_frame(Console& console, const TitleRow& title_row);

}  // namespace primola
