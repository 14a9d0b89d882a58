// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's description as the menu reads it on terminals of other kinds: padding in its
// capabilities, the last cell of a terminal that keeps the cursor there, the size of a window
// that reports none.
#include <gtest/gtest.h>

#include <string>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

class TerminalDescription : public ::testing::Test {
  protected:
    std::unique_ptr<PtyTerminal> start(const std::string& term, int rows = 25, int cols = 80,
                                       bool reports_size = true) const {
        PtyOptions options;
        options.program = (folder.path() / "PRIMOLA.EXE").string();
        options.cwd = folder.path().string();
        options.env = {{"TERM", term},
                       {"PRIMOLA_PRINTER", (folder.path() / "STAMPA.TXT").string()}};
        options.rows = rows;
        options.cols = cols;
        options.reports_size = reports_size;
        return std::make_unique<PtyTerminal>(options);
    }

    static void leave(PtyTerminal& t) {
        t.send("\x1b");
        EXPECT_EQ(t.wait_exit(5s), 0) << t.dump();
        EXPECT_TRUE(t.cooked());
    }

    SuiteFolder folder{PRIMOLA_SUITE_DIR, {"PRIMOLA.EXE"}};
};

// vt100's capabilities carry padding ($<5> after the cursor position): the page is drawn with
// the codes alone. The terminal cannot hide its cursor.
TEST_F(TerminalDescription, PaddingInTheCapabilitiesIsLeftOut) {
    auto t = start("vt100");
    ASSERT_TRUE(t->wait_until(menu_page_drawn)) << t->dump();
    EXPECT_EQ(t->raw_output().find("$<"), std::string::npos);
    leave(*t);
}

// A window of 40 columns: the too-small message's second line, "colonne e 20 righe, ne servono
// almeno 80", is 40 glyphs wide where the last cell keeps the cursor (xenl) and is broken
// earlier where a glyph there moves the cursor on (am alone).
struct LastCell {
    const char* term;
    bool keeps_the_cursor;
};

std::string term_name(const ::testing::TestParamInfo<LastCell>& info) {
    std::string name = info.param.term;
    std::erase(name, '-');
    return name;
}

class LastCellOfTheWindow : public TerminalDescription,
                            public ::testing::WithParamInterface<LastCell> {};

TEST_P(LastCellOfTheWindow,
       TooSmallMessageReachesTheLastColumnOnlyWhereTheTerminalKeepsTheCursorThere) {
    auto t = start(GetParam().term, 20, 40);
    ASSERT_TRUE(t->wait_for_text(1, "troppo piccolo")) << t->dump();
    t->settle();
    bool last_column_written = false;
    for (int row = 1; row <= 20; ++row)
        last_column_written = last_column_written || t->text_at(row, 40, 1) != " ";
    EXPECT_EQ(last_column_written, GetParam().keeps_the_cursor) << t->dump();
    EXPECT_EQ(t->row_text(2, true), GetParam().keeps_the_cursor
                                        ? "colonne e 20 righe, ne servono almeno 80"
                                        : "colonne e 20 righe, ne servono almeno")
        << t->dump();
    t->resize(25, 80);
    ASSERT_TRUE(t->wait_until(menu_page_drawn)) << t->dump();
    leave(*t);
}

INSTANTIATE_TEST_SUITE_P(Each, LastCellOfTheWindow,
                         ::testing::Values(LastCell{"xterm-256color", true},
                                           LastCell{"vt100", true}, LastCell{"cons25", false}),
                         term_name);

// No size from the window and none in LINES and COLUMNS: the description's, 80 x 25 on cons25.
TEST_F(TerminalDescription, AWindowThatReportsNoSizeTakesTheDescriptions) {
    auto t = start("cons25", 25, 80, false);
    ASSERT_TRUE(t->wait_until(menu_page_drawn)) << t->dump();
    EXPECT_EQ(t->screen_text().find("troppo piccolo"), std::string::npos) << t->dump();
    leave(*t);
}

}  // namespace
}  // namespace primola::e2e
