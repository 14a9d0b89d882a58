// SPDX-License-Identifier: GPL-3.0-or-later
// Text from outside the suite (the environment, paths, printer names, what the system or a
// command said) made fit for a terminal: its control characters shown, never acted on.
#pragma once

#include <string>
#include <string_view>

namespace primola {

// Writes each control character of the UTF-8 `text` (C0, DEL, and C1 as UTF-8) as an escape the
// user can read: \e for ESC, \a \b \t \n \v \f \r, \xHH for the others, \u0080 to \u009F for C1;
// a backslash stays as it is. With `keep_line_ends` a line feed stays one.
std::string visible_text(std::string_view text, bool keep_line_ends = false);

}  // namespace primola
