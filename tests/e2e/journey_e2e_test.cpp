// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's day, end to end: the real programs in a pseudo-terminal, reached from the menu
// one after the other, every screen on the way, and the printer file as each program leaves it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"
#include "tests/e2e/notes_pages.h"
#include "tests/support/expect_texts.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

const std::string kFrameTop = [] {
    std::string bar;
    for (int i = 0; i < 76; ++i)
        bar += "═";
    return " ╔" + bar + "╗ ";
}();

class OperatorsDay : public ::testing::Test {
  protected:
    // PRIMOLA.EXE started by the operator, the printer a file in the folder.
    void start_the_suite() {
        t = folder.start_menu((folder.path() / "STAMPA.TXT").string());
        ASSERT_NO_FATAL_FAILURE(expect_menu_page());
    }

    // Entry 1: page 1, Enter twice, a page by number, Enter, and the index.
    void read_the_notes() {
        t->press(Key::Up);
        ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
            return s.text_at(13, 25, 17) == "-> NOTE SUL B M I" &&
                   s.cell(13, 25).bg == kPaletteBlack;
        })) << t->dump();
        t->send("\r");
        ASSERT_TRUE(t->wait_until(page_waits(1))) << t->dump();
        EXPECT_EQ(t->text_at(22, 4, 75),
                  " SCELTE: <──┘ = Pag. avanti  * I  e <──┘ = Indice *   S  e <──┘ = Stampa   ");
        EXPECT_EQ(t->cell(2, 8).fg, kPaletteBrightWhite);
        EXPECT_EQ(t->cell(2, 8).bg, kPaletteBlue);
        for (int page : {2, 3}) {
            t->send("\r");
            ASSERT_TRUE(t->wait_until(page_waits(page))) << "page " << page << "\n" << t->dump();
        }
        t->send("9\r");
        ASSERT_TRUE(t->wait_until(page_waits(9))) << t->dump();
        t->send("\r");
        ASSERT_TRUE(t->wait_until(page_waits(10))) << t->dump();
        t->send("I\r");
        ASSERT_TRUE(t->wait_until(page_waits(13))) << t->dump();
    }

    // S, the question, 66: the wait messages, the closing message, then the page after the last.
    void print_the_notes() {
        t->send("S\r");
        ASSERT_TRUE(t->wait_for_text(23, "Digitare lunghezza foglio (66 o 72)")) << t->dump();
        EXPECT_EQ(t->text_at(14, 31, 19), "    I L  B M I     ");
        EXPECT_EQ(t->cursor().col, 48);

        const std::size_t answered_at = t->bytes_received();
        t->send("66\r");
        ASSERT_TRUE(t->wait_for_text(14, "HO FINITO, GRAZIE")) << t->dump();
        EXPECT_EQ(t->text_at(14, 26, 29), "      HO FINITO, GRAZIE      ");
        EXPECT_EQ(t->cell(14, 32).fg, kPaletteYellow);
        // The wait messages are covered once the sheets have gone out, so they are looked for
        // in what the viewer sent between the answer and the closing message.
        const std::string sent = t->raw_output().substr(answered_at);
        const std::size_t finished = sent.find("HO FINITO, GRAZIE");
        EXPECT_LT(sent.find("ATTENDERE, PREGO!"), finished);
        EXPECT_LT(sent.find("MI SBRIGO IN DUE O TRE MINUTI."), finished);

        // After the index the first page comes round again.
        t->send("\r");
        ASSERT_TRUE(t->wait_until(page_waits(1))) << t->dump();
    }

    // M and Enter: the menu afresh; the viewer's hand-over has closed the printer channel.
    void leave_the_notes() {
        t->send("M\r");
        ASSERT_NO_FATAL_FAILURE(expect_menu_page());
        printed += expected_sheets(shipped_print_lines());
        EXPECT_EQ(folder.read("STAMPA.TXT"), printed) << "the notes on 66-line sheets";
    }

    // Entry 2, highlighted at every start: Mario Rossi typed in, his results, S prints.
    void work_out_a_bmi() {
        t->send("\r");
        ASSERT_TRUE(t->wait_until(bmi_name_field_waits)) << t->dump();
        EXPECT_EQ(t->row_text(2, true), kLetterheadRow);
        t->send(kMarioTyped);
        ASSERT_TRUE(t->wait_until(bmi_results_shown)) << t->dump();
        expect_texts(*t, kMarioResults);
        EXPECT_FALSE(t->cursor().visible);
        t->send("S");
        ASSERT_TRUE(t->wait_for_text(19, "OK Ho stampato.")) << t->dump();
        EXPECT_EQ(t->text_at(19, 4, 16), " OK Ho stampato.");
    }

    void leave_the_bmi() {
        t->send("\x1b");
        ASSERT_NO_FATAL_FAILURE(expect_menu_page());
        printed += bmi_report_for_mario();
        EXPECT_EQ(folder.read("STAMPA.TXT"), printed) << "the notes, then the BMI report";
    }

    // Entry 3: Anna Bianchi typed in, her results, S prints.
    void work_out_the_calories() {
        t->press(Key::Down);
        ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
            return s.text_at(17, 25, 26) == "-> LE CALORIE DI UN GIORNO";
        })) << t->dump();
        t->send("\r");
        ASSERT_TRUE(t->wait_until(calorie_name_field_waits)) << t->dump();
        EXPECT_EQ(t->row_text(2, true), kLetterheadRow);
        t->send(kAnna.typed());
        ASSERT_TRUE(t->wait_until(calorie_results_shown(kAnna))) << t->dump();
        expect_texts(*t, kAnna.result_rows());
        EXPECT_FALSE(t->cursor().visible);
        t->send("S");
        ASSERT_TRUE(t->wait_for_text(20, "OK Ho stampato.")) << t->dump();
        EXPECT_EQ(t->text_at(20, 4, 16), " OK Ho stampato.");
    }

    void leave_the_calories() {
        t->send("\x1b");
        ASSERT_NO_FATAL_FAILURE(expect_menu_page());
        printed += calorie_report_for_anna();
        EXPECT_EQ(folder.read("STAMPA.TXT"), printed)
            << "the notes, the BMI report, then the calorie report";
    }

    // ESC on the menu: status 0, the terminal back as the shell had it.
    void end_the_day() {
        t->send("\x1b");
        EXPECT_EQ(t->wait_exit(5s), 0);
        EXPECT_TRUE(t->cooked());
        // libvterm gives the cursor back the visibility it had when the last program entered
        // the alternate screen (hidden, after a hand-over), so the bytes are looked at instead.
        const std::string& sent = t->raw_output();
        const std::size_t shown = sent.rfind("\x1b[?25h");
        EXPECT_TRUE(shown != std::string::npos && shown > sent.rfind("\x1b[?25l"))
            << "the cursor is shown again";
        EXPECT_EQ(t->row_text(1, true), "") << "the user's own screen is back";
        EXPECT_EQ(folder.read("STAMPA.TXT"), printed) << "nothing more printed";
    }

    // The menu's page as every start draws it: the frame, entry 2 highlighted, the others plain.
    void expect_menu_page() {
        ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
        EXPECT_EQ(t->text_at(1, 1, 80), kFrameTop);
        EXPECT_EQ(t->row_text(2, true), kLetterheadRow);
        EXPECT_EQ(t->text_at(13, 25, 30), "   NOTE SUL B M I             ");
        EXPECT_EQ(t->text_at(15, 25, 30), "-> IL B M I                   ");
        EXPECT_EQ(t->text_at(17, 25, 30), "   LE CALORIE DI UN GIORNO    ");
        EXPECT_EQ(t->row_text(23, true), kMenuHelpRow);
        EXPECT_EQ(t->cell(15, 25).fg, kPaletteYellow);
        EXPECT_EQ(t->cell(15, 25).bg, kPaletteBlack);
        EXPECT_EQ(t->cell(13, 25).fg, kPaletteBlack);
        EXPECT_EQ(t->cell(13, 25).bg, kPaletteCyan);
        EXPECT_EQ(t->cell(12, 1).bg, kPaletteBlue) << "the menu clears the screen blue";
        EXPECT_FALSE(t->cursor().visible);
    }

    PtyTerminal::Predicate page_waits(int page) const { return notes_page_waits(notes, page); }

    SuiteFolder folder{
        PRIMOLA_SUITE_DIR,
        {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE", "QUIRNO", "TESTO01.prg"}};
    ShippedNotes notes;
    std::unique_ptr<PtyTerminal> t;
    // The printer file as it must read by now.
    std::string printed;
};

TEST_F(OperatorsDay, ReadsAndPrintsTheNotesPrintsABmiAndTheCaloriesThenEndsTheSuite) {
    ASSERT_NO_FATAL_FAILURE(start_the_suite());
    ASSERT_NO_FATAL_FAILURE(read_the_notes());
    ASSERT_NO_FATAL_FAILURE(print_the_notes());
    ASSERT_NO_FATAL_FAILURE(leave_the_notes());
    ASSERT_NO_FATAL_FAILURE(work_out_a_bmi());
    ASSERT_NO_FATAL_FAILURE(leave_the_bmi());
    ASSERT_NO_FATAL_FAILURE(work_out_the_calories());
    ASSERT_NO_FATAL_FAILURE(leave_the_calories());
    ASSERT_NO_FATAL_FAILURE(end_the_day());
}

}  // namespace
}  // namespace primola::e2e
