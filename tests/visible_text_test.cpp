// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/visible_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace primola {
namespace {

// Runs visible_text() over a table of texts and compares each result byte for byte with the
// expected string. GoogleTest makes one test from each row and hands it to the shared body through
// GetParam(). A further case needs only a new row with a name of its own.
struct VisibleCase {
    const char* name;
    std::string text;
    // With true, line feeds stay as they are while ESC is still escaped; with false, a line feed
    // becomes a backslash and an n.
    bool keep_line_ends;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VisibleCase.
void PrintTo(const VisibleCase& c, std::ostream* out) {
    *out << c.name;
}

class VisibleText : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleText, ShowsEveryControlCharacterAndNothingElseChanges) {
    const VisibleCase& c = GetParam();
    EXPECT_EQ(visible_text(c.text, c.keep_line_ends), c.shown);
}

// The length 4 keeps the leading NUL, where a plain C string would end. Literals are split after
// \x9b and \xa0 because a hex escape would take the following 2 or b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, VisibleText,
    ::testing::Values(VisibleCase{"PlainTextStays", "xterm-256color", false, "xterm-256color"},
                      VisibleCase{"ItalianStays", "la cartella è /home/studio", false,
                                  "la cartella è /home/studio"},
                      VisibleCase{"ATitleAndAClear", "\x1b]0;pwned\a\x1b[2J", false,
                                  "\\e]0;pwned\\a\\e[2J"},
                      VisibleCase{"TheShortEscapes", "\b\t\n\v\f\r", false, "\\b\\t\\n\\v\\f\\r"},
                      VisibleCase{"OtherC0AndDel", std::string("\0\x01\x1f\x7f", 4), false,
                                  "\\x00\\x01\\x1F\\x7F"},
                      VisibleCase{"C1InUtf8",
                                  "a\xc2\x9b"
                                  "2Jb\xc2\x85",
                                  false, "a\\u009B2Jb\\u0085"},
                      // Both ends of C1: the first and the last code (APC) are escaped.
                      VisibleCase{"C1FromFirstToLast",
                                  "\xc2\x80"
                                  "x\xc2\x9f",
                                  false, "\\u0080x\\u009F"},
                      VisibleCase{"NoBreakSpaceIsNoC1",
                                  "a\xc2\xa0"
                                  "b",
                                  false,
                                  "a\xc2\xa0"
                                  "b"},
                      VisibleCase{"LineEndsKept", "uno\ndue\x1b\n", true, "uno\ndue\\e\n"},
                      VisibleCase{"ABackslashStays", "C:\\stampa", false, "C:\\stampa"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace primola
