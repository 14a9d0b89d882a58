// SPDX-License-Identifier: GPL-3.0-or-later
// The message a window too small for the screen shows: the whole sentence where it fits, else
// the longest shorter form that does, each naming the 80 x 25 the suite needs.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/frame_writer.h"
#include "core/too_small_message.h"

namespace primola {
namespace {

// Checks which form of the message is chosen for a window and how it is broken into lines. A
// case's size goes both to too_small_message_forms, which words the forms, and to a FrameWriter,
// which picks one and returns terminal bytes; lines_shown then turns those bytes back into the
// visible lines for the comparison.
struct WindowCase {
    const char* name;
    int rows;
    int columns;
    bool last_cell_scrolls;
    std::vector<std::string> lines;
};

void PrintTo(const WindowCase& window, std::ostream* out) {
    *out << window.columns << "x" << window.rows;
}

// The lines the message's bytes put on the window, from the cursor position before each.
std::vector<std::string> lines_shown(const std::string& bytes) {
    // Matches a cursor position that gives at most a row, then the text up to the next escape. A
    // position with a column has a semicolon and would not match, so the lines are expected to
    // start at column 1.
    static const std::regex kLine("\x1b\\[([0-9]*)H([^\x1b]*)");
    std::vector<std::string> lines;
    for (std::sregex_iterator at(bytes.begin(), bytes.end(), kLine), end; at != end; ++at) {
        // The clear string begins with a bare home position and no text after it; that match is
        // not a line.
        if ((*at)[2].length() > 0) lines.push_back((*at)[2]);
    }
    return lines;
}

class TooSmallWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(TooSmallWindows, ShowTheLongestFormThatFits) {
    const WindowCase& window = GetParam();
    TerminalTraits traits;
    traits.reset_attributes = "\x1b[m";
    traits.clear = "\x1b[H\x1b[2J";
    traits.last_cell_scrolls = window.last_cell_scrolls;
    FrameWriter writer(traits, window.rows, window.columns);
    EXPECT_EQ(lines_shown(writer.message(too_small_message_forms(window.rows, window.columns))),
              window.lines);
}

// Words are never split while a form fits: at 80 columns the first line stops at 79, since "25."
// would need four more. Where the last cell scrolls, the last column of the bottom row is lost, so
// 12 columns leave 11, just enough for "Serve 80x25". With 3 columns not even "80x25" fits, and it
// is cut.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TooSmallWindows,
    ::testing::Values(
        WindowCase{
            "EightyByTwentyFour",
            24,
            80,
            false,
            {"Il terminale è troppo piccolo: ha 80 colonne e 24 righe, ne servono almeno 80 e",
             "25. Ingrandire la finestra per continuare, o premere Ctrl+C e poi ESC per",
             "uscire."}},
        WindowCase{"OneRowWideEnoughForTheWholeSentence",
                   1,
                   200,
                   false,
                   {"Il terminale è troppo piccolo: ha 200 colonne e 1 riga, ne servono almeno 80 "
                    "e 25. Ingrandire la finestra per continuare, o premere Ctrl+C e poi ESC per "
                    "uscire."}},
        WindowCase{"FortyByThree",
                   3,
                   40,
                   false,
                   {"Il terminale è troppo piccolo: servono", "almeno 80 colonne e 25 righe. Per",
                    "uscire: Ctrl+C, poi ESC."}},
        WindowCase{"FortyByTwo",
                   2,
                   40,
                   false,
                   {"Il terminale è troppo piccolo: servono", "almeno 80 colonne e 25 righe."}},
        WindowCase{"EightyByOne",
                   1,
                   80,
                   false,
                   {"Il terminale è troppo piccolo: servono almeno 80 colonne e 25 righe."}},
        WindowCase{"FortyByOne", 1, 40, false, {"Terminale troppo piccolo: serve 80x25."}},
        WindowCase{"TwentyByThree", 3, 20, false, {"Terminale troppo", "piccolo: serve", "80x25."}},
        WindowCase{
            "TwelveBySix", 6, 12, false, {"Terminale", "troppo", "piccolo:", "serve 80x25."}},
        WindowCase{"ElevenByOneWhereTheLastCellScrolls", 1, 12, true, {"Serve 80x25"}},
        WindowCase{"FiveByOne", 1, 5, false, {"80x25"}},
        WindowCase{"TooNarrowForAnyFormIsCut", 1, 3, false, {"80x"}}),
    [](const auto& test) { return std::string(test.param.name); });

// The full sentence is the first form, so front() is the one that names the window's own size.
TEST(TooSmallMessage, CountsOneColumnAndOneRowInTheSingular) {
    EXPECT_NE(too_small_message_forms(1, 1).front().find("ha 1 colonna e 1 riga,"),
              std::string::npos);
    EXPECT_NE(too_small_message_forms(2, 2).front().find("ha 2 colonne e 2 righe,"),
              std::string::npos);
}

}  // namespace
}  // namespace primola
