// SPDX-License-Identifier: GPL-3.0-or-later
// Printers that fail, under each way the suite prints: the program ends with the fatal report
// and status 255, and what a print command said is left readable on the user's screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

using Predicate = bool (*)(const PtyTerminal&);

const std::string kCommandSays = "lp: Error - no default destination available.";
// setpriv's options that run the program as the user nobody, bound by file modes as root is not.
const std::vector<std::string> kAsNobody{"--reuid=65534", "--regid=65534", "--clear-groups"};

bool finished_sheets(const PtyTerminal& t) {
    return t.row_text(14).find("HO FINITO, GRAZIE") != std::string::npos;
}

// The calculators' final wait, its key line shown.
bool results_wait(const PtyTerminal& t) {
    return t.row_text(23).find("*  S = Stampa") != std::string::npos;
}

// Keys to type, then what the screen shows once they were taken (nothing to wait for if null).
struct Step {
    std::string keys;
    Predicate then = nullptr;
};

// One way the suite prints: the program started directly, the steps to a page that can print,
// the printing keys, what the page shows after a print that went through, and the keys that
// leave for the menu and so close the printer channel.
struct PrintWay {
    const char* name;
    const char* program;
    Predicate page_waits;
    std::vector<Step> ready;
    std::vector<Step> print;
    Predicate printed;
    std::vector<Step> leave;
};

const PrintWay kPrintWays[] = {
    {"VeltReport",
     "VELT",
     [](const PtyTerminal& t) { return cursor_shown_at(t, 10, 18); },
     {{"Mario Rossi\r180\r75\rm\r90\r100\r17\r", results_wait}},
     {{"S"}},
     [](const PtyTerminal& t) { return t.text_at(19, 4, 16) == " OK Ho stampato."; },
     {{"\x1b"}}},
    {"CalorieReport",
     "CALORIE",
     [](const PtyTerminal& t) { return cursor_shown_at(t, 10, 26); },
     {{"Anna Bianchi\r70\rL\r", results_wait}},
     {{"S"}},
     [](const PtyTerminal& t) { return t.text_at(20, 4, 16) == " OK Ho stampato."; },
     {{"\x1b"}}},
    {"NotesSheets",
     "QUIRNO",
     [](const PtyTerminal& t) { return notes_command_waits(t); },
     {},
     {{"S\r",
       [](const PtyTerminal& t) {
           return t.row_text(23).find("Digitare lunghezza foglio (66 o 72)") != std::string::npos;
       }},
      {"66\r"}},
     finished_sheets,
     {{"\r", [](const PtyTerminal& t) { return !finished_sheets(t) && notes_command_waits(t); }},
      {"M\r"}}},
    {"ScreenEcho",
     "VELT",
     [](const PtyTerminal& t) { return cursor_shown_at(t, 10, 18); },
     {},
     {{"\x10"}, {"Eco\r"}},
     [](const PtyTerminal& t) { return cursor_shown_at(t, 12, 40); },
     {{"\x1b"}}},
};

// The printer's places in the report's address.
const std::string kOpening = "0003:0010";
const std::string kSending = "0003:0020";
const std::string kClosing = "0003:0030";
const std::string kKeyPrompt = "Press any key to return to system";

// A printer that fails, the report it ends in and what its command said, if anything.
struct FailingPrinter {
    const char* name;
    std::string setting;  // "FOLDER/" stands for the test's folder
    std::string message;
    std::vector<std::string> places;  // the report's address: where the failure may be met
    std::string said;
};

const FailingPrinter kFailingPrinters[] = {
    {"MissingDevice", "/dev/lp9", "Device unavailable", {kOpening}, ""},
    {"UnwritableFile", "FOLDER/STAMPA.TXT", "Permission denied", {kOpening}, ""},
    {"FullDisk", "/dev/full", "Device I/O error", {kSending}, ""},
    {"CommandThatStopsReadingAndFails",
     "|head -c 1 >/dev/null; exit 1",
     "Device I/O error",
     {kSending, kClosing},
     ""},
    {"CommandThatFails",
     "|echo \"" + kCommandSays + "\" >&2; exit 1",
     "Device I/O error",
     {kSending, kClosing},
     kCommandSays},
    {"SlowCommandThatFailsAtTheEnd",
     "|sleep 0.3; cat >/dev/null; echo \"" + kCommandSays + "\" >&2; exit 1",
     "Device I/O error",
     {kClosing},
     kCommandSays},
};

// Test parameters by name in gtest's messages.
void PrintTo(const PrintWay& way, std::ostream* out) {
    *out << way.name;
}

void PrintTo(const FailingPrinter& printer, std::ostream* out) {
    *out << printer.name;
}

// The report on the suite's screen, written over the page from the start of a row: its line,
// a line end, then the key prompt two rows down; the line.
std::optional<std::string> shown_report(const PtyTerminal& t, const PrintWay& way,
                                        const FailingPrinter& printer) {
    std::string module(way.program);
    module.resize(8, ' ');
    for (const std::string& place : printer.places) {
        const std::string line = printer.message + " in module " + module + " at address " + place;
        for (int row = 1; row + 2 <= t.rows(); ++row) {
            if (t.row_text(row).starts_with(line) && t.row_text(row + 2).starts_with(kKeyPrompt)) {
                return line;
            }
        }
    }
    return std::nullopt;
}

class FailingPrinterTest : public ::testing::TestWithParam<std::tuple<PrintWay, FailingPrinter>> {
  protected:
    // Under the user nobody when the tests run as root, who may write any file: the folder
    // then holds copies of the programs, reachable whatever the build folder's modes.
    std::unique_ptr<PtyTerminal> start(const PrintWay& way, const std::string& printer,
                                       bool unprivileged) {
        PtyOptions options;
        const std::string program = (folder.path() / (std::string(way.program) + ".EXE")).string();
        if (unprivileged) {
            for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
                if (!entry.is_symlink()) continue;
                const auto target = std::filesystem::read_symlink(entry.path());
                std::filesystem::remove(entry.path());
                std::filesystem::copy_file(target, entry.path());
            }
            std::filesystem::permissions(folder.path(), std::filesystem::perms(0755));
            options.program = "setpriv";
            options.args = kAsNobody;
            options.args.push_back(program);
        } else {
            options.program = program;
        }
        options.cwd = folder.path().string();
        options.env = {{"PRIMOLA_PRINTER", printer}};
        auto t = std::make_unique<PtyTerminal>(options);
        EXPECT_TRUE(t->wait_until(way.page_waits, 10s)) << t->dump();
        return t;
    }

    // Types each step, stopping early when the fatal report is already there.
    static void take_steps(PtyTerminal& t, const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            if (key_prompt_shown(t)) return;
            t.send(step.keys);
            if (step.then == nullptr) continue;
            ASSERT_TRUE(t.wait_until(
                [&](const PtyTerminal& s) { return step.then(s) || key_prompt_shown(s); }, 10s))
                << t.dump();
        }
    }

    SuiteFolder folder{
        PRIMOLA_SUITE_DIR,
        {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE", "QUIRNO", "TESTO01.prg"}};
};

TEST_P(FailingPrinterTest, EndsWithTheFatalReportAndStatus255) {
    // Plain references: a lambda below captures the way, which a structured binding cannot be.
    const auto& way = std::get<0>(GetParam());
    const auto& printer = std::get<1>(GetParam());
    std::string setting = printer.setting;
    const bool names_file = setting.starts_with("FOLDER/");
    if (names_file) {
        setting = (folder.path() / setting.substr(7)).string();
        std::ofstream(setting) << "";
        ::chmod(setting.c_str(), 0444);
    } else if (setting.front() != '|') {
        // /dev/full must be there, the ninth printer port must not.
        ASSERT_EQ(std::filesystem::exists(setting), setting != "/dev/lp9") << setting;
    }
    auto t = start(way, setting, names_file && ::geteuid() == 0);
    take_steps(*t, way.ready);
    take_steps(*t, way.print);
    ASSERT_TRUE(t->wait_until(
        [&](const PtyTerminal& s) { return way.printed(s) || key_prompt_shown(s); }, 10s))
        << t->dump();
    // A failure that only shows when the channel closes comes with the hand-over.
    take_steps(*t, way.leave);
    ASSERT_TRUE(t->wait_until(key_prompt_shown, 10s)) << t->dump();

    const std::optional<std::string> report = shown_report(*t, way, printer);
    ASSERT_TRUE(report.has_value()) << printer.message << "\n" << t->dump();
    EXPECT_EQ(t->raw_output().find("no default destination"), std::string::npos)
        << "the command's words on the suite's screen\n"
        << t->dump();

    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(10s), 255);
    EXPECT_TRUE(t->cooked());
    // The report, what the command said and the prompt on lines of their own on the user's
    // screen.
    const std::string after = "\n" + t->screen_text() + "\n";
    const std::size_t report_at = after.find("\n" + *report + "\n");
    ASSERT_NE(report_at, std::string::npos) << t->dump();
    const std::size_t prompt_at = after.find("\n" + kKeyPrompt + "\n", report_at);
    EXPECT_NE(prompt_at, std::string::npos) << t->dump();
    if (!printer.said.empty()) {
        const std::size_t said_at = after.find("\n" + printer.said + "\n", report_at);
        EXPECT_LT(said_at, prompt_at) << t->dump();
    }
}

INSTANTIATE_TEST_SUITE_P(EachWay, FailingPrinterTest,
                         ::testing::Combine(::testing::ValuesIn(kPrintWays),
                                            ::testing::ValuesIn(kFailingPrinters)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    std::get<1>(test.param).name;
                         });

}  // namespace
}  // namespace primola::e2e
