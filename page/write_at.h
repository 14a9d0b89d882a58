// SPDX-License-Identifier: GPL-3.0-or-later
// Texts written at a place of the page, the line ended after them. They differ in whether a
// break key typed meanwhile is checked first and in what becomes of the cursor.
#pragma once

#include <string_view>

#include "console/console.h"

namespace primola {

// The cursor hidden at the place, the text, the line end.
void write_at(Console& console, int row, int column, std::string_view text);

// As write_at, after a check for the break key.
void checked_write_at(Console& console, int row, int column, std::string_view text);

// After a check for the break key, the cursor moved to the place shown or hidden as it was.
void checked_write_at_keeping_cursor(Console& console, int row, int column, std::string_view text);

}  // namespace primola
