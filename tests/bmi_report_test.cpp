// SPDX-License-Identifier: GPL-3.0-or-later
#include "bmi/report.h"

#include <gtest/gtest.h>

#include "harness/printed_report.h"
#include "tests/support/memory_backend.h"
#include "tests/support/page_colors.h"
#include "tests/support/readable_cases.h"
#include "tests/support/recording_printer.h"

namespace primola::bmi {
namespace {

using primola::harness::cp437;
using primola::harness::printed_report;
using primola::test_support::kLightCyanOnBlue;
using primola::test_support::MemoryBackend;
using primola::test_support::RecordingPrinter;
using primola::test_support::SnoopingPort;
using primola::test_support::SnoopLog;

// Fills Measurements by position, in the order of its fields, so the two orders have to change
// together; here the wrist comes last.
Measurements person(std::string name, float height, float weight, std::string sex, float waist,
                    float hips, float wrist) {
    return {std::move(name), height, weight, std::move(sex), waist, hips, wrist};
}

struct ReportCase {
    const char* what;
    Measurements measurements;
    std::vector<std::string> body;  // from the name line to the last line before the form feed
};

void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << c.what;
}

// The members are declared in the order they lean on each other: the console takes the backend and
// the channel the printer's opener, so each is built after what it uses and torn down before it.
// GoogleTest builds a new fixture for each case, so printer.bytes holds one report.
class PrintsTheReport : public ::testing::TestWithParam<ReportCase> {
  protected:
    MemoryBackend backend;
    Console console{backend};
    RecordingPrinter printer;
    PrinterChannel channel{printer.opener()};
};

TEST_P(PrintsTheReport, ByteForByte) {
    Results results;
    print_bmi_report(console, channel, GetParam().measurements, results);
    EXPECT_EQ(printer.bytes, printed_report(GetParam().body));
    // The caller's results must come back filled: the frame is worked out again from the index and
    // ratio left there.
    EXPECT_EQ(results.evaluation.frame,
              evaluate_measurements(GetParam().measurements, results.bmi, results.ratio).frame);
}

// The last case goes past the fields. Height 1.75 is taken as centimetres, so it shows as 2 and
// the index is 1000 / (0.0175 * 0.0175) = 3265306, too wide for its field and so printed whole
// after a %, like the weight. Hips of 0 leave no ratio, and "uomo" gets no verdict, so the body
// ends with the maximum weight. In the second case a name of forty characters is printed uncut.
INSTANTIATE_TEST_SUITE_P(
    EachSexGroup, PrintsTheReport,
    ::testing::Values(
        ReportCase{
            "a man",
            person("Mario Rossi", 180, 75, "M", 90, 100, 17),
            {" B.M.I.  DI: Mario Rossi", "", " L'altezza è:  cm.    180",
             " Il peso è:    Kg.  75.00", " Il sesso è:            M", " La vita è:    cm.     90",
             " I fianchi:    cm.    100", " Il polso è:   cm.     17",
             " Il rapporto vita/fianchi è   0.90", " Il valore del B.M.I. è  23.15",
             " La corporatura è NORMALE", " B.M.I. O.K * Saggia amministrazione delle calorie!",
             " Il peso consigliato è: Min. Kg.  74.53", " Il peso consigliato è: Max. Kg.  77.73",
             " Il rapporto vita/fianchi è nella norma."}},
        ReportCase{
            "a woman with an alarm",
            person("Anna Bianchi con un nome lungo quaranta!", 160, 80.5f, "f", 85, 100, 19),
            {" B.M.I.  DI: Anna Bianchi con un nome lungo quaranta!", "",
             " L'altezza è:  cm.    160", " Il peso è:    Kg.  80.50", " Il sesso è:            f",
             " La vita è:    cm.     85", " I fianchi:    cm.    100", " Il polso è:   cm.     19",
             " Il rapporto vita/fianchi è   0.85", " Il valore del B.M.I. è  31.45",
             " La corporatura è ROBUSTA", " B.M.I. oltre i limiti. Allarme rosso!",
             " Il peso consigliato è: Min. Kg.  61.45", " Il peso consigliato è: Max. Kg.  63.97",
             " Rapporto vita/fianchi fuori norma! Consultare il dietologo"}},
        ReportCase{"sex group other: no verdict line",
                   person("", 1.75f, 1000, "uomo", 0, 0, 0),
                   {" B.M.I.  DI: ", "", " L'altezza è:  cm.      2", " Il peso è:    Kg. %1000.00",
                    " Il sesso è:            uomo", " La vita è:    cm.      0",
                    " I fianchi:    cm.      0", " Il polso è:   cm.      0",
                    " Il rapporto vita/fianchi è   n.c.", " Il valore del B.M.I. è %3265306.00",
                    " La corporatura è ESILE", " B.M.I. oltre i limiti. Allarme rosso!",
                    " Il peso consigliato è: Min. Kg.   0.02",
                    " Il peso consigliato è: Max. Kg.   0.01"}}),
    [](const auto& param_info) {
        return primola::test_support::sentence_name(param_info.param.what);
    });

TEST(BmiReport, IsOneJobNamedAfterThePerson) {
    MemoryBackend backend;
    Console console{backend};
    RecordingPrinter printer;
    PrinterChannel channel{printer.opener()};
    Results results;
    print_bmi_report(console, channel, person("Mario Rossi", 180, 75, "M", 90, 100, 17), results);
    print_bmi_report(console, channel, person("Anna", 160, 60, "F", 70, 90, 15), results);
    ASSERT_EQ(printer.jobs.size(), 2u);
    EXPECT_EQ(printer.printed_titles(),
              (std::vector<std::string>{"VELT - Mario Rossi", "VELT - Anna"}));
    EXPECT_EQ(printer.jobs[0].job.sheet_lines, 66);
    // The two jobs put together are the whole output, so no byte goes out outside a job.
    EXPECT_EQ(printer.jobs[0].bytes + printer.jobs[1].bytes, printer.bytes);
    EXPECT_TRUE(printer.jobs[0].bytes.ends_with("\x0C\r\n"));
}

TEST(BmiReport, ConfirmsOnRow19OnlyOnceThePrinterConfirmsTheWholeReport) {
    MemoryBackend backend;
    Console console{backend};
    SnoopLog log;
    // The opener keeps references to the backend and the log, so both are declared before the
    // channel that holds it.
    PrinterChannel channel{[&] { return std::make_unique<SnoopingPort>(backend, 19, log); }};
    Results results;
    print_bmi_report(console, channel, person("Mario", 180, 75, "M", 90, 100, 17), results);
    // One mark for each byte sent and two after the last; the count comes from the log, so a
    // longer report doesn't upset the test.
    EXPECT_EQ(log.confirmed, std::string(log.bytes.size(), '-') + "=-");
    // The waiting text is padded to the sixteen columns of the confirmation, which therefore
    // covers it fully.
    EXPECT_EQ(log.waiting_row.substr(3, 16), " In stampa...   ");
    EXPECT_EQ(console.screen().row_text(19).substr(3, 16), " OK Ho stampato.");
    EXPECT_EQ(console.screen().cell(19, 4).attribute, kLightCyanOnBlue);
    // 75 / 3.24 = 23.148: the results keep the unrounded index, since the 23.15 of the page would
    // miss the tolerance.
    EXPECT_NEAR(results.bmi, 23.148f, 0.001f);
}

TEST(BmiReport, AReportThePrinterRefusesIsNeverConfirmed) {
    MemoryBackend backend;
    Console console{backend};
    SnoopLog log;
    PrinterChannel channel{[&] { return std::make_unique<SnoopingPort>(backend, 19, log, true); }};
    Results results;
    try {
        print_bmi_report(console, channel, person("Mario", 180, 75, "M", 90, 100, 17), results);
        // Reached only if the print returns normally; the refusal must come out as a Failure.
        FAIL() << "the refused report was confirmed";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), 27);
    }
    // Looked at after the failure, and over the whole row, so a confirmation in any column is
    // caught.
    EXPECT_EQ(console.screen().row_text(19).find("OK Ho stampato."), std::string::npos);
}

}  // namespace
}  // namespace primola::bmi
