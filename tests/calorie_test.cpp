// SPDX-License-Identifier: GPL-3.0-or-later
#include "calorie/calorie.h"

#include <gtest/gtest.h>

#include "tests/support/calculator_page.h"
#include "tests/support/failure_code.h"
#include "tests/support/page_colors.h"
#include "tests/support/page_rows.h"
#include "tests/support/readable_cases.h"

namespace primola::calorie {
namespace {

using primola::harness::cp437;
using primola::test_support::bar_row;
using primola::test_support::framed_row;
using primola::test_support::kBrightWhiteOnBlack;
using primola::test_support::kBrightWhiteOnBlue;
using primola::test_support::kCyanOnBlue;
using primola::test_support::kGreyOnBlack;
using primola::test_support::kLightCyanOnBlue;
using primola::test_support::kNameKeys;
using primola::test_support::kValueKeys;
using primola::test_support::kYellowOnBlue;
using primola::test_support::MemoryBackend;

// Checks the calorie page cell by cell: its text, colours and cursor while it waits for the name,
// for a value and at the end. CalorieTest queues entries, runs the page loop and inspects the last
// screen seen at a wait. ShowsTheResults calls the two result functions directly on a console,
// without the loop. Expected rows are built by framed_row from pieces laid at given columns, where
// a later piece covers an earlier one, just as the page writes over its own text.
const std::string kResultKeys = cp437(" <──┘ = Un altro calcolo  *  S = Stampa ");
// Counted from column 4, "peso" starts at 28, "Kg." at 33 and "(l/m/p)" at 62. The values are
// later shown over the last two.
const std::string kRow12 =
    cp437("VALORI PERSONALI:       peso Kg.          attività svolta (l/m/p)      ");
const std::string kHelp = cp437(" Attività: L = sedentaria M = moderata P = pesante");
// The empty name field is 40 cells of the fill character, columns 26 to 65.
const std::string kNameRow =
    framed_row({{4, "CONSUMO CALORICO DI:"}, {26, std::string(40, '\x16')}});

class CalorieTest : public primola::test_support::CalculatorPage {
  protected:
    CalorieTest() : CalculatorPage("CALORIE", run_calorie_page) {}
};

TEST_F(CalorieTest, DrawsTheFramedPageAndWaitsForTheName) {
    EXPECT_EQ(run(), "waiting");
    const Screen& screen = last_seen();
    EXPECT_EQ(screen.row_text(1), bar_row('\xC9', '\xBB'));
    EXPECT_EQ(screen.row_text(2), framed_row({{17, " ARMENTIS * Studio Consulenza Nutrizionale"}}));
    EXPECT_EQ(screen.row_text(6),
              framed_row({{13, " *******  IL CALCOLO DEL CONSUMO CALORICO  *******"}}));
    EXPECT_EQ(screen.row_text(8), bar_row('\xCC', '\xB9'));
    EXPECT_EQ(screen.row_text(10), kNameRow);
    // These rows stay empty until a name has been entered; rows 12 and 21 then get their labels
    // and help, row 15 the result.
    for (int row : {12, 15, 21})
        EXPECT_EQ(screen.row_text(row), framed_row({})) << row;
    EXPECT_EQ(screen.row_text(23), framed_row({{4, kNameKeys}}));
    EXPECT_EQ(screen.row_text(24), bar_row('\xC8', '\xBC'));

    EXPECT_EQ(screen.cell(6, 13).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(10, 4).attribute, kBrightWhiteOnBlue);
    EXPECT_EQ(screen.cell(10, 26).attribute, kGreyOnBlack);
    EXPECT_EQ(screen.cell(10, 66).attribute, kBrightWhiteOnBlue);  // the cell right of the field
    EXPECT_EQ(screen.cell(23, 4).attribute, kLightCyanOnBlue);
    // Columns 1 and 80 lie outside the frame and keep the grey on black of the first clear.
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(screen.cell(row, 1).attribute, kGreyOnBlack) << row;
        EXPECT_EQ(screen.cell(row, 80).attribute, kGreyOnBlack) << row;
    }
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.cursor_row(), 10);
    EXPECT_EQ(screen.cursor_column(), 26);
}

TEST_F(CalorieTest, ANameOfBlanksIsAccepted) {
    // Blanks count as text, so the page goes on to the values instead of starting again as it does
    // on an empty name.
    type_entries({"   "});
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(last_seen().row_text(12).substr(3, 4), "VALO");
}

TEST_F(CalorieTest, AWholePersonShowsTheMetabolismAndTheRange) {
    type_entries({"Mario Rossi", "70", "m"});
    EXPECT_EQ(run(), "waiting");
    const Screen& screen = last_seen();
    EXPECT_EQ(screen.row_text(10), framed_row({{4, "CONSUMO CALORICO DI:"}, {26, "Mario Rossi"}}));
    // The weight covers eight cells, 33 to 40, and so hides "Kg."; the activity covers seven, 62
    // to 68, and hides "(l/m/p)".
    EXPECT_EQ(screen.row_text(12), framed_row({{4, kRow12}, {33, " 70.00  "}, {62, "m      "}}));
    EXPECT_EQ(screen.row_text(15), framed_row({{4, cp437(" Il metabolismo basale è:   1,680.00")},
                                               {41, "(min. di calorie consumate a riposo)"}}));
    EXPECT_EQ(screen.row_text(16), framed_row({{4, cp437(" Il lavoro è moderato")}}));
    EXPECT_EQ(screen.row_text(17),
              framed_row({{4, cp437(" Calorie consumate al dì, minimo:    2,520.00")}}));
    EXPECT_EQ(screen.row_text(18),
              framed_row({{4, cp437(" Calorie consumate al dì, massimo:   2,688.00")}}));
    EXPECT_EQ(screen.row_text(20), framed_row({}));
    EXPECT_EQ(screen.row_text(21), framed_row({{4, kHelp}}));
    // The result keys are written over the first key line and are shorter, so the end of the older
    // text remains visible.
    EXPECT_EQ(screen.row_text(23), framed_row({{4, kNameKeys}, {4, kResultKeys}}));

    EXPECT_EQ(screen.cell(10, 26).attribute,
              kBrightWhiteOnBlue);  // the name in bright white on blue
    EXPECT_EQ(screen.cell(12, 28).attribute, kBrightWhiteOnBlue);   // "peso"
    EXPECT_EQ(screen.cell(12, 33).attribute, kBrightWhiteOnBlack);  // the weight over "Kg."
    EXPECT_EQ(screen.cell(12, 39).attribute, kBrightWhiteOnBlack);
    // The number takes columns 33 to 38 and is followed by two blanks. The second of them, in
    // column 40, has a different colour from the first.
    EXPECT_EQ(screen.cell(12, 40).attribute,
              kLightCyanOnBlue);  // the weight's clearing, in the help's blue
    EXPECT_EQ(screen.cell(12, 62).attribute, kBrightWhiteOnBlack);
    EXPECT_EQ(screen.cell(12, 68).attribute,
              kBrightWhiteOnBlack);  // the activity's clearing, in black
    EXPECT_EQ(screen.cell(15, 5).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(15, 41).attribute, kCyanOnBlue);
    EXPECT_EQ(screen.cell(18, 48).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(21, 5).attribute, kLightCyanOnBlue);
    EXPECT_FALSE(screen.cursor_visible());
    // Reaching the end of the page does not touch the printer; that takes an S.
    EXPECT_EQ(printer.opened, 0);
}

TEST_F(CalorieTest, RowTwentyThreeKeepsTheEscTailInAllThreeStates) {
    // Only the name is entered, so the run covers the first two states. The third is the finished
    // page, whose row 23 is checked with the whole person above.
    type_entries({"Anna"});
    EXPECT_EQ(run(), "waiting");
    const std::string tail = "ESC = Torna a MENU";
    EXPECT_EQ(backend.seen.front().row_text(23), framed_row({{4, kNameKeys}}));
    EXPECT_EQ(last_seen().row_text(23), framed_row({{4, kNameKeys}, {4, kValueKeys}}));
    // Index 53 is column 54, because row_text counts from 0 and the screen from 1.
    EXPECT_EQ(last_seen().row_text(23).substr(53, tail.size()), tail);
    // While the weight waits, "Kg." is gone and the hint "(l/m/p)" is still there.
    EXPECT_EQ(last_seen().row_text(12).substr(27, 4), "peso");
    // The weight field is seven cells wide, columns 33 to 39, and column 40 stays blank.
    EXPECT_EQ(last_seen().row_text(12).substr(32, 8), std::string(7, '\x16') + " ");
    EXPECT_EQ(last_seen().row_text(12).substr(61, 7), "(l/m/p)");
}

// The column counts from 1, as on the screen, and the cells include the blanks that must wipe out
// older text.
struct ShownAgainCase {
    std::vector<std::string> entries;
    int column;
    std::string cells;
};

void PrintTo(const ShownAgainCase& c, std::ostream* out) {
    *out << primola::test_support::quoted_list(c.entries) << " -> row 12 column " << c.column
         << " shows " << primola::test_support::quoted_bytes(c.cells);
}

// The field of the last entry and what was typed in it.
std::string shown_again_case_name(const ::testing::TestParamInfo<ShownAgainCase>& info) {
    constexpr const char* kFields[] = {"Name", "Weight", "Activity"};
    const std::vector<std::string>& entries = info.param.entries;
    const std::size_t field = entries.size() - 1;
    return std::string(field < std::size(kFields) ? kFields[field] : "Entry") + "_" +
           primola::test_support::spelled_name(entries.back());
}

// Adding the parameter interface to CalorieTest reuses its page set-up while the plain tests stay
// without parameters.
class CalorieShowsValuesAgain : public CalorieTest,
                                public ::testing::WithParamInterface<ShownAgainCase> {};

TEST_P(CalorieShowsValuesAgain, OverTheTypedText) {
    type_entries(GetParam().entries);
    EXPECT_EQ(run(), "waiting");
    const ShownAgainCase& c = GetParam();
    EXPECT_EQ(last_seen().row_text(12).substr(c.column - 1, c.cells.size()), c.cells);
}

// The weight is shown six wide with two blanks after it, and an empty entry becomes 0.00. 1234
// does not fit, so the % and seven characters fill all eight cells. The activity is shown as
// typed, even when it is not recognised, and an empty one still wipes out the hint.
INSTANTIATE_TEST_SUITE_P(Cases, CalorieShowsValuesAgain,
                         ::testing::Values(ShownAgainCase{{"x", "70"}, 33, " 70.00  "},
                                           ShownAgainCase{{"x", "72.5"}, 33, " 72.50  "},
                                           ShownAgainCase{{"x", ""}, 33, "  0.00  "},
                                           ShownAgainCase{{"x", "1234"}, 33, "%1234.00"},
                                           ShownAgainCase{{"x", "70", "moder"}, 62, "moder  "},
                                           ShownAgainCase{{"x", "70", ""}, 62, "       "}),
                         shown_again_case_name);

class ShowsTheResults : public ::testing::Test {
  protected:
    // The metabolism goes first and the range second, both from one evaluation, so the rows cannot
    // disagree about the person.
    void show(const CalorieEntry& entry) {
        const CalorieEvaluation evaluation = evaluate_calories(entry);
        show_metabolism(console, evaluation);
        show_calorie_range(console, evaluation);
    }

    MemoryBackend backend;
    Console console{backend};
};

TEST_F(ShowsTheResults, OnRows15To18InYellowWithTheNoteInCyan) {
    show({"", 70, "m"});
    const Screen& screen = console.screen();
    // Index 3 and length 74 cover columns 4 to 77. The figure ends in column 39 and the note
    // starts in column 41, leaving one blank between them.
    EXPECT_EQ(screen.row_text(15).substr(3, 74),
              cp437(" Il metabolismo basale è:   1,680.00 (min. di calorie consumate a riposo) "));
    EXPECT_EQ(screen.row_text(16).substr(3, 30), cp437(" Il lavoro è moderato         "));
    EXPECT_EQ(screen.row_text(17).substr(3, 46),
              cp437(" Calorie consumate al dì, minimo:    2,520.00 "));
    EXPECT_EQ(screen.row_text(18).substr(3, 46),
              cp437(" Calorie consumate al dì, massimo:   2,688.00 "));
    EXPECT_EQ(screen.cell(15, 4).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(15, 39).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(15, 41).attribute, kCyanOnBlue);
    EXPECT_EQ(screen.cell(18, 48).attribute, kYellowOnBlue);
    EXPECT_FALSE(screen.cursor_visible());
    // The last result is on row 18 and its line end moves the hidden cursor to the next row.
    EXPECT_EQ(screen.cursor_row(), 19);
}

// The figure starts in column 30 and, with its % mark, is 15 characters long, so it would reach
// column 44. The note is written afterwards at its fixed column 41 and covers the last four
// characters, "8.00".
TEST_F(ShowsTheResults, TheNoteCoversTheEndOfAnOverlongMetabolism) {
    show({"", 9999999, "P"});
    EXPECT_EQ(console.screen().row_text(15).substr(3, 74),
              cp437(" Il metabolismo basale è: %239,999,96(min. di calorie consumate a riposo) "));
}

}  // namespace
}  // namespace primola::calorie
