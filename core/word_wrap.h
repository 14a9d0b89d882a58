// SPDX-License-Identifier: GPL-3.0-or-later
// A UTF-8 text broken into lines of a given width at its blanks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace primola {

// Lines of at most `width` glyphs, each break at a blank, which is dropped; only a word longer
// than a whole line is cut, at the line's end. A width below 1 counts as 1.
std::vector<std::string> wrap_words(std::string_view utf8, int width);

}  // namespace primola
