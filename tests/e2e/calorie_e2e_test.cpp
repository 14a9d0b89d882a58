// SPDX-License-Identifier: GPL-3.0-or-later
// The real CALORIE.EXE, reached through the menu's entry 3 in a pseudo-terminal and read back
// through libvterm.
#include <gtest/gtest.h>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"
#include "tests/support/expect_texts.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

// Plays sessions from the menu to the exit status, waiting for each page before sending the next
// keys. start_calorie brings a test to the empty name field; one test then takes all these people
// through a single run, the other asks for a print that must fail. The expected figures follow
// from the weight: 58.5 x 24 = 1,404.00, and that times 1.5 and 1.6 gives 2,106.00 and 2,246.40. A
// weight of -50 goes through the same sums, to -1,200.00, -2,040.00 and -2,400.00. The order
// counts, because only the first person is printed and checked against Anna's report.
const CaloriePerson kPeople[] = {
    kAnna,
    {"Bruno Verdi", "58.5", "m", " 58.50", "  1,404.00", " Il lavoro è moderato", "  2,106.00",
     "  2,246.40"},
    {"Carla Neri", "-50", "P", "-50.00", " -1,200.00", " Il lavoro è pesante", " -2,040.00",
     " -2,400.00"},
};

class CalorieInTerminal : public ::testing::Test {
  protected:
    // The menu, Down to its entry 3 and Enter, with the printer at `printer`.
    std::unique_ptr<PtyTerminal> start_calorie(const std::string& printer) {
        auto t = folder.start_menu(printer);
        t->press(Key::Down);
        // Enter is sent only once the arrow is seen on row 17; sent earlier, it could not be told
        // which entry the screen showed as chosen.
        EXPECT_TRUE(t->wait_until([](const PtyTerminal& s) {
            return s.text_at(17, 25, 26) == "-> LE CALORIE DI UN GIORNO";
        })) << t->dump();
        t->send("\r");
        EXPECT_TRUE(t->wait_until(calorie_name_field_waits)) << t->dump();
        return t;
    }

    SuiteFolder folder{PRIMOLA_SUITE_DIR, {"PRIMOLA.EXE", "CALORIE.EXE"}};
};

TEST_F(CalorieInTerminal, EachKindOfWorkShowsItsRangeTheFirstIsPrintedAndEscGoesBackToTheMenu) {
    auto t = start_calorie((folder.path() / "STAMPA.TXT").string());
    EXPECT_EQ(t->text_at(10, 4, 20), "CONSUMO CALORICO DI:");
    EXPECT_EQ(t->cell(10, 26).fg, kPaletteLightGrey);
    EXPECT_EQ(t->cell(10, 26).bg, kPaletteBlack);

    for (const CaloriePerson& person : kPeople) {
        SCOPED_TRACE(person.name);
        // Recognised by address, which works because `person` refers into kPeople. Looping over
        // copies would break this test and the one for the last person below.
        const bool first_cycle = &person == &kPeople[0];
        // The first page is drawn on the start's black screen, the later ones on the blue left
        // by the result lines.
        EXPECT_EQ(t->cell(12, 1).bg, first_cycle ? kPaletteBlack : kPaletteBlue);
        t->send(person.typed());
        ASSERT_TRUE(t->wait_until(calorie_results_shown(person))) << t->dump();

        expect_texts(*t, person.result_rows());
        EXPECT_EQ(t->cell(10, 26).bg, kPaletteBlue);
        // From the second person on, this also shows that the confirmation printed for the first
        // one has been cleared from row 20.
        EXPECT_EQ(t->text_at(20, 4, 20), std::string(20, ' ')) << "no report on this page yet";
        EXPECT_EQ(t->cell(12, 34).fg, kPaletteBrightWhite);
        EXPECT_EQ(t->cell(12, 34).bg, kPaletteBlack);
        EXPECT_EQ(t->cell(15, 39).fg, kPaletteYellow);
        EXPECT_EQ(t->cell(15, 41).fg, kPaletteCyan);
        EXPECT_EQ(t->cell(15, 41).bg, kPaletteBlue);
        EXPECT_EQ(t->cell(17, 10).fg, kPaletteYellow);
        EXPECT_EQ(t->cell(17, 10).bg, kPaletteBlue);
        EXPECT_FALSE(t->cursor().visible);

        if (first_cycle) {
            t->send("S");
            ASSERT_TRUE(t->wait_for_text(20, "OK Ho stampato.")) << t->dump();
            EXPECT_EQ(t->text_at(20, 4, 16), " OK Ho stampato.");
            EXPECT_EQ(t->cell(20, 6).fg, kPaletteLightCyan);
            // The last lines reach the printer after the confirmation is shown.
            const std::string expected = calorie_report_for_anna();
            // The wait's result is left unused on purpose: if the time runs out, the comparison
            // that follows fails and shows both texts.
            t->wait_until(
                [&](const PtyTerminal&) { return folder.read("STAMPA.TXT") == expected; });
            EXPECT_EQ(folder.read("STAMPA.TXT"), expected);
        }
        // Enter asks for another person, so it is not sent after the last one; the ESC below then
        // leaves from the results page.
        if (&person != &std::end(kPeople)[-1]) {
            t->send("\r");
            ASSERT_TRUE(t->wait_until(calorie_name_field_waits)) << t->dump();
        }
    }

    // Two ESCs with a wait between them: the first goes from the calculator back to the menu, the
    // second ends the menu with status 0.
    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    EXPECT_TRUE(t->cooked());
}

TEST_F(CalorieInTerminal, AMissingPrinterEndsWithDeviceUnavailableAndStatus255) {
    // The test never creates the folder "nessuna", so the printer's file can't be opened there.
    // That comes to light only when a print is asked for, after the results are shown.
    auto t = start_calorie((folder.path() / "nessuna" / "lp0").string());
    t->send(kAnna.typed());
    ASSERT_TRUE(t->wait_until(calorie_results_shown(kAnna))) << t->dump();
    t->send("s");
    ASSERT_TRUE(t->wait_until(key_prompt_shown)) << t->dump();
    EXPECT_NE(t->screen_text().find("Device unavailable in module CALORIE  at address 0003:0010"),
              std::string::npos)
        << t->dump();
    // The error message holds the program until a key is pressed; the status can be had only after
    // this answer.
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 255);
    EXPECT_TRUE(t->cooked());
}

}  // namespace
}  // namespace primola::e2e
