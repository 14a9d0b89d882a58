// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard line input: a prompt, a line edited at the cursor until Enter, one item from it.
#pragma once

#include <optional>
#include <string_view>

#include "console/console.h"

namespace primola {

// Writes the prompt at the cursor as it stands, edits a line echoed from there until Enter,
// moves to column 1 of the next row and returns the line's one item. A line that holds more
// than one item is answered with "Redo from start" and asked for again.
Text input_line(Console& console, std::string_view prompt);

// The one item of a typed line: the text between double quotes, or the rest of the line
// without its trailing blanks; nothing when a comma stands outside quotes or anything but
// blanks follows the closing quote.
std::optional<Text> line_item(std::string_view line);

}  // namespace primola
