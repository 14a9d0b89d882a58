// SPDX-License-Identifier: GPL-3.0-or-later
// The real VELT.EXE, started from the menu in a pseudo-terminal and read back through libvterm.
#include <gtest/gtest.h>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"
#include "tests/support/echo_steps.h"
#include "tests/support/expect_texts.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

// Drives the calculator with keystrokes and checks what reaches the screen, the printer and the
// exit status. The tests begin with start_velt, which goes through the menu and hands back a
// terminal waiting at the name field. From there they alternate sending keys with waiting for a
// known screen, because the program draws in its own time and a check made too early would read
// the previous page. The terminal is local to the test, so it is destroyed before the fixture's
// folder in which the program runs.
class VeltInTerminal : public ::testing::Test {
  protected:
    // The menu, then Enter on its entry 2, with the printer at `printer`.
    std::unique_ptr<PtyTerminal> start_velt(const std::string& printer) {
        auto t = folder.start_menu(printer);
        t->send("\r");
        // EXPECT, since ASSERT returns without a value and cannot be used in a function returning
        // the terminal; on failure the caller still goes on with it.
        EXPECT_TRUE(t->wait_until(bmi_name_field_waits)) << t->dump();
        return t;
    }

    SuiteFolder folder{PRIMOLA_SUITE_DIR, {"PRIMOLA.EXE", "VELT.EXE"}};
};

TEST_F(VeltInTerminal, APersonTypedInShowsTheResultsPrintsAndGoesBackToTheMenu) {
    auto t = start_velt((folder.path() / "STAMPA.TXT").string());
    EXPECT_EQ(t->row_text(2, true), kLetterheadRow);
    EXPECT_EQ(t->cell(10, 18).fg, kPaletteLightGrey);
    EXPECT_EQ(t->cell(10, 18).bg, kPaletteBlack);
    EXPECT_EQ(t->cell(23, 5).fg, kPaletteLightCyan);
    t->send(kMarioTyped);
    ASSERT_TRUE(t->wait_until(bmi_results_shown)) << t->dump();
    expect_texts(*t, kMarioResults);
    EXPECT_EQ(t->cell(16, 10).fg, kPaletteYellow);
    EXPECT_EQ(t->cell(16, 10).bg, kPaletteBlue);
    EXPECT_EQ(t->cell(12, 40).fg, kPaletteBrightWhite);
    EXPECT_EQ(t->cell(12, 40).bg, kPaletteBlack);
    EXPECT_FALSE(t->cursor().visible);

    t->send("S");
    ASSERT_TRUE(t->wait_for_text(19, "OK Ho stampato.")) << t->dump();
    ASSERT_TRUE(t->settle());
    EXPECT_EQ(folder.read("STAMPA.TXT"), bmi_report_for_mario());

    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    EXPECT_TRUE(t->cooked());
}

// A name typed on a UTF-8 terminal: every character without a CP437 code, a letter or a dash, is
// a question mark on the page and on paper, and the name is cut at the field's 40 characters.
TEST_F(VeltInTerminal, ANameShowsACharacterOutsideTheCodePageAsAQuestionMarkAndIsCutAtForty) {
    auto t = start_velt((folder.path() / "STAMPA.TXT").string());
    t->send(
        "\u00d1and\u00fa \u0141\u00f3d\u017a \u00d8rsted \u2013 Nicol\u00f2 Brambilla "
        "Szcz\u0119sny\r");
    t->send("180\r75\rm\r90\r100\r17\r");
    ASSERT_TRUE(t->wait_until(bmi_results_shown)) << t->dump();
    EXPECT_EQ(t->text_at(10, 18, 41),
              "\u00d1and\u00fa ?\u00f3d? ?rsted ? Nicol\u00f2 Brambilla Szc ")
        << t->dump();
    t->send("S");
    ASSERT_TRUE(t->wait_for_text(19, "OK Ho stampato.")) << t->dump();
    ASSERT_TRUE(t->settle());
    EXPECT_NE(folder.read("STAMPA.TXT")
                  .find("\xA5"
                        "and\xA3 ?\xA2"
                        "d? ?rsted ? Nicol\x95 Brambilla Szc\r\n"),
              std::string::npos)
        << folder.read("STAMPA.TXT");
}

TEST_F(VeltInTerminal, AnAlarmBlinks) {
    auto t = start_velt((folder.path() / "STAMPA.TXT").string());
    // Seven answers sent in one go, each closed by its own Enter.
    t->send("Pesante\r170\r120\rm\r100\r100\r17\r");
    ASSERT_TRUE(t->wait_for_text(20, "Allarme rosso!")) << t->dump();
    EXPECT_TRUE(t->cell(20, 6).blink);
    // Same column, another row: blinking set for the whole screen would fail here.
    EXPECT_FALSE(t->cell(16, 6).blink);
}

TEST_F(VeltInTerminal, AMissingPrinterEndsWithDeviceUnavailableAndStatus255) {
    // The test does not create the folder "nessuna", so the printer cannot simply be made as a new
    // file.
    auto t = start_velt((folder.path() / "nessuna" / "lp0").string());
    t->send(kMarioTyped);
    ASSERT_TRUE(t->wait_until(bmi_results_shown)) << t->dump();
    t->send("s");
    ASSERT_TRUE(t->wait_until(key_prompt_shown)) << t->dump();
    EXPECT_NE(t->screen_text().find("Device unavailable in module VELT     at address 0003:0010"),
              std::string::npos)
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 255);
    EXPECT_TRUE(t->cooked());
    // The printer the operator named is the one to check, so no advice on setting one up.
    EXPECT_NE(t->screen_text().find("lp0: file o cartella inesistente"), std::string::npos)
        << t->dump();
    EXPECT_EQ(t->screen_text().find("Nessuna stampante"), std::string::npos) << t->dump();
}

TEST_F(VeltInTerminal, APrintCommandGetsTheSameBytes) {
    // The leading bar makes the rest a shell command; the quotes keep a path with spaces in one
    // word.
    auto t = start_velt("|cat > '" + (folder.path() / "COMANDO.TXT").string() + "'");
    t->send(kMarioTyped);
    ASSERT_TRUE(t->wait_until(bmi_results_shown)) << t->dump();
    t->send("S");
    ASSERT_TRUE(t->wait_for_text(19, "OK Ho stampato.")) << t->dump();
    // The command has had the whole report by the confirmation.
    EXPECT_EQ(folder.read("COMANDO.TXT"), bmi_report_for_mario());
    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    // Read again because leaving the calculator must neither add to the report nor rewrite it.
    EXPECT_EQ(folder.read("COMANDO.TXT"), bmi_report_for_mario());
}

TEST_F(VeltInTerminal, APrintCommandThatFailsIsReportedAndItsMessagesReadAfterwards) {
    auto t = start_velt("|echo 'lp: nessuna destinazione predefinita' >&2; exit 1");
    t->send(kMarioTyped);
    ASSERT_TRUE(t->wait_until(bmi_results_shown)) << t->dump();
    // The command runs for the report at S, and its failure is the report's.
    t->send("S");
    ASSERT_TRUE(t->wait_until(key_prompt_shown)) << t->dump();
    // Searches everything the program sent, so a confirmation drawn and then overwritten is caught
    // too.
    EXPECT_EQ(t->raw_output().find("OK Ho stampato."), std::string::npos) << t->dump();
    EXPECT_EQ(t->screen_text().find("nessuna destinazione"), std::string::npos)
        << "the command's words stay off the suite's screen\n"
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 255);
    EXPECT_TRUE(t->cooked());
    // The report and the command's words on lines of their own on the user's screen.
    const std::string after = "\n" + t->screen_text() + "\n";
    // The line break in front ties the match to the start of a row, and the newlines added around
    // the text let the first and last rows match too. The address stops at 0003:00, leaving its
    // last two digits open.
    EXPECT_NE(after.find("\nDevice I/O error in module VELT     at address 0003:00"),
              std::string::npos)
        << t->dump();
    EXPECT_NE(after.find("\nlp: nessuna destinazione predefinita\n"), std::string::npos)
        << t->dump();
}

TEST_F(VeltInTerminal, CtrlPEchoesTheScreenToThePrinter) {
    auto t = start_velt((folder.path() / "ECO.TXT").string());
    ASSERT_NO_FATAL_FAILURE(test_support::echo_the_name_entry(*t));
    t->send("\x10");
    ASSERT_TRUE(t->settle());
    const std::string echoed = folder.read("ECO.TXT");
    EXPECT_NE(echoed.find("Eco"), std::string::npos) << echoed;
    EXPECT_NE(echoed.find("VALORI PERSONALI:"), std::string::npos) << echoed;
}

}  // namespace
}  // namespace primola::e2e
