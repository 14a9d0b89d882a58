// SPDX-License-Identifier: GPL-3.0-or-later
// What both calculators' pages do alike: the restart on an empty name, the final key wait,
// the repeated report and the ways out.
#include <gtest/gtest.h>

#include "bmi/velt.h"
#include "calorie/calorie.h"
#include "core/key_codes.h"
#include "tests/support/calculator_page.h"
#include "tests/support/failure_code.h"

namespace primola {
namespace {

using harness::cp437;
using test_support::CalculatorPage;
using test_support::kBrightWhiteOnBlack;
using test_support::kGreyOnBlack;
using test_support::kLightCyanOnBlue;

// Runs the same key scripts against both calculators' pages and checks that they react alike. A
// record supplies the page loop and the entries that fill the page, and the fixture hands the loop
// to CalculatorPage. Each test queues its keys in the backend before it calls run(), which returns
// "waiting" when the page wants a further key and "started PRIMOLA.EXE" when the page has left for
// the menu. The screens in backend.seen follow the keys, so counting back from the end finds the
// page as it was before a given key. A second suite repeats ESC after every possible number of
// entries.
struct Calculator {
    const char* name;
    CalculatorPage::PageLoop page_loop;
    // The list must be complete: the tests of the final wait type all of it to get there, and the
    // ESC cases take their upper bound from its size.
    std::vector<std::string> person;  // every entry of the page, the name first
    int confirmation_row;
    std::vector<std::string> pictures;  // values the page writes through a picture, for the person
};

const Calculator kVelt{"VELT",
                       bmi::run_bmi_page,
                       {"Mario", "180", "75", "m", "90", "100", "17"},
                       19,
                       {"180", " 75.00", " 90", "100", " 17"}};
// The figures follow from the weight of 70: 70 x 24 = 1,680, then 1,680 x 1.35 = 2,268 and 1,680 x
// 1.40 = 2,352.
const Calculator kCalorie{"CALORIE",
                          calorie::run_calorie_page,
                          {"Mario", "70", "L"},
                          20,
                          {" 70.00", cp437(" Il metabolismo basale è:   1,680.00"),
                           cp437(" Calorie consumate al dì, minimo:    2,268.00"),
                           cp437(" Calorie consumate al dì, massimo:   2,352.00")}};

// GoogleTest finds this overload by argument lookup and prints the name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const Calculator& calculator, std::ostream* out) {
    *out << calculator.name;
}

class BothCalculators : public CalculatorPage, public ::testing::WithParamInterface<Calculator> {
  protected:
    // GetParam() is static and its value is set before the fixture is built, so it can be read
    // while the first base is still under construction.
    BothCalculators() : CalculatorPage(GetParam().name, GetParam().page_loop) {}

    const Calculator& calculator() const { return GetParam(); }

    // The background of columns 1 and 80, which lie outside the frame, on every row it clears.
    static std::string outside_backgrounds(const Screen& screen) {
        std::string backgrounds;
        for (int row = 1; row <= 24; ++row) {
            // The high four bits of an attribute are the background, so 0x1F adds '1' and 0x07
            // adds '0'. Two columns on 24 rows make a string of 48 digits.
            for (int column : {1, 80})
                backgrounds += static_cast<char>('0' + (screen.cell(row, column).attribute >> 4));
        }
        return backgrounds;
    }

    // Compares characters only, so two pages that differ just in colour still match. Rows count
    // from 1, hence the default of 0 skips none.
    static void expect_same_text(const Screen& screen, const Screen& expected,
                                 int skipped_row = 0) {
        for (int row = 1; row <= 25; ++row) {
            if (row == skipped_row) continue;
            EXPECT_EQ(screen.row_text(row), expected.row_text(row)) << row;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Calculators, BothCalculators, ::testing::Values(kVelt, kCalorie),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_P(BothCalculators, AnEmptyNameDrawsTheSamePageAgainOnABlackClear) {
    backend.type("\r");
    EXPECT_EQ(run(), "waiting");
    // One screen is seen before Enter and one after it. ASSERT stops here on another count, since
    // front() needs a screen to exist.
    ASSERT_EQ(backend.seen.size(), 2u);
    expect_same_text(last_seen(), backend.seen.front());
    EXPECT_EQ(outside_backgrounds(backend.seen.front()), std::string(48, '0'));
    EXPECT_EQ(last_seen().cell(12, 1).attribute, kBrightWhiteOnBlack);  // the editor's 15 on 0
}

TEST_P(BothCalculators, EnterAtTheFinalWaitStartsAnEmptyPageOnABlueClear) {
    type_entries(calculator().person);
    // S comes before Enter so that a confirmation is on the screen; the comparison with the first
    // page then proves that the restart removes it.
    backend.type("S\r");
    EXPECT_EQ(run(), "waiting");
    expect_same_text(last_seen(), backend.seen.front());  // the confirmation has gone too
    EXPECT_EQ(outside_backgrounds(last_seen()), std::string(48, '1'));
    EXPECT_EQ(last_seen().cell(25, 1).attribute, kGreyOnBlack);  // row 25 is never cleared
}

TEST_P(BothCalculators, AtTheFinalWaitOnlyTheOneCharacterSOrSPrints) {
    type_entries(calculator().person);
    backend.type("xq \tT");
    // An extended key carries a scan code, not a character. This one has the same number as the
    // letter S and must still not print.
    backend.type_key({KeyEvent::Kind::Extended, 'S'});
    // The table is indexed from 'a', so 's' - 'a' = 18 picks the scan code of Alt+S.
    backend.type_key({KeyEvent::Kind::Extended, scan::kAltLetters['s' - 'a']});
    backend.type_key({KeyEvent::Kind::Extended, scan::kUp});
    EXPECT_EQ(run(), "waiting");
    // Eight keys were typed at the final wait, five characters and three extended keys. The ninth
    // screen from the end is therefore the one before the first of them.
    expect_same_text(last_seen(), backend.seen[backend.seen.size() - 9]);
    EXPECT_EQ(printer.opened, 0);
}

TEST_P(BothCalculators, SAndLowerCaseSPrintTheSameReportAgainAndConfirm) {
    type_entries(calculator().person);
    backend.type("S");
    backend.type("s");
    backend.type("S");
    EXPECT_EQ(run(), "waiting");
    // Three keys follow the final wait, so the fourth screen from the end is the finished page
    // before any printing.
    const Screen& waiting = backend.seen[backend.seen.size() - 4];
    const int row = calculator().confirmation_row;
    EXPECT_EQ(last_seen().row_text(row).substr(3, 17), " OK Ho stampato. ");
    EXPECT_EQ(last_seen().cell(row, 5).attribute, kLightCyanOnBlue);
    // The confirmation row is the one place where printing may change the text.
    expect_same_text(last_seen(), waiting, row);

    // A third of the output is taken as one report. If the three differed in length or content,
    // the comparison with one + one + one would fail.
    const std::string one = printer.bytes.substr(0, printer.bytes.size() / 3);
    EXPECT_EQ(one.substr(one.size() - 3), "\x0C\r\n");
    EXPECT_EQ(printer.bytes, one + one + one);
    // The printer is opened for the first report and stays open for the next two.
    EXPECT_EQ(printer.opened, 1);
}

// Ctrl+P on: what the page writes reaches the echo, each line end as CR LF, the pictures' too.
TEST_P(BothCalculators, EveryLineEndReachesTheEchoAsCrLf) {
    std::string echoed;
    console.set_echo_sink([&](std::string_view bytes) { echoed += bytes; });
    // The toggle is queued ahead of the entries, so the echo is already on when the values are
    // written.
    backend.type_key({KeyEvent::Kind::EchoToggle});
    type_entries(calculator().person);
    EXPECT_EQ(run(), "waiting");
    for (const std::string& picture : calculator().pictures)
        EXPECT_NE(echoed.find(picture + "\r\n"), std::string::npos) << picture;
}

TEST_P(BothCalculators, APrinterFailureIsLeftToTheFatalReport) {
    // The return type is spelled out because a lambda that only throws would otherwise be deduced
    // to return void.
    PrinterChannel failing{[]() -> std::unique_ptr<PrinterPort> {
        throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen);
    }};
    type_entries(calculator().person);
    backend.type("S");
    // A plain EXPECT_THROW would not look at the code inside the exception, so the failure is
    // caught by hand; FAIL() covers a normal return.
    try {
        run_with(failing);
        FAIL() << "returned";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), 68);
    }
}

TEST_P(BothCalculators, BreakWhileAFieldWaitsStopsTheProgram) {
    type_entries({"Mario"});
    // The second field holds an unfinished entry when Break arrives. Unlike ESC, Break leaves
    // run() as an exception.
    backend.type("7");
    backend.type_key({KeyEvent::Kind::Break});
    EXPECT_THROW(run(), BreakStop);
}

// ESC after the first n entries: in every field, then at the final wait.
struct EscCase {
    Calculator calculator;
    int entries_before;
};

void PrintTo(const EscCase& c, std::ostream* out) {
    *out << c.calculator.name << " after " << c.entries_before << " entries";
}

std::vector<EscCase> every_place_of_esc() {
    std::vector<EscCase> cases;
    for (const Calculator& calculator : {kVelt, kCalorie}) {
        // The bound is inclusive: with n equal to the size, all fields are filled and ESC meets
        // the final wait. That gives 8 cases for VELT and 4 for CALORIE.
        for (int n = 0; n <= static_cast<int>(calculator.person.size()); ++n)
            cases.push_back({calculator, n});
    }
    return cases;
}

class EscInEitherCalculator : public CalculatorPage, public ::testing::WithParamInterface<EscCase> {
  protected:
    EscInEitherCalculator()
        : CalculatorPage(GetParam().calculator.name, GetParam().calculator.page_loop) {}
};

TEST_P(EscInEitherCalculator, ClearsInGreyOnBlackAndStartsTheMenu) {
    const std::vector<std::string>& person = GetParam().calculator.person;
    type_entries({person.begin(), person.begin() + GetParam().entries_before});
    // The two digits leave text in the open field before ESC. At the final wait they are keys that
    // do nothing.
    backend.type("12\x1b");
    EXPECT_EQ(run(), "started PRIMOLA.EXE");
    // The clear happens after the last key has been read, so the console's present screen is
    // checked and not the last one seen at a wait.
    const Screen& screen = console.screen();
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(screen.row_text(row), std::string(80, ' ')) << row;
        EXPECT_EQ(screen.cell(row, 40).attribute, kGreyOnBlack) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPlace, EscInEitherCalculator,
                         ::testing::ValuesIn(every_place_of_esc()), [](const auto& param_info) {
                             // The count keeps the names unique within a calculator, from
                             // VELTAfter0 to VELTAfter7.
                             return std::string(param_info.param.calculator.name) + "After" +
                                    std::to_string(param_info.param.entries_before);
                         });

}  // namespace
}  // namespace primola
