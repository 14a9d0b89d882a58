// SPDX-License-Identifier: GPL-3.0-or-later
// The real QUIRNO.EXE with the studio's notes files, reached through the menu's entry 1 in a
// pseudo-terminal and read back through libvterm.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "tests/e2e/notes_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

// These tests drive the notes viewer as a user would, from the menu through its pages, its print
// command and back. start_notes returns a terminal on which Enter has just been sent, so a test
// must first wait for a page or an error prompt. After that each key is followed by a wait for the
// screen it should bring, since a later key relies on that state. The two tests of missing files
// bring a folder of their own that lacks one file and follow the failure to the exit status.
class QuirnoInTerminal : public ::testing::Test {
  protected:
    // The menu, Up to its entry 1 and Enter; the viewer's first page waiting for a command.
    std::unique_ptr<PtyTerminal> start_notes(const SuiteFolder& in, const std::string& printer) {
        auto t = in.start_menu(printer);
        t->press(Key::Up);
        // Enter acts on the highlighted entry, so the highlight must have moved before it is sent.
        // This is EXPECT because ASSERT cannot be used in a function that returns a value; after a
        // failure the caller's own wait fails as well.
        EXPECT_TRUE(t->wait_until([](const PtyTerminal& s) {
            return s.text_at(13, 25, 17) == "-> NOTE SUL B M I";
        })) << t->dump();
        t->send("\r");
        return t;
    }

    PtyTerminal::Predicate page_waits(int page) const { return notes_page_waits(notes, page); }

    ShippedNotes notes;
    // The suite's programs run inside this folder's files: QUIRNO holds the notes shown as pages,
    // TESTO01.prg the text that is printed.
    SuiteFolder folder{PRIMOLA_SUITE_DIR, {"PRIMOLA.EXE", "QUIRNO.EXE", "QUIRNO", "TESTO01.prg"}};
};

TEST_F(QuirnoInTerminal, ReadsThePagesInTurnByNumberAndTheIndex) {
    auto t = start_notes(folder, (folder.path() / "STAMPA.TXT").string());
    ASSERT_TRUE(t->wait_until(page_waits(1))) << t->dump();
    EXPECT_EQ(t->text_at(1, 2, 3), "╔══");
    EXPECT_EQ(t->text_at(21, 2, 3), "╟──");
    EXPECT_EQ(t->text_at(24, 77, 3), "══╝");
    EXPECT_EQ(t->text_at(22, 4, 75),
              " SCELTE: <──┘ = Pag. avanti  * I  e <──┘ = Indice *   S  e <──┘ = Stampa   ");
    EXPECT_EQ(t->text_at(23, 12, 21), " N° e <──┘ = N° Pag. ");
    EXPECT_EQ(t->cell(1, 2).fg, kPaletteYellow);
    EXPECT_EQ(t->cell(2, 8).fg, kPaletteBrightWhite);
    EXPECT_EQ(t->cell(2, 8).bg, kPaletteBlue);
    EXPECT_EQ(t->cell(22, 5).fg, kPaletteLightCyan);
    EXPECT_EQ(t->cell(12, 1).bg, kPaletteBlue);

    // Enter alone turns one page forward, here from 2 up to the last page, 13.
    for (int page = 2; page <= 13; ++page) {
        t->send("\r");
        ASSERT_TRUE(t->wait_until(page_waits(page))) << "page " << page << "\n" << t->dump();
    }
    // Past page 13 the viewer starts again at page 1.
    t->send("\r");
    ASSERT_TRUE(t->wait_until(page_waits(1))) << t->dump();
    t->send("7\r");
    ASSERT_TRUE(t->wait_until(page_waits(7))) << t->dump();
    // Enter goes on from the page jumped to, so 7 leads to 8.
    t->send("\r");
    ASSERT_TRUE(t->wait_until(page_waits(8))) << t->dump();
    // The index is page 13, the same last page that the loop above reached.
    t->send("I\r");
    ASSERT_TRUE(t->wait_until(page_waits(13))) << t->dump();

    // Two values where one is asked for are refused, and the question is put again.
    t->send("1,2\r");
    // Two line advances from row 24 scroll the page: the message, then the prompt again below.
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
        return s.text_at(23, 1, 15) == "Redo from start" &&
               s.text_at(24, 1, 26) == kNotesMenuPrompt && s.cursor().row == 24 &&
               s.cursor().col == 27;
    })) << t->dump();
    // The rejected answer was typed on row 23, and the two scrolled lines carried it up to row 21.
    EXPECT_EQ(t->text_at(21, 77, 3), "1,2");
    // Blanks around the number do not matter, and the repeated prompt takes an answer like the
    // first one.
    t->send(" 4 \r");
    ASSERT_TRUE(t->wait_until(page_waits(4))) << t->dump();

    // The command works in lower case here and as a capital M in the printing test.
    t->send("m\r");
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    // The terminal must be back in cooked mode, or the user's shell would be left with raw input.
    EXPECT_TRUE(t->cooked());
}

TEST_F(QuirnoInTerminal, PrintsTheNotesOn66LineSheetsAndGoesBackToThePage) {
    auto t = start_notes(folder, (folder.path() / "STAMPA.TXT").string());
    ASSERT_TRUE(t->wait_until(page_waits(1))) << t->dump();
    // Printing starts from page 3 rather than 1, so that the test can tell whether the viewer kept
    // its place.
    t->send("3\r");
    ASSERT_TRUE(t->wait_until(page_waits(3))) << t->dump();
    t->send("S\r");
    ASSERT_TRUE(t->wait_for_text(23, "Digitare lunghezza foglio (66 o 72)")) << t->dump();
    EXPECT_EQ(t->text_at(14, 31, 19), "    I L  B M I     ");
    EXPECT_EQ(t->cursor().col, 48);
    t->send("66\r");
    ASSERT_TRUE(t->wait_for_text(14, "HO FINITO, GRAZIE")) << t->dump();
    t->send("\r");
    // Enter leads to page 4, which shows that printing left the viewer on page 3 and did not send
    // it back to the start.
    ASSERT_TRUE(t->wait_until(page_waits(4))) << t->dump();

    const std::vector<std::string> lines = shipped_print_lines();
    const std::string expected = expected_sheets(lines);
    // A text of more than 60 lines keeps the comparison below from passing on an empty or tiny
    // file.
    ASSERT_GT(lines.size(), 60u);
    // The expected output must itself consist of full sheets: its line ends come to a multiple of
    // 66, such as 132 for two sheets.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n') % 66, 0);
    t->send("M\r");
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    // The file is compared only after the menu is back, when the viewer has finished with it.
    EXPECT_EQ(folder.read("STAMPA.TXT"), expected);
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
}

TEST_F(QuirnoInTerminal, AMissingNotesFileEndsWithFileNotFoundAndStatus255) {
    // Declared before the terminal, so it is destroyed after it and the program never outlives its
    // folder.
    const SuiteFolder without_notes{PRIMOLA_SUITE_DIR, {"PRIMOLA.EXE", "QUIRNO.EXE"}};
    auto t = start_notes(without_notes, (without_notes.path() / "STAMPA.TXT").string());
    ASSERT_TRUE(t->wait_until(key_prompt_shown)) << t->dump();
    EXPECT_EQ(t->row_text(2, true), "File not found in module QUIRNO   at address 0005:0010")
        << t->dump();
    // The program waits for a key after the error, so the prompt has to be answered before the
    // exit can be awaited.
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 255);
    EXPECT_TRUE(t->cooked());
    // The lines after the end name the file that is missing by its whole path.
    const std::string named =
        (std::filesystem::canonical(without_notes.path()) / "QUIRNO").string() +
        ": file o cartella inesistente";
    // The expected path is canonical, so a symbolic link in the temporary path does not make the
    // comparison fail.
    EXPECT_NE(t->screen_text().find(named), std::string::npos) << t->dump();
}

TEST_F(QuirnoInTerminal, AMissingPrintTextIsNamedAfterTheEnd) {
    // Only the print text is left out: the pages still come up, and the error appears once the
    // sheet length has been answered.
    const SuiteFolder without_print_text{PRIMOLA_SUITE_DIR,
                                         {"PRIMOLA.EXE", "QUIRNO.EXE", "QUIRNO"}};
    auto t = start_notes(without_print_text, (without_print_text.path() / "STAMPA.TXT").string());
    ASSERT_TRUE(t->wait_until(page_waits(1))) << t->dump();
    t->send("S\r");
    ASSERT_TRUE(t->wait_for_text(23, "Digitare lunghezza foglio (66 o 72)")) << t->dump();
    t->send("66\r");
    ASSERT_TRUE(t->wait_until(key_prompt_shown)) << t->dump();
    EXPECT_NE(t->screen_text().find("File not found in module QUIRNO"), std::string::npos)
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 255);
    const std::string named =
        (std::filesystem::canonical(without_print_text.path()) / "TESTO01.prg").string() +
        ": file o cartella inesistente";
    // The file named must be the print text, since the notes file is present in this folder.
    EXPECT_NE(t->screen_text().find(named), std::string::npos) << t->dump();
}

}  // namespace
}  // namespace primola::e2e
