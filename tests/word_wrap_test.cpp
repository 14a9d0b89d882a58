// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/word_wrap.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace primola {
namespace {

// Checks wrap_words() by comparing the whole list of lines it returns with the list in each table
// row. One parameterized body serves all rows, and a row's name becomes part of its test's name.
struct WrapCase {
    const char* name;
    std::string text;
    // Counted in columns, not bytes: two accented letters and a blank fill 3 columns with 5 bytes.
    // A width of 0 acts as 1.
    int width;
    std::vector<std::string> lines;
};

void PrintTo(const WrapCase& c, std::ostream* out) {
    *out << c.name;
}

class WrapWords : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapWords, BreaksAtBlanksWithinTheWidth) {
    const WrapCase& c = GetParam();
    EXPECT_EQ(wrap_words(c.text, c.width), c.lines);
}

const std::string kTooSmall =
    "Il terminale è troppo piccolo: ha 60 colonne e 20 righe, ne servono almeno 80 e 25. "
    "Ingrandire la finestra per continuare.";

// At width 79 the first line ends exactly in the last column. At width 4 the eight-letter word
// starts on a new line, is cut into abcd and efgh, and leaves no room for c.
INSTANTIATE_TEST_SUITE_P(
    Texts, WrapWords,
    ::testing::Values(
        WrapCase{"TheTooSmallMessageIn60Columns",
                 kTooSmall,
                 60,
                 {"Il terminale è troppo piccolo: ha 60 colonne e 20 righe, ne",
                  "servono almeno 80 e 25. Ingrandire la finestra per", "continuare."}},
        WrapCase{"TheTooSmallMessageIn79Columns",
                 kTooSmall,
                 79,
                 {"Il terminale è troppo piccolo: ha 60 colonne e 20 righe, ne servono almeno 80 e",
                  "25. Ingrandire la finestra per continuare."}},
        WrapCase{"AWordThatFitsExactly", "abc def", 3, {"abc", "def"}},
        WrapCase{"AccentsCountAsOneColumn", "è è è", 3, {"è è", "è"}},
        WrapCase{"AWordLongerThanTheLineIsCut", "ab abcdefgh c", 4, {"ab", "abcd", "efgh", "c"}},
        WrapCase{"BlanksInARowAreOneBreak", "a   b", 10, {"a b"}}, WrapCase{"NoText", "", 10, {}},
        WrapCase{"AWidthBelowOneIsOne", "ab", 0, {"a", "b"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace primola
