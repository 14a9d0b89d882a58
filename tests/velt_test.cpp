// SPDX-License-Identifier: GPL-3.0-or-later
#include "bmi/velt.h"

#include <gtest/gtest.h>

#include "tests/support/calculator_page.h"
#include "tests/support/failure_code.h"
#include "tests/support/page_colors.h"
#include "tests/support/page_rows.h"
#include "tests/support/readable_cases.h"

namespace primola::bmi {
namespace {

using primola::harness::cp437;
using primola::test_support::bar_row;
using primola::test_support::framed_row;
using primola::test_support::kBlinkingGreyOnBlue;
using primola::test_support::kBrightWhiteOnBlack;
using primola::test_support::kBrightWhiteOnBlue;
using primola::test_support::kGreyOnBlack;
using primola::test_support::kLightCyanOnBlue;
using primola::test_support::kNameKeys;
using primola::test_support::kValueKeys;
using primola::test_support::kYellowOnBlue;

// Shorter than the name keys it is written over, so the end of the older text stays on row 23; the
// expected rows get the same effect by listing both texts at column 4, the later one last.
const std::string kResultKeys = cp437(" <──┘ = Un altro B.M.I.  *  S = Stampa ");
// Starts at column 4, which puts the hint (m/f) at columns 70 to 74, exactly the five cells the
// typed sex covers.
const std::string kRow12 =
    "VALORI PERSONALI:       altezza cm.       peso Kg.         sesso  (m/f)";

// Runs the BMI page against a scripted keyboard, screen and printer. A test queues its entries
// first, then calls run(), which has to end in "waiting", and only then reads last_seen(), the
// screen at the last wait. Rows and columns count from 1, while substr on a row's text counts from
// 0.
class VeltTest : public primola::test_support::CalculatorPage {
  protected:
    VeltTest() : CalculatorPage("VELT", run_bmi_page) {}
};

TEST_F(VeltTest, DrawsTheFramedPageAndWaitsForTheName) {
    EXPECT_EQ(run(), "waiting");
    const Screen& screen = last_seen();
    EXPECT_EQ(screen.row_text(1), bar_row('\xC9', '\xBB'));
    EXPECT_EQ(screen.row_text(2), framed_row({{17, " ARMENTIS * Studio Consulenza Nutrizionale"}}));
    EXPECT_EQ(screen.row_text(3), framed_row({{19, " Dott. Aldo Brivonte  Medico Chirurgo "}}));
    EXPECT_EQ(screen.row_text(4),
              framed_row({{14, "Via Olmo 14 - Arvena (XY.) * Tel. 555101 - 555202"}}));
    EXPECT_EQ(screen.row_text(6), framed_row({{19, " *******  IL CALCOLO DEL B.M.I.  *******"}}));
    EXPECT_EQ(screen.row_text(8), bar_row('\xCC', '\xB9'));
    // The 40 placeholders fill columns 18 to 57, so column 58, checked below, is the first cell
    // outside the name field.
    EXPECT_EQ(screen.row_text(10),
              framed_row({{4, "B.M.I.  DI: "}, {18, std::string(40, '\x16')}}));
    EXPECT_EQ(screen.row_text(12), framed_row({}));
    EXPECT_EQ(screen.row_text(22), bar_row('\xCC', '\xB9'));
    EXPECT_EQ(screen.row_text(23), framed_row({{4, kNameKeys}}));
    EXPECT_EQ(screen.row_text(24), bar_row('\xC8', '\xBC'));
    EXPECT_EQ(screen.row_text(25), std::string(80, ' '));

    EXPECT_EQ(screen.cell(1, 2).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(6, 30).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(10, 4).attribute, kBrightWhiteOnBlue);
    EXPECT_EQ(screen.cell(10, 18).attribute, kGreyOnBlack);        // the placeholders
    EXPECT_EQ(screen.cell(10, 58).attribute, kBrightWhiteOnBlue);  // the cell right of the field
    EXPECT_EQ(screen.cell(23, 4).attribute, kLightCyanOnBlue);
    EXPECT_EQ(screen.cell(23, 3).attribute, kYellowOnBlue);
    // The first cycle clears in the console's initial colours: columns 1 and 80 stay black.
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(screen.cell(row, 1).attribute, kGreyOnBlack) << row;
        EXPECT_EQ(screen.cell(row, 80).attribute, kGreyOnBlack) << row;
    }
    // The cursor waits on the first cell of the name field.
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.cursor_row(), 10);
    EXPECT_EQ(screen.cursor_column(), 18);
}

TEST_F(VeltTest, AWholePersonShowsTheResultsAndTheJudgement) {
    // The order is that of the page's fields: name, height, weight, sex, waist, hips, wrist.
    type_entries({"Mario Rossi", "180", "75", "m", "90", "100", "17"});
    EXPECT_EQ(run(), "waiting");
    const Screen& screen = last_seen();
    EXPECT_EQ(screen.row_text(10), framed_row({{4, "B.M.I.  DI: "}, {18, "Mario Rossi"}}));
    EXPECT_EQ(screen.row_text(12),
              framed_row({{4, kRow12}, {40, "180"}, {55, " 75.00"}, {70, "m    "}}));
    EXPECT_EQ(screen.row_text(13), framed_row({{28, "vita cm."},
                                               {40, " 90"},
                                               {46, "fianchi cm."},
                                               {58, "100"},
                                               {63, "polso"},
                                               {70, " 17"}}));
    EXPECT_EQ(screen.row_text(14), framed_row({{4, cp437(" La corporatura è NORMALE")}}));
    // Waist over hips: 90 / 100 = 0.90.
    EXPECT_EQ(screen.row_text(15), framed_row({{4, cp437(" Il rapporto vita/fianchi è   0.90")}}));
    // Weight over the square of the height in metres: 75 / (1.80 * 1.80) = 23.148, shown as 23.15.
    EXPECT_EQ(screen.row_text(16), framed_row({{4, cp437(" Il valore del B.M.I. è  23.15")}}));
    EXPECT_EQ(screen.row_text(17),
              framed_row({{4, cp437(" Il peso consigliato è: Min. Kg.  74.53")}}));
    EXPECT_EQ(screen.row_text(18),
              framed_row({{4, cp437(" Il peso consigliato è: Max. Kg.  77.73")}}));
    EXPECT_EQ(screen.row_text(19), framed_row({}));
    EXPECT_EQ(screen.row_text(20),
              framed_row({{4, " B.M.I. O.K * Saggia amministrazione delle calorie!"}}));
    EXPECT_EQ(screen.row_text(21),
              framed_row({{4, cp437(" Il rapporto vita/fianchi è nella norma.")}}));
    EXPECT_EQ(screen.row_text(23), framed_row({{4, kNameKeys}, {4, kResultKeys}}));

    EXPECT_EQ(screen.cell(10, 18).attribute,
              kBrightWhiteOnBlue);  // the name in bright white on blue
    EXPECT_EQ(screen.cell(12, 4).attribute, kBrightWhiteOnBlue);
    EXPECT_EQ(screen.cell(12, 40).attribute, kBrightWhiteOnBlack);  // values in 15 on 0
    EXPECT_EQ(screen.cell(14, 5).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(16, 30).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(20, 5).attribute, kLightCyanOnBlue);
    EXPECT_EQ(screen.cell(21, 5).attribute, kLightCyanOnBlue);
    EXPECT_FALSE(screen.cursor_visible());
    // Showing the results must not touch the printer; it is opened only once S is typed.
    EXPECT_EQ(printer.opened, 0);
}

TEST_F(VeltTest, RowTwentyThreeKeepsTheEscTailInAllThreeStates) {
    // The entries stop after the height, so the page is left waiting for the weight with the sex
    // still untyped.
    type_entries({"Anna", "160"});
    EXPECT_EQ(run(), "waiting");
    // Name wait, then the measurement waits, then the final wait.
    const std::string tail = "ESC = Torna a MENU";
    // Index 53 is column 54. The first screen seen is the one at the name wait.
    EXPECT_EQ(backend.seen.front().row_text(23).substr(53, tail.size()), tail);
    EXPECT_EQ(last_seen().row_text(23), framed_row({{4, kNameKeys}, {4, kValueKeys}}));
    EXPECT_EQ(last_seen().row_text(12).substr(69, 5), "(m/f)");  // the hint until sex is typed
}

struct ShownAgainCase {
    // Turned into the test's name by sentence_name, so it has to differ from case to case.
    const char* what;
    std::vector<std::string> entries;
    int row;
    // Counted from 1, like the row; the expected cells start here and run to the right.
    int column;
    std::string cells;
};

void PrintTo(const ShownAgainCase& c, std::ostream* out) {
    *out << primola::test_support::quoted_list(c.entries) << " -> row " << c.row << " column "
         << c.column << " shows " << primola::test_support::quoted_bytes(c.cells);
}

// VeltTest already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class VeltShowsValuesAgain : public VeltTest,
                             public ::testing::WithParamInterface<ShownAgainCase> {};

// The picture is written over the typed text without clearing the field first.
TEST_P(VeltShowsValuesAgain, ThroughThePictureOverTheTypedText) {
    type_entries(GetParam().entries);
    EXPECT_EQ(run(), "waiting");
    const ShownAgainCase& c = GetParam();
    EXPECT_EQ(last_seen().row_text(c.row).substr(c.column - 1, c.cells.size()), c.cells);
}

// The typed 1.75 fills columns 40 to 43. The three-cell picture rounds it to "  2" and covers
// columns 40 to 42 only, so the typed 5 survives in column 43 and the row reads "  25". A number
// too wide for its picture is shown whole behind a percent sign, as %1000. The sex is padded to
// five cells so that nothing of the hint is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, VeltShowsValuesAgain,
    ::testing::Values(
        ShownAgainCase{"height 175", {"x", "175"}, 12, 40, "175 "},
        ShownAgainCase{"height 1.75 keeps the typed 5", {"x", "1.75"}, 12, 40, "  25"},
        ShownAgainCase{"weight 72.5", {"x", "1", "72.5"}, 12, 55, " 72.50 "},
        ShownAgainCase{"weight 62,5 with the decimal comma", {"x", "1", "62,5"}, 12, 55, " 62.50 "},
        ShownAgainCase{"height of 1000 overflows", {"x", "1000"}, 12, 40, "%1000"},
        ShownAgainCase{"empty height reads 0", {"x", ""}, 12, 40, "  0 "},
        ShownAgainCase{"negative wrist", {"x", "1", "1", "m", "1", "1", "-5"}, 13, 70, " -5 "},
        ShownAgainCase{"sex covers the hint", {"x", "1", "1", "f"}, 12, 70, "f    "}),
    [](const auto& param_info) {
        return primola::test_support::sentence_name(param_info.param.what);
    });

TEST_F(VeltTest, AnAlarmBlinks) {
    // 120 / (1.70 * 1.70) is about 41.5, far enough up to bring the red alarm.
    type_entries({"Pesante", "170", "120", "m", "100", "100", "17"});
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(last_seen().row_text(20),
              framed_row({{4, " B.M.I. oltre i limiti. Allarme rosso!"}}));
    EXPECT_EQ(last_seen().cell(20, 5).attribute, kBlinkingGreyOnBlue);
}

// The waist and hips verdict on row 21 needs to know the sex, so an unknown letter leaves it out,
// while the build on row 14 is still judged.
TEST_F(VeltTest, ASexOtherThanMOrFLeavesRow21Empty) {
    type_entries({"Prova", "180", "75", "x", "90", "100", "18"});
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(last_seen().row_text(14), framed_row({{4, cp437(" La corporatura è ESILE")}}));
    EXPECT_EQ(last_seen().row_text(21), framed_row({}));
}

TEST_F(VeltTest, ZeroEntriesShowNotComputableRatherThanGarbage) {
    // Empty numbers read as 0, so both the ratio and the B.M.I. would divide by zero. The page
    // shows n.c. instead, padded to the six cells a figure takes, and rows 20 and 21 name the
    // entries to check.
    type_entries({"Zero", "", "", "f", "", "", ""});
    EXPECT_EQ(run(), "waiting");
    const Screen& screen = last_seen();
    EXPECT_EQ(screen.row_text(15), framed_row({{4, cp437(" Il rapporto vita/fianchi è   n.c.")}}));
    EXPECT_EQ(screen.row_text(16), framed_row({{4, cp437(" Il valore del B.M.I. è   n.c.")}}));
    EXPECT_EQ(screen.row_text(17),
              framed_row({{4, cp437(" Il peso consigliato è: Min. Kg.   n.c.")}}));
    EXPECT_EQ(screen.row_text(18),
              framed_row({{4, cp437(" Il peso consigliato è: Max. Kg.   n.c.")}}));
    EXPECT_EQ(screen.row_text(20),
              framed_row({{4, " B.M.I. non calcolabile: controllare altezza e peso."}}));
    EXPECT_EQ(screen.row_text(21),
              framed_row({{4, " Rapporto vita/fianchi non calcolabile: controllare i fianchi."}}));
}

TEST_F(VeltTest, SPrintsTheReportAndConfirmsOnRow19) {
    type_entries({"Mario Rossi", "180", "75", "m", "90", "100", "17"});
    // Queued after the seven entries, so it is read at the final wait, when the results are on the
    // screen.
    backend.type("S");
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(last_seen().row_text(19), framed_row({{4, " OK Ho stampato."}}));
    EXPECT_EQ(last_seen().cell(19, 5).attribute, kLightCyanOnBlue);
    // The last screen but one is the results page before S was handled, which makes it the
    // reference for what printing may change.
    const Screen& before = backend.seen[backend.seen.size() - 2];
    for (int row = 1; row <= 25; ++row) {
        // Row 19 holds the confirmation and is the only row allowed to differ.
        if (row == 19) continue;
        EXPECT_EQ(last_seen().row_text(row), before.row_text(row)) << row;
    }
    EXPECT_EQ(printer.opened, 1);
    // The report ends with a form feed, which ejects the page, followed by a line end.
    EXPECT_EQ(printer.bytes.substr(printer.bytes.size() - 3), "\x0C\r\n");
}

}  // namespace
}  // namespace primola::bmi
