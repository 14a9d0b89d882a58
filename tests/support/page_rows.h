// SPDX-License-Identifier: GPL-3.0-or-later
// Whole rows of the framed pages as the tests expect them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace primola::test_support {

// A row inside the double frame of columns 2-79, with texts placed at their columns.
inline std::string framed_row(const std::vector<std::pair<int, std::string>>& texts,
                              char outside = ' ') {
    std::string inside(76, ' ');
    for (const auto& [column, text] : texts)
        inside.replace(column - 3, text.size(), text);
    return outside + std::string("\xBA") + inside + "\xBA" + outside;
}

// A bar row of the frame: left glyph, 76 double lines, right glyph.
inline std::string bar_row(char left, char right) {
    return std::string(" ") + left + std::string(76, '\xCD') + right + " ";
}

}  // namespace primola::test_support
