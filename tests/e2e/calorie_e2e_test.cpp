// The real CALORIE.EXE, reached through the menu's entry 3 in a pseudo-terminal and read back
// through libvterm.
#include <gtest/gtest.h>

#include "tests/e2e/pty_terminal.h"
#include "tests/e2e/suite_folder.h"
#include "tests/support/printed_report.h"

namespace primola::e2e {
namespace {

using primola::testing::printed_report;

// One person as typed and the page's answer for them.
struct Person {
    std::string name;
    std::string weight_typed;
    std::string activity;
    std::string weight_shown;
    std::string metabolism;
    std::string message;
    std::string minimum;
    std::string maximum;

    std::string maximum_row() const { return " Calorie consumate al dì, massimo: " + maximum; }
};

const Person kPeople[] = {
    {"Anna Bianchi", "70", "L", " 70.00", "  1,680.00", " Il lavoro è sedentario", "  2,268.00",
     "  2,352.00"},
    {"Bruno Verdi", "58.5", "m", " 58.50", "  1,404.00", " Il lavoro è moderato", "  2,106.00",
     "  2,246.40"},
    {"Carla Neri", "-50", "P", "-50.00", " -1,200.00", " Il lavoro è pesante", " -2,040.00",
     " -2,400.00"},
};

// `text` with blanks after it to `width` glyphs.
std::string padded(const std::string& text, int width) {
    int glyphs = 0;
    for (const char byte : text)
        glyphs += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return text + std::string(width - glyphs, ' ');
}

const std::string kResultKeyLine =
    " <──┘ = Un altro calcolo  *  S = Stampa           ESC = Torna a MENU";

class CalorieInTerminal : public ::testing::Test {
  protected:
    // The menu, Down to its entry 3 and Enter, with the printer at `printer`.
    std::unique_ptr<PtyTerminal> start_calorie(const std::string& printer) {
        auto t = folder.start_menu(printer);
        t->press(Key::down);
        EXPECT_TRUE(t->wait_until([](const PtyTerminal& s) {
            return s.text_at(17, 25, 26) == "-> LE CALORIE DI UN GIORNO";
        })) << t->dump();
        t->send("\r");
        EXPECT_TRUE(t->wait_until(name_field_waits)) << t->dump();
        return t;
    }

    static bool name_field_waits(const PtyTerminal& t) {
        return t.text_at(6, 22, 32) == " IL CALCOLO DEL CONSUMO CALORICO" && t.cursor().visible &&
               t.cursor().row == 10 && t.cursor().col == 26 && t.text_at(10, 26, 1) == "▬";
    }

    // Row 18 comes after the key line of row 23, so it is the last row the page changes.
    static PtyTerminal::Predicate results_shown(const Person& person) {
        return [&person](const PtyTerminal& t) {
            return t.text_at(23, 4, 68) == kResultKeyLine &&
                   t.text_at(18, 4, 45) == person.maximum_row();
        };
    }

    static void type_in(PtyTerminal& t, const Person& person) {
        t.send(person.name + "\r" + person.weight_typed + "\r" + person.activity + "\r");
    }

    SuiteFolder folder{"PRIMOLA.EXE", "CALORIE.EXE"};
};

TEST_F(CalorieInTerminal, EachKindOfWorkShowsItsRangeTheFirstIsPrintedAndEscGoesBackToTheMenu) {
    auto t = start_calorie((folder.path() / "STAMPA.TXT").string());
    EXPECT_EQ(t->text_at(10, 4, 20), "CONSUMO CALORICO DI:");
    EXPECT_EQ(t->cell(10, 26).fg, kLightGrey);
    EXPECT_EQ(t->cell(10, 26).bg, kBlack);

    for (const Person& person : kPeople) {
        SCOPED_TRACE(person.name);
        const bool first_cycle = &person == &kPeople[0];
        // The first page is drawn on the start's black screen, the later ones on the blue left
        // by the result lines.
        EXPECT_EQ(t->cell(12, 1).bg, first_cycle ? kBlack : kBlue);
        type_in(*t, person);
        ASSERT_TRUE(t->wait_until(results_shown(person))) << t->dump();

        EXPECT_EQ(t->text_at(10, 26, 40), padded(person.name, 40));
        EXPECT_EQ(t->cell(10, 26).bg, kBlue);
        EXPECT_EQ(t->text_at(12, 4, 35), "VALORI PERSONALI:       peso " + person.weight_shown);
        EXPECT_EQ(t->text_at(12, 46, 23), "attività svolta " + person.activity + "      ");
        EXPECT_EQ(t->text_at(15, 4, 73), " Il metabolismo basale è: " + person.metabolism +
                                             " (min. di calorie consumate a riposo)");
        EXPECT_EQ(t->text_at(16, 4, 24), padded(person.message, 24));
        EXPECT_EQ(t->text_at(17, 4, 45), " Calorie consumate al dì, minimo:  " + person.minimum);
        EXPECT_EQ(t->text_at(18, 4, 45), person.maximum_row());
        EXPECT_EQ(t->text_at(20, 4, 20), std::string(20, ' ')) << "no report on this page yet";
        EXPECT_EQ(t->text_at(23, 4, 68), kResultKeyLine);
        EXPECT_EQ(t->cell(12, 34).fg, kBrightWhite);
        EXPECT_EQ(t->cell(12, 34).bg, kBlack);
        EXPECT_EQ(t->cell(15, 39).fg, kYellow);
        EXPECT_EQ(t->cell(15, 41).fg, kCyan);
        EXPECT_EQ(t->cell(15, 41).bg, kBlue);
        EXPECT_EQ(t->cell(17, 10).fg, kYellow);
        EXPECT_EQ(t->cell(17, 10).bg, kBlue);
        EXPECT_FALSE(t->cursor().visible);

        if (first_cycle) {
            t->send("S");
            ASSERT_TRUE(t->wait_for_text(20, "OK Ho stampato.")) << t->dump();
            EXPECT_EQ(t->text_at(20, 4, 16), " OK Ho stampato.");
            EXPECT_EQ(t->cell(20, 6).fg, kLightCyan);
            // The last lines reach the printer after the confirmation is shown.
            const std::string expected = printed_report(
                {" CONSUMO CALORICO DI: Anna Bianchi", "", " Il peso è Kg.:  70.00",
                 " Il metabolismo basale (min. di calorie consumate a riposo) è:   1,680.00", "",
                 " Il lavoro è sedentario", " Calorie consumate al dì, minimo:    2,268.00",
                 " Calorie consumate al dì, massimo:   2,352.00"});
            t->wait_until(
                [&](const PtyTerminal&) { return folder.read("STAMPA.TXT") == expected; });
            EXPECT_EQ(folder.read("STAMPA.TXT"), expected);
        }
        if (&person != &std::end(kPeople)[-1]) {
            t->send("\r");
            ASSERT_TRUE(t->wait_until(name_field_waits)) << t->dump();
        }
    }

    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(SuiteFolder::menu_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    EXPECT_TRUE(t->cooked());
}

TEST_F(CalorieInTerminal, AMissingPrinterEndsWithDeviceUnavailableAndStatus255) {
    auto t = start_calorie((folder.path() / "nessuna" / "lp0").string());
    type_in(*t, kPeople[0]);
    ASSERT_TRUE(t->wait_until(results_shown(kPeople[0]))) << t->dump();
    t->send("s");
    ASSERT_TRUE(t->wait_until(SuiteFolder::key_prompt_shown)) << t->dump();
    EXPECT_NE(t->screen_text().find("Device unavailable in module CALORIE  at address 0003:0010"),
              std::string::npos)
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 255);
    EXPECT_TRUE(t->cooked());
}

}  // namespace
}  // namespace primola::e2e
