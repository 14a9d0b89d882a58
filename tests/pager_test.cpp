// SPDX-License-Identifier: GPL-3.0-or-later
// The notes pager on the in-memory terminal: its frame and page, the command line, and what
// each command does.
#include "notes/pager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/memory_backend.h"
#include "tests/support/notes_viewer.h"
#include "tests/support/readable_cases.h"

namespace primola::notes {
namespace {

using primola::harness::cp437;
using primola::test_support::kBlackOnBlue;
using primola::test_support::kBrightWhiteOnBlue;
using primola::test_support::kLightCyanOnBlue;
using primola::test_support::kYellowOnBlue;
using primola::test_support::test_page_line;

// A row of the viewer's frame: the sides in columns 2 and 79, texts placed at their columns.
std::string frame_row(const std::vector<std::pair<int, std::string>>& texts) {
    // One blank, a side, 76 blanks, the other side and one blank make 80 cells, so the sides sit
    // at string positions 1 and 78.
    std::string row = " \xBA" + std::string(76, ' ') + "\xBA ";
    // Columns count from 1 and string positions from 0, so column 8 is position 7. Each text
    // replaces as many bytes as it has, which keeps the row at 80 as long as the text ends by
    // column 80; line-drawing characters must therefore already be single CP437 bytes.
    for (const auto& [column, text] : texts)
        row.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    return row;
}

// Same 80 cells as a frame_row: the two ends fall in columns 2 and 79, with 76 fill characters
// between them.
std::string bar(char left, char fill, char right) {
    return std::string(" ") + left + std::string(76, fill) + right + " ";
}

const std::string kTop = bar('\xC9', '\xCD', '\xBB');
const std::string kSeparator = bar('\xC7', '\xC4', '\xB6');
const std::string kBottom = bar('\xC8', '\xCD', '\xBC');
// Placed in the order they are written: where two meet, the later one wins.
const std::string kRow22 = frame_row({{4, " SCELTE: "},
                                      {12, cp437(" <──┘ = Pag. avanti  ")},
                                      {57, cp437(" S  e <──┘ = Stampa   ")},
                                      {32, cp437(" * I  e <──┘ = Indice *")}});
// The second text is 26 cells long from column 51, so it ends in column 76 and leaves column 77 to
// the cursor and the typed command.
const std::string kRow23 =
    frame_row({{12, cp437(" N° e <──┘ = N° Pag. ")}, {51, cp437(" M  e <──┘ = Torna a MENU ")}});

class Pager : public primola::test_support::NotesViewer {
  protected:
    // The page the screen shows, by the text of its first line.
    static std::string page_shown(const Screen& screen) { return screen.row_text(2).substr(7, 17); }
    // Pads and cuts to the 17 characters that page_shown takes from columns 8 to 24. "pagina 1
    // riga 1" has 15, so it gets two blanks and matches the empty cells after the text.
    static std::string first_line_of(int page) {
        return (test_page_line(page, 1) + std::string(17, ' ')).substr(0, 17);
    }
};

TEST_F(Pager, FirstScreenIsPageOneWithTheCommandLine) {
    EXPECT_EQ(run(), "waiting");
    const Screen& screen = last_seen();
    EXPECT_EQ(screen.row_text(1), kTop);
    EXPECT_EQ(screen.row_text(2), frame_row({{8, "pagina 1 riga 1"}}));
    EXPECT_EQ(screen.row_text(3), kSeparator);
    for (int line = 3; line <= 19; ++line)
        EXPECT_EQ(screen.row_text(line + 1), frame_row({{8, test_page_line(1, line)}})) << line;
    EXPECT_EQ(screen.row_text(21), kSeparator);
    EXPECT_EQ(screen.row_text(22), kRow22);
    EXPECT_EQ(screen.row_text(23), kRow23);
    EXPECT_EQ(screen.row_text(24), kBottom);
    EXPECT_EQ(screen.row_text(25), std::string(80, ' '));

    EXPECT_EQ(screen.cell(1, 2).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(2, 8).attribute, kBrightWhiteOnBlue);
    // The text on row 2 ends in column 22, so this cell is a blank beyond it and keeps the frame's
    // colour, not the text's.
    EXPECT_EQ(screen.cell(2, 30).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(22, 4).attribute, kLightCyanOnBlue);
    EXPECT_EQ(screen.cell(23, 76).attribute, kLightCyanOnBlue);
    // The columns outside the frame have their own attribute; row 25 is not part of this check.
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(screen.cell(row, 1).attribute, kBlackOnBlue) << row;
        EXPECT_EQ(screen.cell(row, 80).attribute, kBlackOnBlue) << row;
    }
    // The cursor waits in the first cell after the text about the menu, which ends in column 76.
    EXPECT_EQ(screen.cursor_row(), 23);
    EXPECT_EQ(screen.cursor_column(), 77);
    EXPECT_TRUE(screen.cursor_visible());
}

TEST_F(Pager, EnterGoesThroughThePagesAndBackToTheFirst) {
    for (int i = 0; i < 13; ++i)
        enter("");
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(page_shown(backend.seen[0]), first_line_of(1));
    for (std::size_t pass = 0; pass < 13; ++pass) {
        // The first Enter (pass 0) brings page 2 and the twelfth (pass 11) page 13; the thirteenth
        // wraps round to page 1.
        const int page = pass < 12 ? static_cast<int>(pass) + 2 : 1;
        EXPECT_EQ(page_shown(seen_after(pass)), first_line_of(page)) << pass;
    }
}

// The two lists run in parallel: pages[i] belongs to commands[i], so pages must never be the
// longer one.
struct CommandCase {
    const char* name;
    std::vector<std::string> commands;
    std::vector<int> pages;  // the page on the screen after each command
};

// GoogleTest finds this overload through the namespace of CommandCase, so it has to stay beside
// the type.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << primola::test_support::quoted_list(c.commands) << " -> pages";
    for (std::size_t i = 0; i < c.pages.size(); ++i)
        *out << (i == 0 ? " " : ", ") << c.pages[i];
}

class PagerCommands : public Pager, public ::testing::WithParamInterface<CommandCase> {};

// All commands are queued before the single run, so each one acts on the page the previous one
// left: "5" shows page 5 and the Enter after it page 6.
TEST_P(PagerCommands, ShowThePagesTheyName) {
    for (const std::string& command : GetParam().commands)
        enter(command);
    EXPECT_EQ(run(), "waiting");
    const std::vector<int>& pages = GetParam().pages;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(page_shown(seen_after(i)), first_line_of(pages[i]))
            << "after " << GetParam().commands[i];
        EXPECT_EQ(seen_after(i).row_text(22), kRow22);
        // The command typed stays in view until the next one is typed over it.
        EXPECT_EQ(seen_after(i).row_text(23).substr(0, 76), kRow23.substr(0, 76));
    }
}

// An Enter at the end of a case shows which page the pager counts from: after "***" page 1 is up,
// and Enter leads to page 2. The names become part of the test names, so they must be unique and
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Commands, PagerCommands,
    ::testing::Values(CommandCase{"ANumberAndThenEnter", {"5", ""}, {5, 6}},
                      CommandCase{"TheIndexAndThenEnter", {"i", ""}, {13, 1}},
                      CommandCase{"IndexByNumberAndLetter", {"13", "I", "12"}, {13, 13, 12}},
                      CommandCase{
                          "NoCommandChangesNothing", {"0", "14", "01", "x", "S1"}, {1, 1, 1, 1, 1}},
                      CommandCase{"BlanksAroundACommand", {" 7  ", ""}, {7, 8}},
                      CommandCase{"QuotedNumber", {"\"3\"", ""}, {3, 4}},
                      CommandCase{"MarkerStartsAgainFromPageOne", {"9", "***", ""}, {9, 1, 2}}),
    [](const auto& test) { return test.param.name; });

TEST_F(Pager, LeavesForTheMenuOnMorM) {
    // Every spelling gets a run of its own, since the command ends the pager. Cell (2, 2) was a
    // side of the frame, so a blank row with attribute 0x07 shows that the screen was cleared
    // before the menu started.
    for (const char* command : {"M", "m", "\"M\""}) {
        enter(command);
        EXPECT_EQ(run(), "started PRIMOLA.EXE") << command;
        EXPECT_EQ(console.screen().row_text(2), std::string(80, ' '));
        EXPECT_EQ(console.screen().cell(2, 2).attribute, 0x07);
    }
}

TEST_F(Pager, CommaIsAnsweredWithRedoFromStart) {
    enter("1,2");
    enter("4");
    EXPECT_EQ(run(), "waiting");
    const Screen& redo = seen_after(0);
    // Two line advances from row 24 have scrolled the page up by two rows.
    EXPECT_EQ(redo.row_text(23), std::string("Redo from start") + std::string(65, ' '));
    // The last part of the prompt is written again from column 1, not at its old place in column
    // 51.
    EXPECT_EQ(redo.row_text(24).substr(0, 26), cp437(" M  e <──┘ = Torna a MENU "));
    // Position 76 is column 77, where the answer was typed; the scroll has carried it from row 23
    // to row 21.
    EXPECT_EQ(redo.row_text(21).substr(76, 3), "1,2");
    EXPECT_EQ(page_shown(seen_after(1)), first_line_of(4));
}

TEST_F(Pager, LinesFillThePageRowsFromColumnEight) {
    // From column 8, 71 characters end in column 78, just inside the frame, while 73 reach column
    // 80 and overwrite the right side. The empty second line belongs to row 3, where the separator
    // stands. The quotes around the lines are not shown.
    std::string text =
        "\"" + std::string(71, 'a') + "\"\r\n\"\"\r\n\"" + std::string(73, 'b') + "\"\r\n";
    write_file("QUIRNO", text + "***\r\n");
    EXPECT_EQ(run(), "waiting");
    const Screen& screen = last_seen();
    EXPECT_EQ(screen.row_text(2), " \xBA     " + std::string(71, 'a') + "\xBA ");
    EXPECT_EQ(screen.row_text(3), kSeparator);
    EXPECT_EQ(screen.row_text(4), " \xBA     " + std::string(73, 'b'));
    EXPECT_EQ(screen.row_text(5), frame_row({{8, "***"}}));
}

TEST_F(Pager, MissingScreenTextEndsBeforeAnyPage) {
    std::filesystem::remove(dir.path() / "QUIRNO");
    EXPECT_EQ(run(), "failed 53");
    EXPECT_EQ(failure_place, "0005:0010");
    // A blank first row with attribute 0x07 means that not even the frame was drawn before the
    // failure.
    EXPECT_EQ(console.screen().row_text(1), std::string(80, ' '));
    EXPECT_EQ(console.screen().cell(1, 1).attribute, 0x07);
}

}  // namespace
}  // namespace primola::notes
