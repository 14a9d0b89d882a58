// SPDX-License-Identifier: GPL-3.0-or-later
// The text helpers: texts are byte strings in CP437, compared exactly.
#pragma once

#include <string>
#include <string_view>

namespace primola {

using Text = std::string;

// n copies of the character with that code (0-255).
Text repeat_char(int n, int code);
// n copies of the text's first character.
Text repeat_char(int n, std::string_view text);
// The first n characters; the whole text when n is at least its length.
Text left_text(std::string_view text, int n);
// The code of the first character.
int char_code(std::string_view text);
// The one-character text of a code 0-255.
Text char_text(int code);
int text_length(std::string_view text);

}  // namespace primola
