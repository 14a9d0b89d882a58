// The real VELT.EXE, started from the menu in a pseudo-terminal and read back through libvterm.
#include <gtest/gtest.h>

#include "tests/e2e/pty_terminal.h"
#include "tests/e2e/suite_folder.h"
#include "tests/support/printed_report.h"

namespace primola::e2e {
namespace {

using primola::testing::printed_report;

class VeltInTerminal : public ::testing::Test {
  protected:
    // The menu, then Enter on its entry 2, with the printer at `printer`.
    std::unique_ptr<PtyTerminal> start_velt(const std::string& printer) {
        auto t = folder.start_menu(printer);
        t->send("\r");
        EXPECT_TRUE(t->wait_until(name_field_waits)) << t->dump();
        return t;
    }

    static bool name_field_waits(const PtyTerminal& t) {
        return t.text_at(6, 28, 22) == " IL CALCOLO DEL B.M.I." && t.cursor().visible &&
               t.cursor().row == 10 && t.cursor().col == 18 && t.text_at(10, 18, 1) == "▬";
    }

    // Row 23 is the last row the page changes before the final wait.
    static bool results_shown(const PtyTerminal& t) {
        return t.text_at(21, 1, 80).find("rapporto vita/fianchi") != std::string::npos &&
               t.text_at(23, 4, 23) == " <──┘ = Un altro B.M.I.";
    }

    SuiteFolder folder{"PRIMOLA.EXE", "VELT.EXE"};
};

std::string report_for_mario() {
    return printed_report(
        {" B.M.I.  DI: Mario Rossi", "", " L'altezza è:  cm.    180", " Il peso è:    Kg.  75.00",
         " Il sesso è:            m", " La vita è:    cm.     90", " I fianchi:    cm.    100",
         " Il polso è:   cm.     17", " Il rapporto vita/fianchi è   0.90",
         " Il valore del B.M.I. è  23.15", " La corporatura è NORMALE",
         " B.M.I. O.K * Saggia amministrazione delle calorie!",
         " Il peso consigliato è: Min. Kg.  74.53", " Il peso consigliato è: Max. Kg.  77.73",
         " Il rapporto vita/fianchi è nella norma."});
}

TEST_F(VeltInTerminal, APersonTypedInShowsTheResultsPrintsAndGoesBackToTheMenu) {
    auto t = start_velt((folder.path() / "STAMPA.TXT").string());
    EXPECT_EQ(t->row_text(2, true),
              " ║               ARMENTIS * Studio Consulenza Nutrizionale                    ║");
    EXPECT_EQ(t->cell(10, 18).fg, kLightGrey);
    EXPECT_EQ(t->cell(10, 18).bg, kBlack);
    EXPECT_EQ(t->cell(23, 5).fg, kLightCyan);
    t->send("Mario Rossi\r180\r75\rm\r90\r100\r17\r");
    ASSERT_TRUE(t->wait_until(results_shown)) << t->dump();
    EXPECT_EQ(t->text_at(10, 18, 11), "Mario Rossi");
    EXPECT_EQ(t->text_at(12, 40, 3), "180");
    EXPECT_EQ(t->text_at(12, 55, 6), " 75.00");
    EXPECT_EQ(t->text_at(14, 4, 25), " La corporatura è NORMALE");
    EXPECT_EQ(t->text_at(15, 4, 34), " Il rapporto vita/fianchi è   0.90");
    EXPECT_EQ(t->text_at(16, 4, 30), " Il valore del B.M.I. è  23.15");
    EXPECT_EQ(t->text_at(17, 4, 39), " Il peso consigliato è: Min. Kg.  74.53");
    EXPECT_EQ(t->text_at(18, 4, 39), " Il peso consigliato è: Max. Kg.  77.73");
    EXPECT_EQ(t->text_at(20, 4, 51), " B.M.I. O.K * Saggia amministrazione delle calorie!");
    EXPECT_EQ(t->text_at(21, 4, 40), " Il rapporto vita/fianchi è nella norma.");
    EXPECT_EQ(t->text_at(23, 4, 68),
              " <──┘ = Un altro B.M.I.  *  S = Stampa            ESC = Torna a MENU");
    EXPECT_EQ(t->cell(16, 10).fg, kYellow);
    EXPECT_EQ(t->cell(16, 10).bg, kBlue);
    EXPECT_EQ(t->cell(12, 40).fg, kBrightWhite);
    EXPECT_EQ(t->cell(12, 40).bg, kBlack);
    EXPECT_FALSE(t->cursor().visible);

    t->send("S");
    ASSERT_TRUE(t->wait_for_text(19, "OK Ho stampato.")) << t->dump();
    ASSERT_TRUE(t->settle());
    EXPECT_EQ(folder.read("STAMPA.TXT"), report_for_mario());

    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(SuiteFolder::menu_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    EXPECT_TRUE(t->cooked());
}

TEST_F(VeltInTerminal, AnAlarmBlinks) {
    auto t = start_velt((folder.path() / "STAMPA.TXT").string());
    t->send("Pesante\r170\r120\rm\r100\r100\r17\r");
    ASSERT_TRUE(t->wait_for_text(20, "Allarme rosso!")) << t->dump();
    EXPECT_TRUE(t->cell(20, 6).blink);
    EXPECT_FALSE(t->cell(16, 6).blink);
}

TEST_F(VeltInTerminal, AMissingPrinterEndsWithDeviceUnavailableAndStatus255) {
    auto t = start_velt((folder.path() / "nessuna" / "lp0").string());
    t->send("Mario Rossi\r180\r75\rm\r90\r100\r17\r");
    ASSERT_TRUE(t->wait_until(results_shown)) << t->dump();
    t->send("s");
    ASSERT_TRUE(t->wait_until(SuiteFolder::key_prompt_shown)) << t->dump();
    EXPECT_NE(t->screen_text().find("Device unavailable in module VELT     at address 0003:0010"),
              std::string::npos)
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 255);
    EXPECT_TRUE(t->cooked());
}

TEST_F(VeltInTerminal, APrintCommandGetsTheSameBytes) {
    auto t = start_velt("|cat > '" + (folder.path() / "COMANDO.TXT").string() + "'");
    t->send("Mario Rossi\r180\r75\rm\r90\r100\r17\r");
    ASSERT_TRUE(t->wait_until(results_shown)) << t->dump();
    t->send("S");
    ASSERT_TRUE(t->wait_for_text(19, "OK Ho stampato.")) << t->dump();
    t->send("\x1b");  // the hand-over closes the channel: the command has all the bytes
    ASSERT_TRUE(t->wait_until(SuiteFolder::menu_drawn)) << t->dump();
    EXPECT_EQ(folder.read("COMANDO.TXT"), report_for_mario());
}

TEST_F(VeltInTerminal, APrintCommandThatFailsIsReportedAndItsMessagesReadAfterwards) {
    auto t = start_velt("|echo 'lp: nessuna destinazione predefinita' >&2; exit 1");
    t->send("Mario Rossi\r180\r75\rm\r90\r100\r17\r");
    ASSERT_TRUE(t->wait_until(results_shown)) << t->dump();
    const auto prompted = SuiteFolder::key_prompt_shown;
    // The command may be gone while the report is sent, or only found failed when the
    // hand-over closes the channel.
    t->send("S");
    ASSERT_TRUE(t->wait_until([&](const PtyTerminal& s) {
        return prompted(s) || s.text_at(19, 5, 15) == "OK Ho stampato.";
    })) << t->dump();
    if (!prompted(*t)) {
        t->send("\x1b");
        ASSERT_TRUE(t->wait_until(prompted)) << t->dump();
    }
    EXPECT_EQ(t->screen_text().find("nessuna destinazione"), std::string::npos)
        << "the command's words stay off the suite's screen\n"
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 255);
    EXPECT_TRUE(t->cooked());
    // The report and the command's words on lines of their own on the user's screen.
    const std::string after = "\n" + t->screen_text() + "\n";
    EXPECT_NE(after.find("\nDevice I/O error in module VELT     at address 0003:00"),
              std::string::npos)
        << t->dump();
    EXPECT_NE(after.find("\nlp: nessuna destinazione predefinita\n"), std::string::npos)
        << t->dump();
}

TEST_F(VeltInTerminal, CtrlPEchoesTheScreenToThePrinter) {
    auto t = start_velt((folder.path() / "ECO.TXT").string());
    t->send("\x10");
    t->send("Eco\r");
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return s.cursor().row == 12; }))
        << t->dump();
    t->send("\x10");
    ASSERT_TRUE(t->settle());
    const std::string echoed = folder.read("ECO.TXT");
    EXPECT_NE(echoed.find("Eco"), std::string::npos) << echoed;
    EXPECT_NE(echoed.find("VALORI PERSONALI:"), std::string::npos) << echoed;
}

}  // namespace
}  // namespace primola::e2e
