// SPDX-License-Identifier: GPL-3.0-or-later
// Keys as they really arrive, in the real programs in a pseudo-terminal: the watched keys typed
// together in one read and in random pieces, a terminal that never answers the start's
// questions, a window too small that cannot grow, control characters in a name. Whatever comes,
// a program that waits is blocked, using no CPU, and reacts at once.
#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"
#include "tests/support/expect_texts.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
using Predicate = bool (*)(const PtyTerminal&);

// The CPU time the process has used, from the scheduler's own count in nanoseconds, else from
// the clock ticks of utime and stime; nothing once the process is gone.
std::optional<std::chrono::nanoseconds> cpu_time(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid) + "/";
    std::ifstream schedstat(proc + "schedstat");
    long long nanoseconds = 0;
    if (schedstat >> nanoseconds) return std::chrono::nanoseconds(nanoseconds);
    std::ifstream stat(proc + "stat");
    std::string text;
    if (!std::getline(stat, text) || text.rfind(')') == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(text.rfind(')') + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    long long user = 0;
    long long system = 0;
    fields >> user >> system;
    return std::chrono::nanoseconds((user + system) * 1'000'000'000LL / ::sysconf(_SC_CLK_TCK));
}

// A process blocked in a wait uses no CPU at all; the accounting is granular to a clock tick.
constexpr std::chrono::milliseconds kIdleAllowance{10};

// Reads the program's output until its CPU time stands still for a tenth of a second: it has
// dealt with what it was sent, however slowly a busy machine let it. One that spins never
// stands still; after a few seconds it is measured all the same.
void wait_until_still(PtyTerminal& t) {
    std::optional<std::chrono::nanoseconds> last = cpu_time(t.pid());
    for (const auto deadline = Clock::now() + 5s; last && Clock::now() < deadline;) {
        t.pump(100ms);
        const std::optional<std::chrono::nanoseconds> now = cpu_time(t.pid());
        if (now == last) return;
        last = now;
    }
}

// The CPU the program uses over the idle second after it has dealt with what it was sent; zero
// for a program that has ended meanwhile.
std::chrono::nanoseconds cpu_over_an_idle_second(PtyTerminal& t) {
    wait_until_still(t);
    const std::optional<std::chrono::nanoseconds> before = cpu_time(t.pid());
    if (!before || t.wait_exit(0ms)) return {};
    t.pump(1s);
    const std::optional<std::chrono::nanoseconds> after = cpu_time(t.pid());
    if (!after) return {};
    return *after - *before;
}

bool framed(const PtyTerminal& t) {
    return t.text_at(1, 2, 3) == "╔══" && t.text_at(24, 77, 3) == "══╝";
}

bool velt_waits(const PtyTerminal& t) {
    return framed(t) && bmi_name_field_waits(t);
}
bool calorie_waits(const PtyTerminal& t) {
    return framed(t) && calorie_name_field_waits(t);
}
bool notes_wait(const PtyTerminal& t) {
    return framed(t) && notes_command_waits(t);
}

struct ProgramCase {
    const char* name;
    const char* file;
    Predicate page_waits;
};

void PrintTo(const ProgramCase& program, std::ostream* out) {
    *out << program.name;
}

const ProgramCase kMenu{"PRIMOLA", "PRIMOLA.EXE", menu_drawn};
const ProgramCase kVelt{"VELT", "VELT.EXE", velt_waits};
const ProgramCase kCalorie{"CALORIE", "CALORIE.EXE", calorie_waits};
const ProgramCase kQuirno{"QUIRNO", "QUIRNO.EXE", notes_wait};

std::string program_name(const ::testing::TestParamInfo<ProgramCase>& info) {
    return info.param.name;
}

class KeysInTerminal : public ::testing::Test {
  protected:
    std::unique_ptr<PtyTerminal> start(const char* file, PtyOptions options = {}) const {
        options.program = (folder.path() / file).string();
        options.cwd = folder.path().string();
        options.env.emplace_back("PRIMOLA_PRINTER", (folder.path() / "STAMPA.TXT").string());
        return std::make_unique<PtyTerminal>(options);
    }

    std::unique_ptr<PtyTerminal> start_waiting(const ProgramCase& program,
                                               PtyOptions options = {}) const {
        auto t = start(program.file, std::move(options));
        EXPECT_TRUE(t->wait_until(program.page_waits, 10s)) << program.name << "\n" << t->dump();
        return t;
    }

    SuiteFolder folder{
        PRIMOLA_SUITE_DIR,
        {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE", "QUIRNO", "TESTO01.prg"}};
};

// ---------------------------------------------------------------------------------------------
// Ctrl+S, Ctrl+C, Ctrl+S in one read, after an Enter, as fast typing or a laggy link brings them:
// the break ends the program, whose prompt waits for its key without a cycle of CPU.

class PauseBreakPauseInOneRead : public KeysInTerminal,
                                 public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(PauseBreakPauseInOneRead, BreaksAndWaitsIdleForThePromptsKey) {
    auto t = start_waiting(GetParam());
    t->send("\r\x13\x03\x13");
    ASSERT_TRUE(t->wait_until(key_prompt_shown, 10s)) << t->dump();
    EXPECT_LE(cpu_over_an_idle_second(*t), kIdleAllowance);
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 0);
    EXPECT_TRUE(t->cooked());
}

INSTANTIATE_TEST_SUITE_P(EachProgram, PauseBreakPauseInOneRead,
                         ::testing::Values(kVelt, kCalorie, kQuirno), program_name);

// Typed ahead at the menu: the Enter starts VELT, which finds the rest.
TEST_F(KeysInTerminal, PauseBreakPauseTypedAheadAtTheMenuBreaksTheCalculator) {
    auto t = start_waiting(kMenu);
    t->send("\r\x13\x03\x13");
    ASSERT_TRUE(t->wait_until(key_prompt_shown, 10s)) << t->dump();
    EXPECT_EQ(t->running_program(), "VELT.EXE");
    EXPECT_LE(cpu_over_an_idle_second(*t), kIdleAllowance);
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 0);
}

// ---------------------------------------------------------------------------------------------
// Random runs of the watched keys, ESC, arrows and text, cut in random pieces with random gaps:
// whatever state they leave a program in, it then waits without using the CPU. The seed is
// printed; PRIMOLA_TEST_SEED repeats a run.

constexpr int kRoundsPerProgram = 8;

const std::vector<std::string> kPieces{
    "\x13",   "\x13", "\x03", "\x10",  "\x1b", "\x1b[A",   "\x1b[B",   "\x1b[C",
    "\x1b[D", "a",    "12",   "Rossi", "\r",   "\x13\x03", "\x03\x13", "\x1b\x1b",
};

unsigned test_seed() {
    if (const char* chosen = std::getenv("PRIMOLA_TEST_SEED")) {
        return static_cast<unsigned>(std::strtoul(chosen, nullptr, 10));
    }
    return std::random_device{}();
}

class RandomWatchedKeys : public KeysInTerminal,
                          public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(RandomWatchedKeys, LeaveEveryProgramWaitingWithoutCpu) {
    const unsigned seed = test_seed();
    std::cout << "PRIMOLA_TEST_SEED=" << seed << "\n";
    SCOPED_TRACE("PRIMOLA_TEST_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
    std::uniform_int_distribution<int> count(2, 10);
    std::uniform_int_distribution<int> gap_ms(0, 40);
    std::bernoulli_distribution cut_here(0.2);

    for (int round = 1; round <= kRoundsPerProgram; ++round) {
        std::string bytes;
        for (int n = count(random); n > 0; --n)
            bytes += kPieces[piece(random)];
        SCOPED_TRACE("round " + std::to_string(round) + ": " + ::testing::PrintToString(bytes));
        auto t = start_waiting(GetParam());
        std::string piece_now;
        for (const char byte : bytes) {
            piece_now += byte;
            if (cut_here(random)) {
                t->send(piece_now);
                piece_now.clear();
                t->pump(std::chrono::milliseconds(gap_ms(random)));
            }
        }
        if (!piece_now.empty()) t->send(piece_now);
        EXPECT_LE(cpu_over_an_idle_second(*t), kIdleAllowance) << t->dump();
    }
}

INSTANTIATE_TEST_SUITE_P(EachProgram, RandomWatchedKeys,
                         ::testing::Values(kMenu, kVelt, kCalorie, kQuirno), program_name);

// ---------------------------------------------------------------------------------------------
// A terminal that never answers the start's questions (a serial line, a minimal emulator): the
// answers are awaited for a second at most, so ESC is the key after its usual delay from then
// on, and nothing of an answer that never came reaches a field.

PtyOptions never_answering() {
    PtyOptions options;
    options.answers = false;
    return options;
}

// Reads what comes until `since` is `after` behind, typing nothing.
void wait_from(PtyTerminal& t, Clock::time_point since, std::chrono::milliseconds after) {
    const auto left = since + after - Clock::now();
    if (left > Clock::duration::zero()) t.pump(std::chrono::ceil<std::chrono::milliseconds>(left));
}

// Well below the second an answer still awaited would hold ESC, even on a busy machine.
constexpr auto kPromptly = 500ms;

TEST_F(KeysInTerminal, ATerminalThatNeverAnswersHasEscPromptlyFromTheSecondSecondOn) {
    auto t = start_waiting(kVelt, never_answering());
    wait_from(*t, t->started_at(), 1200ms);
    auto pressed = Clock::now();
    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    EXPECT_LT(Clock::now() - pressed, kPromptly) << "ESC back to the menu";

    t->press(Key::Down);
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return s.text_at(17, 25, 2) == "->"; }))
        << t->dump();
    pressed = Clock::now();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    EXPECT_LT(Clock::now() - pressed, kPromptly) << "ESC out of the menu";
    EXPECT_TRUE(t->cooked());
}

// Two ESCs 0.6 s apart in the first second: two ESC keys, back to the menu and out of it, never
// Alt+ESC typed into the name.
TEST_F(KeysInTerminal, TwoEscsApartBeforeTheAnswersWouldComeAreTwoEscKeys) {
    auto t = start_waiting(kVelt, never_answering());
    t->send("\x1b");
    t->pump(600ms);
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0) << t->dump();
}

// ---------------------------------------------------------------------------------------------
// A window of 80 x 24 that does not grow: the message says how to leave, the keys typed while it
// shows are kept for the page, and Ctrl+C is the break there as everywhere.

PtyOptions small_window() {
    PtyOptions options;
    options.rows = 24;
    options.cols = 80;
    return options;
}

bool says_too_small(const PtyTerminal& t) {
    return t.screen_text().find("troppo piccolo") != std::string::npos;
}

bool says_how_to_leave(const PtyTerminal& t) {
    return t.screen_text().find("Ctrl+C e poi ESC") != std::string::npos;
}

TEST_F(KeysInTerminal, KeysTypedWhileTheWindowIsTooSmallAreKeptForThePage) {
    auto t = start("VELT.EXE", small_window());
    ASSERT_TRUE(t->wait_until(says_too_small)) << t->dump();
    EXPECT_TRUE(says_how_to_leave(*t)) << t->dump();
    t->send("Ada");
    t->settle();
    t->resize(25, 80);
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
        return framed(s) && bmi_name_field_holds(s, "Ada");
    })) << t->dump();
}

class CtrlCInASmallWindow : public KeysInTerminal,
                            public ::testing::WithParamInterface<ProgramCase> {};

// The break's prompt takes the ESC the message names; the menu, where Ctrl+C is no break, leaves
// with the same ESC.
TEST_P(CtrlCInASmallWindow, EndsTheProgramWithTheEscAfterIt) {
    auto t = start(GetParam().file, small_window());
    ASSERT_TRUE(t->wait_until(says_too_small)) << t->dump();
    t->send("x");
    t->send("\x03");
    t->settle();
    EXPECT_LE(cpu_over_an_idle_second(*t), kIdleAllowance);
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0) << t->dump();
    EXPECT_TRUE(t->cooked());
    if (GetParam().page_waits != menu_drawn) {
        EXPECT_NE(t->screen_text().find("*Break*"), std::string::npos) << t->dump();
    }
}

INSTANTIATE_TEST_SUITE_P(EachProgram, CtrlCInASmallWindow,
                         ::testing::Values(kMenu, kVelt, kCalorie, kQuirno), program_name);

// ---------------------------------------------------------------------------------------------
// Control characters typed or pasted into a name are not taken: the page stays whole and the
// report is the one the name without them gives.

TEST_F(KeysInTerminal, ANameWithControlCharactersGivesThePageAndReportWithoutThem) {
    auto t = start_waiting(kVelt);
    // Ctrl+A, Ctrl+B, Tab, Ctrl+J, Ctrl+L (FF), SO, SI, CAN, Ctrl+Z, F1, Right, FS, NUL, US.
    const std::string name = std::string("\x01M\x02") +
                             "a\tr\ni\x0co\x0e \x0fR\x18o\x1a\x1bOPs\x1b[Cs\x1ci" + '\0' + "\x1f";
    t->send(name);
    t->send(kMarioTyped.substr(kMarioTyped.find('\r')));
    ASSERT_TRUE(t->wait_until(bmi_results_shown)) << t->dump();
    EXPECT_TRUE(framed(*t)) << t->dump();
    expect_texts(*t, kMarioResults);
    t->send("S");
    ASSERT_TRUE(t->wait_for_text(19, "OK Ho stampato.")) << t->dump();
    ASSERT_TRUE(t->settle());
    EXPECT_EQ(folder.read("STAMPA.TXT"), bmi_report_for_mario());
}

}  // namespace
}  // namespace primola::e2e
