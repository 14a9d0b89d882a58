// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-over between the programs of the suite in a real terminal: keys typed ahead reach the
// next program in order, the terminal never drops back to the user's line mode on the way (no
// echo, Enter as typed, Ctrl+C a key and never a signal), and the terminal's settings at the
// end are the user's own.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <tuple>

#include "harness/job_shell.h"
#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"
#include "tests/support/expect_texts.h"
#include "tests/support/script_program.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

using std::chrono::microseconds;

// A studio's terminal as its user set it up, unlike a new terminal's settings and unlike the
// suite's: Backspace sends ^H, no flow control, control characters echoed as they are.
termios studios_own_modes() {
    int master = -1;
    int child = -1;
    termios modes{};
    if (::openpty(&master, &child, nullptr, nullptr, nullptr) == 0) {
        ::tcgetattr(child, &modes);
        ::close(child);
        ::close(master);
    }
    modes.c_cc[VERASE] = '\b';
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    return modes;
}

// What the terminal sends for the menu's Down while a program of the suite has the cursor keys
// in their application mode.
constexpr std::string_view kDown = "\x1bOB";

bool menu_highlights_entry_3(const PtyTerminal& t) {
    return t.text_at(17, 25, 26) == "-> LE CALORIE DI UN GIORNO" && t.text_at(24, 79, 1) == "╝";
}

bool notes_page_1_waits(const PtyTerminal& t) {
    return t.text_at(21, 2, 3) == "╟──" && notes_command_waits(t);
}

// Bytes the terminal itself echoed: a typed entry, its Enter as a line end or as ^M, and the
// next entry, which the suite never writes so.
bool echoed(const std::string& output, const std::string& entry, const std::string& next) {
    return std::regex_search(output, std::regex(entry + "(\\r|\\n|\\^M|\\^J)+" + next));
}

class HandOver : public ::testing::Test {
  protected:
    // The menu started by the user on the studio's terminal, drawn and waiting.
    std::unique_ptr<PtyTerminal> start_menu() const {
        PtyOptions options;
        options.program = (folder.path() / "PRIMOLA.EXE").string();
        options.cwd = folder.path().string();
        options.env = {{"PRIMOLA_PRINTER", (folder.path() / "STAMPA.TXT").string()}};
        options.modes = studios_own_modes();
        auto t = std::make_unique<PtyTerminal>(options);
        EXPECT_TRUE(t->wait_until(menu_drawn, 10s)) << t->dump();
        return t;
    }

    // From the menu to the notes viewer's first page.
    std::unique_ptr<PtyTerminal> start_notes() const {
        auto t = start_menu();
        t->send(kUp);
        EXPECT_TRUE(t->wait_until([](const PtyTerminal& s) {
            return s.text_at(13, 25, 17) == "-> NOTE SUL B M I";
        })) << t->dump();
        t->send("\r");
        EXPECT_TRUE(t->wait_until(notes_page_1_waits, 10s)) << t->dump();
        return t;
    }

    // ESC until the menu ends the suite: status 0, the studio's settings back as they were.
    static void leave_the_suite(PtyTerminal& t) {
        for (int tries = 0; tries < 3 && !t.wait_exit(200ms).has_value(); ++tries) {
            t.send("\x1b");
            t.wait_until(menu_drawn, 5s);
        }
        EXPECT_EQ(t.wait_exit(5s), 0) << t.dump();
        expect_settings_given_back(t);
    }

    static void expect_settings_given_back(const PtyTerminal& t) {
        const std::optional<termios> now = t.modes();
        ASSERT_TRUE(now.has_value());
        EXPECT_TRUE(same_modes(*now, t.modes_at_start()))
            << modes_difference(*now, t.modes_at_start());
        EXPECT_TRUE(t.cursor().visible);
    }

    static constexpr std::string_view kUp = "\x1bOA";

    SuiteFolder folder{
        PRIMOLA_SUITE_DIR,
        {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE", "QUIRNO", "TESTO01.prg"}};
};

TEST_F(HandOver, AWholePersonTypedWithTheMenusEnterFillsTheBmiPageAndPrints) {
    auto t = start_menu();
    t->send("\r" + kMarioTyped + "S");
    // The page is drawn at once with the confirmation, row 19 before the rows below it.
    ASSERT_TRUE(t->wait_until(
        [](const PtyTerminal& s) {
            return bmi_results_shown(s) && s.text_at(19, 4, 16) == " OK Ho stampato.";
        },
        10s))
        << t->dump();
    expect_texts(*t, kMarioResults);
    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(menu_drawn, 10s)) << t->dump();
    EXPECT_EQ(folder.read("STAMPA.TXT"), bmi_report_for_mario());
    leave_the_suite(*t);
}

TEST_F(HandOver, TheNotesCommandMWithDownAndEnterStartsTheCalorieCalculator) {
    auto t = start_notes();
    t->send("M\r" + std::string(kDown) + "\r");
    ASSERT_TRUE(t->wait_until(calorie_name_field_waits, 10s)) << t->dump();
    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(menu_drawn, 10s)) << t->dump();
    leave_the_suite(*t);
}

// Keys written at a time after the key that hands over: a whole person after the menu's Enter,
// Down and Enter after the notes' M and Enter.
struct TypedAfter {
    const char* name;
    bool from_the_notes;
};

const TypedAfter kWays[] = {{"MenuToVelt", false}, {"NotesToMenu", true}};
const int kDelaysUs[] = {500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000, 11000, 15000};
constexpr int kTries = 3;

class TypedDuringTheHandOver : public HandOver,
                               public ::testing::WithParamInterface<std::tuple<TypedAfter, int>> {};

TEST_P(TypedDuringTheHandOver, ArrivesWholeAndUnechoed) {
    const auto& [way, delay_us] = GetParam();
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        auto t = way.from_the_notes ? start_notes() : start_menu();
        const std::size_t before = t->bytes_received();
        t->send(way.from_the_notes ? "M\r" : "\r");
        std::this_thread::sleep_for(microseconds(delay_us));
        if (way.from_the_notes) {
            t->send(std::string(kDown) + "\r");
            ASSERT_TRUE(t->wait_until(calorie_name_field_waits, 10s)) << t->dump();
            t->send("\x1b");
        } else {
            t->send(kMarioTyped);
            ASSERT_TRUE(t->wait_until(bmi_results_shown, 10s)) << t->dump();
            expect_texts(*t, kMarioResults);
            t->send("\x1b");
        }
        ASSERT_TRUE(t->wait_until(menu_drawn, 10s)) << t->dump();
        const std::string sent = t->raw_output().substr(before);
        EXPECT_FALSE(echoed(sent, "Mario Rossi", "180") || echoed(sent, "180", "75"));
        leave_the_suite(*t);
    }
}

// Ctrl+C typed with the key that hands over, in the same write: the program handing over reads
// it before it goes. QUIRNO checks its break key on the way out, so it stops with "*Break*";
// the menu has no break key and hands the Ctrl+C on, so VELT stops with it.
struct CtrlCTypedAhead {
    const char* name;
    bool from_the_notes;
    const char* keys;
    const char* stopped_program;
};

const CtrlCTypedAhead kTypedAhead[] = {
    {"NotesCommandM", true, "M\r\x03", "QUIRNO.EXE"},
    {"MenuEnter", false, "\r\x03", "VELT.EXE"},
};

std::string typed_ahead_name(const ::testing::TestParamInfo<CtrlCTypedAhead>& info) {
    return info.param.name;
}

class CtrlCBeforeTheHandOver : public HandOver,
                               public ::testing::WithParamInterface<CtrlCTypedAhead> {};

TEST_P(CtrlCBeforeTheHandOver, IsABreakOfTheProgramThatReadsIt) {
    const CtrlCTypedAhead& typed = GetParam();
    auto t = typed.from_the_notes ? start_notes() : start_menu();
    t->send(typed.keys);
    ASSERT_TRUE(t->wait_until(key_prompt_shown, 10s)) << t->dump();
    EXPECT_NE(t->screen_text().find("*Break*"), std::string::npos) << t->dump();
    EXPECT_EQ(t->running_program(), typed.stopped_program);
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 0) << t->dump();
    expect_settings_given_back(*t);
}

INSTANTIATE_TEST_SUITE_P(Each, CtrlCBeforeTheHandOver, ::testing::ValuesIn(kTypedAhead),
                         typed_ahead_name);

// Ctrl+C at a time after the next program has started, while it sets itself up: that
// program's break key, never a signal. VELT stops with "*Break*"; the menu, which has no break
// key, ignores it.
class CtrlCAfterTheHandOver : public HandOver,
                              public ::testing::WithParamInterface<std::tuple<TypedAfter, int>> {};

TEST_P(CtrlCAfterTheHandOver, IsTheNextProgramsBreakKeyNeverASignal) {
    const auto& [way, delay_us] = GetParam();
    const std::string next = way.from_the_notes ? "PRIMOLA.EXE" : "VELT.EXE";
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        auto t = way.from_the_notes ? start_notes() : start_menu();
        t->send(way.from_the_notes ? "M\r" : "\r");
        ASSERT_TRUE(t->wait_until(
            [&next](const PtyTerminal& s) { return s.running_program() == next; }, 10s))
            << t->dump();
        std::this_thread::sleep_for(microseconds(delay_us));
        t->send("\x03");
        if (way.from_the_notes) {
            ASSERT_TRUE(t->wait_until(menu_drawn, 10s)) << t->dump();
            t->send(kDown);
            ASSERT_TRUE(t->wait_until(menu_highlights_entry_3, 10s)) << t->dump();
            leave_the_suite(*t);
            continue;
        }
        ASSERT_TRUE(t->wait_until(key_prompt_shown, 10s)) << t->dump();
        EXPECT_NE(t->screen_text().find("*Break*"), std::string::npos) << t->dump();
        answer_key_prompt(*t);
        EXPECT_EQ(t->wait_exit(5s), 0) << t->dump();
        expect_settings_given_back(*t);
    }
}

// A signal from outside at a time after the key that hands over: the program it reaches, the
// one handing over or the one started, dies of it with the studio's settings put back. The
// exec lies within the first milliseconds, so the times are close there; a try is short.
const int kSignalDelaysUs[] = {100, 200, 300, 400, 500, 600, 800, 1000, 1500, 2000, 4000, 8000};
constexpr int kSignalTries = 10;

class SignalDuringTheHandOver : public HandOver,
                                public ::testing::WithParamInterface<std::tuple<TypedAfter, int>> {
};

TEST_P(SignalDuringTheHandOver, EndsWithTheSignalAndTheSettingsGivenBack) {
    const auto& [way, delay_us] = GetParam();
    for (int attempt = 1; attempt <= kSignalTries; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        auto t = way.from_the_notes ? start_notes() : start_menu();
        t->send(way.from_the_notes ? "M\r" : "\r");
        std::this_thread::sleep_for(microseconds(delay_us));
        ASSERT_EQ(::kill(t->pid(), SIGTERM), 0);
        EXPECT_EQ(t->wait_exit(10s), 128 + SIGTERM) << t->dump();
        const std::optional<termios> now = t->modes();
        ASSERT_TRUE(now.has_value());
        EXPECT_TRUE(same_modes(*now, t->modes_at_start()))
            << modes_difference(*now, t->modes_at_start());
    }
}

// A script of the studio's in the BMI calculator's place: it tells what it was handed (the
// signals blocked and ignored, where its descriptors lead, the suite's variables), then waits
// for a line.
constexpr const char* kReportingScript =
    "ls -l /proc/$$/fd > RESOCONTO.TXT\n"
    // Read by the shell itself: a command it started would see the mask it holds meanwhile.
    "while read -r line; do case $line in Sig[BI]*) echo \"$line\" ;; esac; done \\\n"
    "  < /proc/$$/status >> RESOCONTO.TXT\n"
    "env | grep '^PRIMOLA_' >> RESOCONTO.TXT\n"
    "echo PRONTO\n"
    "read line\n";

class AnotherProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::write_script_program(folder.path() / "VELT.EXE", kReportingScript, 0700);
    }

    SuiteFolder folder{PRIMOLA_SUITE_DIR,
                       {"PRIMOLA.EXE", "CALORIE.EXE", "QUIRNO.EXE", "QUIRNO", "TESTO01.prg"}};
};

// The value of a line "Name:<blanks>hex" of the report.
unsigned long long reported_mask(const std::string& report, const std::string& name) {
    const std::size_t at = report.find(name + ":");
    if (at == std::string::npos) return ~0ULL;
    return std::stoull(report.substr(at + name.size() + 1), nullptr, 16);
}

TEST_F(AnotherProgram, InTheSuitesPlaceGetsTheUsersTerminalAndNothingOfTheSuite) {
    PtyOptions options;
    options.program = (folder.path() / "PRIMOLA.EXE").string();
    options.cwd = folder.path().string();
    options.env = {{"PRIMOLA_PRINTER", (folder.path() / "STAMPA.TXT").string()}};
    options.modes = studios_own_modes();
    PtyTerminal t(options);
    ASSERT_TRUE(t.wait_until(menu_drawn, 10s)) << t.dump();
    t.send("\r");
    ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) {
        return s.screen_text().find("PRONTO") != std::string::npos;
    })) << t.dump();

    const std::optional<termios> now = t.modes();
    ASSERT_TRUE(now.has_value());
    EXPECT_TRUE(same_modes(*now, t.modes_at_start())) << modes_difference(*now, t.modes_at_start());
    EXPECT_TRUE(on_the_main_screen(t));
    EXPECT_TRUE(t.cursor().visible);
    const std::string report = folder.read("RESOCONTO.TXT");
    EXPECT_EQ(reported_mask(report, "SigBlk"), 0u) << report;
    EXPECT_EQ(reported_mask(report, "SigIgn") & (1ULL << (SIGPIPE - 1)), 0u) << report;
    EXPECT_EQ(report.find("memfd:"), std::string::npos) << report;
    EXPECT_NE(report.find("PRIMOLA_PRINTER="), std::string::npos) << report;
    for (const char* variable : {"PRIMOLA_HAND_OVER", "PRIMOLA_CURSOR_FD", "PRIMOLA_CURSOR_STYLE",
                                 "PRIMOLA_SCREEN_ENTERED"}) {
        EXPECT_EQ(report.find(variable), std::string::npos) << report;
    }
    // Ctrl+C is the user's interrupt again.
    t.send("\x03");
    EXPECT_EQ(t.wait_exit(5s), 128 + SIGINT) << t.dump();
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<TypedAfter, int>>& info) {
    return std::string(std::get<0>(info.param).name) + "After" +
           std::to_string(std::get<1>(info.param)) + "us";
}

INSTANTIATE_TEST_SUITE_P(EachDelay, TypedDuringTheHandOver,
                         ::testing::Combine(::testing::ValuesIn(kWays),
                                            ::testing::ValuesIn(kDelaysUs)),
                         case_name);

const int kCtrlCDelaysUs[] = {0, 250, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000};

INSTANTIATE_TEST_SUITE_P(EachDelay, CtrlCAfterTheHandOver,
                         ::testing::Combine(::testing::ValuesIn(kWays),
                                            ::testing::ValuesIn(kCtrlCDelaysUs)),
                         case_name);

INSTANTIATE_TEST_SUITE_P(EachDelay, SignalDuringTheHandOver,
                         ::testing::Combine(::testing::ValuesIn(kWays),
                                            ::testing::ValuesIn(kSignalDelaysUs)),
                         case_name);

}  // namespace
}  // namespace primola::e2e
