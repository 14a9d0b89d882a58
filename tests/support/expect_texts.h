// SPDX-License-Identifier: GPL-3.0-or-later
// Texts expected at their places on the screen of a program in a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "harness/pty_terminal.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

inline void expect_texts(const harness::PtyTerminal& t,
                         const std::vector<harness::PlacedText>& texts) {
    for (const harness::PlacedText& placed : texts) {
        EXPECT_EQ(t.text_at(placed.row, placed.col, harness::glyph_count(placed.text)), placed.text)
            << "row " << placed.row << ", column " << placed.col;
    }
}

}  // namespace primola::e2e
