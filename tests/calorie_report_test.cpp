// SPDX-License-Identifier: GPL-3.0-or-later
#include "calorie/report.h"

#include <gtest/gtest.h>

#include "harness/printed_report.h"
#include "tests/support/memory_backend.h"
#include "tests/support/page_colors.h"
#include "tests/support/readable_cases.h"
#include "tests/support/recording_printer.h"

namespace primola::calorie {
namespace {

using primola::harness::printed_report;
using primola::test_support::kLightCyanOnBlue;
using primola::test_support::MemoryBackend;
using primola::test_support::RecordingPrinter;
using primola::test_support::SnoopingPort;
using primola::test_support::SnoopLog;

// Prints calorie reports to a recording printer and compares what arrives, byte for byte, with the
// expected page. A case gives only the lines that depend on the person, and printed_report builds
// the complete output around them. Two further tests look at the job that carries the report and
// at the order of printing and confirming on the screen.
struct ReportCase {
    const char* what;
    CalorieEntry entry;
    std::vector<std::string> body;  // lines 11 to 18
};

void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << c.what;
}

class PrintsTheReport : public ::testing::TestWithParam<ReportCase> {
  protected:
    // Members are built in the order they are declared: the console needs the backend and the
    // channel needs the printer's opener, so each comes after what it is made from.
    MemoryBackend backend;
    Console console{backend};
    RecordingPrinter printer;
    PrinterChannel channel{printer.opener()};
};

TEST_P(PrintsTheReport, ByteForByte) {
    print_calorie_report(console, channel, GetParam().entry);
    // The whole stream is compared, so a changed line end or form feed fails just as a wrong
    // figure does.
    EXPECT_EQ(printer.bytes, printed_report(GetParam().body));
}

// The second case has an empty name, which leaves the heading's trailing blank in place, and an
// activity that falls back to sedentary work. In the third, the metabolism line reaches 78
// characters with its % mark, still short of 80.
INSTANTIATE_TEST_SUITE_P(
    People, PrintsTheReport,
    ::testing::Values(
        ReportCase{"sedentary work",
                   {"Mario Rossi", 70, "L"},
                   {" CONSUMO CALORICO DI: Mario Rossi", "", " Il peso è Kg.:  70.00",
                    " Il metabolismo basale (min. di calorie consumate a riposo) è:   1,680.00", "",
                    " Il lavoro è sedentario", " Calorie consumate al dì, minimo:    2,268.00",
                    " Calorie consumate al dì, massimo:   2,352.00"}},
        ReportCase{"no name, and an activity that is not recognised",
                   {"", 58.5f, "moder"},
                   {" CONSUMO CALORICO DI: ", "", " Il peso è Kg.:  58.50",
                    " Il metabolismo basale (min. di calorie consumate a riposo) è:   1,404.00", "",
                    " Il lavoro è sedentario", " Calorie consumate al dì, minimo:    1,895.40",
                    " Calorie consumate al dì, massimo:   1,965.60"}},
        ReportCase{
            "the largest weight: overflow marks, still no wrap",
            {"Anna Bianchi con un nome lungo quaranta!", 9999999, "p"},
            {" CONSUMO CALORICO DI: Anna Bianchi con un nome lungo quaranta!", "",
             " Il peso è Kg.: %9999999.00",
             " Il metabolismo basale (min. di calorie consumate a riposo) è: "
             "%239,999,968.00",
             "", " Il lavoro è pesante", " Calorie consumate al dì, minimo:  %407,999,936.00",
             " Calorie consumate al dì, massimo: %479,999,936.00"}}),
    [](const auto& param_info) {
        // The descriptions contain blanks, commas and a colon, which a test name may not have.
        return primola::test_support::sentence_name(param_info.param.what);
    });

TEST(CalorieReport, IsOneJobNamedAfterThePerson) {
    MemoryBackend backend;
    Console console{backend};
    RecordingPrinter printer;
    PrinterChannel channel{printer.opener()};
    print_calorie_report(console, channel, {"Anna Bianchi", 62, "M"});
    // ASSERT ends the test on another count, because jobs[0] is read below.
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_EQ(printer.printed_titles(), std::vector<std::string>{"CALORIE - Anna Bianchi"});
    // The job holds everything the printer received, so nothing was sent before or after it.
    EXPECT_EQ(printer.jobs[0].bytes, printer.bytes);
}

TEST(CalorieReport, ConfirmsOnRow20OnlyOnceThePrinterConfirmsTheWholeReport) {
    MemoryBackend backend;
    Console console{backend};
    SnoopLog log;
    // The port is given the backend and the confirmation row, so it can look at the screen while
    // the report is still being printed.
    PrinterChannel channel{[&] { return std::make_unique<SnoopingPort>(backend, 20, log); }};
    print_calorie_report(console, channel, {"Mario", 70, "P"});
    EXPECT_TRUE(log.bytes.ends_with("\x0C\r\n"));
    // The expected marks begin with one dash for every printed byte, so a confirmation that
    // appeared before the last byte would break the match.
    EXPECT_EQ(log.confirmed, std::string(log.bytes.size(), '-') + "=-");
    // The waiting text and the confirmation share the same 16 cells, columns 4 to 19, so the
    // second fully replaces the first.
    EXPECT_EQ(log.waiting_row.substr(3, 16), " In stampa...   ");
    EXPECT_EQ(console.screen().row_text(20).substr(3, 16), " OK Ho stampato.");
    EXPECT_EQ(console.screen().cell(20, 4).attribute, kLightCyanOnBlue);
    EXPECT_FALSE(console.screen().cursor_visible());
}

}  // namespace
}  // namespace primola::calorie
