#include "calorie/calorie.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/failure_code.h"
#include "tests/support/memory_backend.h"
#include "tests/support/page_rows.h"
#include "tests/support/recording_printer.h"
#include "tests/support/temp_dir.h"

namespace primola::calorie {
namespace {

using primola::testing::bar_row;
using primola::testing::cp437;
using primola::testing::framed_row;
using primola::testing::MemoryBackend;
using primola::testing::ProgramReplaced;
using primola::testing::RecordingHost;
using primola::testing::RecordingPrinter;
using primola::testing::ScriptExhausted;
using primola::testing::TempDir;

constexpr std::uint8_t kFrame = 0x1E;      // 14 on 1
constexpr std::uint8_t kKeys = 0x1B;       // 11 on 1
constexpr std::uint8_t kLabel = 0x1F;      // 15 on 1
constexpr std::uint8_t kField = 0x0F;      // 15 on 0
constexpr std::uint8_t kNote = 0x13;       // 3 on 1
constexpr std::uint8_t kGreyBlack = 0x07;  // 7 on 0
constexpr std::uint8_t kPlaceholder = 0x07;

const std::string kNameKeys =
    cp437(" Nome e <──┘                       ***            ESC = Torna a MENU");
const std::string kValueKeys = cp437(" Valori e <──┘ ");
const std::string kResultKeys = cp437(" <──┘ = Un altro calcolo  *  S = Stampa ");
const std::string kRow12 =
    cp437("VALORI PERSONALI:       peso Kg.          attività svolta (l/m/p)      ");
const std::string kHelp = cp437(" Attività: L = sedentaria M = moderata P = pesante");
const std::string kNameRow =
    framed_row({{4, "CONSUMO CALORICO DI:"}, {26, std::string(40, '\x16')}});

class CalorieTest : public ::testing::Test {
  protected:
    CalorieTest() {
        const auto menu = dir.path() / "PRIMOLA.EXE";
        std::ofstream(menu) << "#!/bin/sh\n";
        ::chmod(menu.c_str(), 0755);
    }

    // Runs CALORIE until the scripted keys run out or it hands over.
    std::string run() {
        try {
            run_calorie_page(program, channel);
        } catch (const ScriptExhausted&) {
            return "waiting";
        } catch (const ProgramReplaced& replaced) {
            return "started " + replaced.file.filename().string();
        }
    }

    // Name, weight and activity, each ended with Enter.
    void type_person(const std::vector<std::string>& entries) {
        for (const std::string& entry : entries)
            backend.type(entry + "\r");
    }

    const Screen& last_seen() const { return backend.seen.back(); }

    TempDir dir;
    MemoryBackend backend;
    RecordingHost host{dir.path()};
    Console console{backend};
    Program program{"CALORIE", console, host};
    RecordingPrinter printer;
    PrinterChannel channel{printer.opener()};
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
    for (int row : {12, 15, 21})
        EXPECT_EQ(screen.row_text(row), framed_row({})) << row;
    EXPECT_EQ(screen.row_text(23), framed_row({{4, kNameKeys}}));
    EXPECT_EQ(screen.row_text(24), bar_row('\xC8', '\xBC'));

    EXPECT_EQ(screen.cell(6, 13).attribute, kFrame);
    EXPECT_EQ(screen.cell(10, 4).attribute, kLabel);
    EXPECT_EQ(screen.cell(10, 26).attribute, kPlaceholder);
    EXPECT_EQ(screen.cell(10, 66).attribute, kLabel);  // the cell right of the field
    EXPECT_EQ(screen.cell(23, 4).attribute, kKeys);
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(screen.cell(row, 1).attribute, kGreyBlack) << row;
        EXPECT_EQ(screen.cell(row, 80).attribute, kGreyBlack) << row;
    }
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.cursor_row(), 10);
    EXPECT_EQ(screen.cursor_column(), 26);
}

TEST_F(CalorieTest, AnEmptyNameDrawsThePageAgainWithoutTheValuesRow) {
    backend.type("\r");
    EXPECT_EQ(run(), "waiting");
    ASSERT_EQ(backend.seen.size(), 2u);
    const Screen& screen = last_seen();
    EXPECT_EQ(screen.row_text(10), kNameRow);
    EXPECT_EQ(screen.row_text(12), framed_row({}));
    EXPECT_EQ(screen.cell(12, 1).attribute, kField);  // cleared in the editor's 15 on 0
}

TEST_F(CalorieTest, ANameOfBlanksIsAccepted) {
    type_person({"   "});
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(last_seen().row_text(12).substr(3, 4), "VALO");
}

TEST_F(CalorieTest, AWholePersonShowsTheMetabolismAndTheRange) {
    type_person({"Mario Rossi", "70", "m"});
    EXPECT_EQ(run(), "waiting");
    const Screen& screen = last_seen();
    EXPECT_EQ(screen.row_text(10), framed_row({{4, "CONSUMO CALORICO DI:"}, {26, "Mario Rossi"}}));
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
    EXPECT_EQ(screen.row_text(23), framed_row({{4, kNameKeys}, {4, kResultKeys}}));

    EXPECT_EQ(screen.cell(10, 26).attribute, kLabel);  // the name in bright white on blue
    EXPECT_EQ(screen.cell(12, 28).attribute, kLabel);  // "peso"
    EXPECT_EQ(screen.cell(12, 33).attribute, kField);  // the weight over "Kg."
    EXPECT_EQ(screen.cell(12, 39).attribute, kField);
    EXPECT_EQ(screen.cell(12, 40).attribute, kKeys);  // the weight's clearing, in the help's blue
    EXPECT_EQ(screen.cell(12, 62).attribute, kField);
    EXPECT_EQ(screen.cell(12, 68).attribute, kField);  // the activity's clearing, in black
    EXPECT_EQ(screen.cell(15, 5).attribute, kFrame);
    EXPECT_EQ(screen.cell(15, 41).attribute, kNote);
    EXPECT_EQ(screen.cell(18, 48).attribute, kFrame);
    EXPECT_EQ(screen.cell(21, 5).attribute, kKeys);
    EXPECT_FALSE(screen.cursor_visible());
    EXPECT_EQ(printer.opened, 0);
}

TEST_F(CalorieTest, RowTwentyThreeKeepsTheEscTailInAllThreeStates) {
    type_person({"Anna"});
    EXPECT_EQ(run(), "waiting");
    const std::string tail = "ESC = Torna a MENU";
    EXPECT_EQ(backend.seen.front().row_text(23), framed_row({{4, kNameKeys}}));
    EXPECT_EQ(last_seen().row_text(23), framed_row({{4, kNameKeys}, {4, kValueKeys}}));
    EXPECT_EQ(last_seen().row_text(23).substr(53, tail.size()), tail);
    // While the weight waits, "Kg." is gone and the hint "(l/m/p)" is still there.
    EXPECT_EQ(last_seen().row_text(12).substr(27, 4), "peso");
    EXPECT_EQ(last_seen().row_text(12).substr(32, 8), std::string(7, '\x16') + " ");
    EXPECT_EQ(last_seen().row_text(12).substr(61, 7), "(l/m/p)");
}

struct ShownAgainCase {
    std::vector<std::string> entries;
    int column;
    std::string cells;
};

class CalorieShowsValuesAgain : public CalorieTest,
                                public ::testing::WithParamInterface<ShownAgainCase> {};

TEST_P(CalorieShowsValuesAgain, OverTheTypedText) {
    type_person(GetParam().entries);
    EXPECT_EQ(run(), "waiting");
    const ShownAgainCase& c = GetParam();
    EXPECT_EQ(last_seen().row_text(12).substr(c.column - 1, c.cells.size()), c.cells);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalorieShowsValuesAgain,
                         ::testing::Values(ShownAgainCase{{"x", "70"}, 33, " 70.00  "},
                                           ShownAgainCase{{"x", "72.5"}, 33, " 72.50  "},
                                           ShownAgainCase{{"x", ""}, 33, "  0.00  "},
                                           ShownAgainCase{{"x", "1234"}, 33, "%1234.00"},
                                           ShownAgainCase{{"x", "70", "moder"}, 62, "moder  "},
                                           ShownAgainCase{{"x", "70", ""}, 62, "       "}),
                         [](const auto& param_info) {
                             return "Case" + std::to_string(param_info.index);
                         });

class CalorieEsc : public CalorieTest, public ::testing::WithParamInterface<int> {};

// ESC after n entries: in the name, the weight or the activity field, or at the final wait.
TEST_P(CalorieEsc, ClearsInGreyOnBlackAndStartsTheMenu) {
    const std::vector<std::string> person{"Mario", "70", "L"};
    type_person({person.begin(), person.begin() + GetParam()});
    backend.type("12\x1b");
    EXPECT_EQ(run(), "started PRIMOLA.EXE");
    const Screen& screen = console.screen();
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(screen.row_text(row), std::string(80, ' ')) << row;
        EXPECT_EQ(screen.cell(row, 40).attribute, kGreyBlack) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryField, CalorieEsc, ::testing::Range(0, 4));

TEST_F(CalorieTest, EnterAtTheFinalWaitStartsAnEmptyPageInBlue) {
    type_person({"Mario Rossi", "70", "P"});
    backend.type("\r");
    EXPECT_EQ(run(), "waiting");
    const Screen& screen = last_seen();
    EXPECT_EQ(screen.row_text(10),
              framed_row({{4, "CONSUMO CALORICO DI:"}, {26, std::string(40, '\x16')}}, ' '));
    for (int row : {12, 15, 16, 17, 18, 21})
        EXPECT_EQ(screen.row_text(row), framed_row({})) << row;
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(screen.cell(row, 1).attribute >> 4, 1) << row;
        EXPECT_EQ(screen.cell(row, 80).attribute >> 4, 1) << row;
    }
}

TEST_F(CalorieTest, OnlyTheOneCharacterSOrSPrints) {
    type_person({"Mario Rossi", "70", "P"});
    backend.type("xq \t");
    backend.type_key({KeyEvent::Kind::Extended, 'S'});
    backend.type_key({KeyEvent::Kind::Extended, 31});  // Alt+S
    EXPECT_EQ(run(), "waiting");
    const Screen& before = backend.seen[backend.seen.size() - 7];
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(last_seen().row_text(row), before.row_text(row)) << row;
    EXPECT_EQ(printer.opened, 0);
}

TEST_F(CalorieTest, SPrintsTheReportAgainAndAgainAndConfirmsOnRow20) {
    type_person({"Mario Rossi", "70", "L"});
    backend.type("S");
    backend.type("s");
    EXPECT_EQ(run(), "waiting");
    const Screen& screen = last_seen();
    EXPECT_EQ(screen.row_text(20), framed_row({{4, " OK Ho stampato."}}));
    EXPECT_EQ(screen.cell(20, 5).attribute, kKeys);
    const Screen& before = backend.seen[backend.seen.size() - 3];
    for (int row = 1; row <= 25; ++row) {
        if (row == 20) continue;
        EXPECT_EQ(screen.row_text(row), before.row_text(row)) << row;
    }
    const std::string one = printer.bytes.substr(0, printer.bytes.size() / 2);
    EXPECT_EQ(one.substr(one.size() - 3), "\x0C\r\n");
    EXPECT_EQ(printer.bytes, one + one);
    EXPECT_EQ(printer.opened, 1);
}

TEST_F(CalorieTest, TheConfirmationGoesWithTheNextCycle) {
    type_person({"Mario Rossi", "70", "L"});
    backend.type("S\r");
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(last_seen().row_text(20), framed_row({}, ' '));
}

TEST_F(CalorieTest, APrinterFailureReachesTheTopLevel) {
    PrinterChannel failing{[]() -> std::unique_ptr<PrinterPort> {
        throw Failure(FailureCode::DeviceUnavailable, place::printer_open);
    }};
    type_person({"Mario Rossi", "70", "L"});
    backend.type("S");
    try {
        run_calorie_page(program, failing);
        FAIL() << "returned";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), 68);
    }
}

TEST_F(CalorieTest, BreakWhileAFieldWaitsStopsTheProgram) {
    type_person({"Mario"});
    backend.type("7");
    backend.type_key({KeyEvent::Kind::Break});
    EXPECT_THROW(run(), BreakStop);
}

}  // namespace
}  // namespace primola::calorie
