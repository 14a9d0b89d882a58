// SPDX-License-Identifier: GPL-3.0-or-later
// Each program of the suite, started directly in a pseudo-terminal, under what the outside world
// may do to it while it waits: signals, a crash, a hung-up terminal, a window made too small,
// and the terminal types the studio may have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
using Predicate = bool (*)(const PtyTerminal&);

// Brings each program into a known wait, disturbs it once, and judges how it ends or recovers.
// kPrograms says how a program's page looks and what typing changes on it; ProgramsInTerminal
// starts a row's program and types its first keys; the parameterised tests combine the rows with
// signals, window sizes or terminal types. The disturbance comes only after the expected page has
// been seen, so a failure can't be blamed on a program still starting. Afterwards the tests look
// at the exit status, the time taken, the terminal's settings or the screen, cell by cell.
bool framed(const PtyTerminal& t) {
    return t.text_at(1, 2, 3) == "╔══" && t.text_at(24, 77, 3) == "══╝";
}

// Entries 1, 2 and 3 stand on rows 13, 15 and 17. The arrow must be on the wanted row and missing
// from the other two, so a page caught in the middle of a redraw, with two arrows or none, doesn't
// pass.
bool menu_highlights(const PtyTerminal& t, int entry) {
    for (int other = 1; other <= 3; ++other) {
        if ((t.text_at(11 + 2 * other, 25, 2) == "->") != (other == entry)) return false;
    }
    return framed(t);
}

// The whole frame is on the screen, not only the part that a wait looks for.
bool velt_waits(const PtyTerminal& t) {
    return framed(t) && bmi_name_field_waits(t);
}

bool calorie_waits(const PtyTerminal& t) {
    return framed(t) && calorie_name_field_waits(t);
}

// `col` is where the command line's cursor must stand, which tells how much has been typed: 77 for
// an empty line, 78 after one digit, 79 after two.
bool notes_wait_at(const PtyTerminal& t, int col) {
    return framed(t) && t.text_at(21, 2, 3) == "╟──" && notes_command_waits(t, col);
}

// One program of the suite: how it is started, how its page looks when it waits, and what is
// typed to bring it into a wait with something entered, then to go on from there.
struct ProgramCase {
    const char* name;
    const char* file;
    // Plain function pointers, so the lambdas in the tables can't capture anything; kHangUps
    // copies some of them out of kPrograms.
    Predicate page_waits;
    std::string typed;
    Predicate typed_shown;
    // Sent after the disturbance, to show that the program still takes keys and kept what had been
    // typed.
    std::string more;
    Predicate more_shown;
    // Fixed texts of the page, and cells with their colours as the terminal's palette numbers.
    std::vector<std::pair<std::array<int, 2>, std::string>> texts;
    std::vector<std::array<int, 4>> colors;  // row, column, foreground, background
};

// Other tables and tests pick rows by index (0 the menu, 1 VELT, 2 CALORIE, 3 QUIRNO), so a row
// put in between would silently change what they run. The menu starts on entry 2; one Down goes to
// 3, the next wraps round to 1.
const ProgramCase kPrograms[] = {
    {"PRIMOLA",
     "PRIMOLA.EXE",
     [](const PtyTerminal& t) { return menu_highlights(t, 2) && !t.cursor().visible; },
     "\x1b[B",
     [](const PtyTerminal& t) { return menu_highlights(t, 3); },
     "\x1b[B",
     [](const PtyTerminal& t) { return menu_highlights(t, 1); },
     {{{2, 1}, kLetterheadRow},
      {{11, 2}, "╠══"},
      {{11, 79}, "╣"},
      {{5, 2}, "║"},
      {{24, 2}, "╚"},
      {{1, 79}, "╗"}},
     {{1, 2, kPaletteYellow, kPaletteBlue},
      {2, 18, kPaletteYellow, kPaletteBlue},
      {23, 10, kPaletteLightCyan, kPaletteBlue},
      {13, 30, kPaletteBlack, kPaletteCyan},
      {15, 25, kPaletteYellow, kPaletteBlack}}},
    {"VELT",
     "VELT.EXE",
     velt_waits,
     "Mar",
     [](const PtyTerminal& t) {
         // The field begins at column 18, so three letters fill 18 to 20 and the cursor and its
         // mark stand on 18 + 3 = 21.
         return t.text_at(10, 18, 4) == "Mar▬" && cursor_shown_at(t, 10, 21);
     },
     "io",
     [](const PtyTerminal& t) {
         return t.text_at(10, 18, 6) == "Mario▬" && cursor_shown_at(t, 10, 23);
     },
     {{{2, 1}, kLetterheadRow},
      {{8, 2}, "╠══"},
      {{8, 79}, "╣"},
      {{22, 2}, "╠"},
      {{5, 79}, "║"},
      {{24, 2}, "╚"}},
     {{1, 2, kPaletteYellow, kPaletteBlue},
      {2, 18, kPaletteYellow, kPaletteBlue},
      {6, 30, kPaletteYellow, kPaletteBlue},
      {10, 4, kPaletteBrightWhite, kPaletteBlue},
      {23, 5, kPaletteLightCyan, kPaletteBlue},
      {10, 18, kPaletteLightGrey, kPaletteBlack}}},
    {"CALORIE",
     "CALORIE.EXE",
     calorie_waits,
     "Ann",
     [](const PtyTerminal& t) {
         return t.text_at(10, 26, 4) == "Ann▬" && cursor_shown_at(t, 10, 29);
     },
     "a B",
     [](const PtyTerminal& t) {
         // The blank counts as typed: "Anna B" is six characters, which puts the cursor on 26 + 6
         // = 32.
         return t.text_at(10, 26, 7) == "Anna B▬" && cursor_shown_at(t, 10, 32);
     },
     {{{2, 1}, kLetterheadRow},
      {{8, 2}, "╠══"},
      {{8, 79}, "╣"},
      {{22, 2}, "╠"},
      {{5, 79}, "║"},
      {{24, 2}, "╚"}},
     {{1, 2, kPaletteYellow, kPaletteBlue},
      {2, 18, kPaletteYellow, kPaletteBlue},
      {6, 30, kPaletteYellow, kPaletteBlue},
      {10, 4, kPaletteBrightWhite, kPaletteBlue},
      {23, 5, kPaletteLightCyan, kPaletteBlue},
      {10, 26, kPaletteLightGrey, kPaletteBlack}}},
    {"QUIRNO",
     "QUIRNO.EXE",
     [](const PtyTerminal& t) { return notes_wait_at(t, 77); },
     "1",
     [](const PtyTerminal& t) { return t.text_at(23, 77, 1) == "1" && notes_wait_at(t, 78); },
     "2",
     [](const PtyTerminal& t) { return t.text_at(23, 77, 2) == "12" && notes_wait_at(t, 79); },
     {{{21, 79}, "╢"}, {{22, 2}, "║"}, {{24, 2}, "╚"}, {{1, 79}, "╗"}},
     {{1, 2, kPaletteYellow, kPaletteBlue},
      {2, 8, kPaletteBrightWhite, kPaletteBlue},
      {22, 5, kPaletteLightCyan, kPaletteBlue}}},
};

// Test parameters by name in gtest's messages.
void PrintTo(const ProgramCase& program, std::ostream* out) {
    *out << program.name;
}

class ProgramsInTerminal : public ::testing::Test {
  protected:
    std::unique_ptr<PtyTerminal> start(const ProgramCase& program,
                                       const std::string& term = "xterm-256color") const {
        PtyOptions options;
        options.program = (folder.path() / program.file).string();
        options.cwd = folder.path().string();
        options.env = {{"TERM", term},
                       {"PRIMOLA_PRINTER", (folder.path() / "STAMPA.TXT").string()}};
        auto t = std::make_unique<PtyTerminal>(options);
        // EXPECT rather than ASSERT, as gtest's fatal assertions work only in functions that
        // return void. A test therefore goes on after a failed start, with the failure already
        // recorded.
        EXPECT_TRUE(t->wait_until(program.page_waits, 10s)) << program.name << "\n" << t->dump();
        return t;
    }

    // The program's page waiting with the first keys typed into it.
    std::unique_ptr<PtyTerminal> start_typing(const ProgramCase& program) const {
        auto t = start(program);
        t->send(program.typed);
        EXPECT_TRUE(t->wait_until(program.typed_shown, 10s)) << program.name << "\n" << t->dump();
        return t;
    }

    SuiteFolder folder{
        PRIMOLA_SUITE_DIR,
        {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE", "QUIRNO", "TESTO01.prg"}};
};

// The user's terminal as it was: line mode, the cursor shown, the suite's screen left for the
// main one, on which nothing had been written.
void expect_terminal_given_back(const PtyTerminal& t) {
    EXPECT_TRUE(t.cooked());
    EXPECT_TRUE(t.cursor().visible);
    const std::string& sent = t.raw_output();
    // The last switch of each kind counts. A screen never entered is accepted here, but `left` has
    // its own check above the comparison, because npos is the greatest value and would pass as
    // "later".
    const std::size_t entered = sent.rfind("\x1b[?1049h");
    const std::size_t left = sent.rfind("\x1b[?1049l");
    EXPECT_NE(left, std::string::npos) << "the alternate screen is never left";
    EXPECT_TRUE(entered == std::string::npos || left > entered)
        << "the alternate screen is entered again after it was left";
    // An empty screen of 25 rows reads as 24 line ends and nothing else, so any leftover character
    // makes this fail.
    EXPECT_EQ(t.screen_text(), std::string(static_cast<std::size_t>(t.rows() - 1), '\n'))
        << t.dump();
}

struct SignalCase {
    int number;
    const char* name;
};

const SignalCase kSignals[] = {
    {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},
    {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"},
};

void PrintTo(const SignalCase& signal, std::ostream* out) {
    *out << signal.name;
}

class SignalWhileWaiting
    : public ProgramsInTerminal,
      public ::testing::WithParamInterface<std::tuple<ProgramCase, SignalCase>> {};

TEST_P(SignalWhileWaiting, EndsWithTheSignalAndGivesTheTerminalBack) {
    const auto& [program, signal] = GetParam();
    auto t = start_typing(program);
    ASSERT_EQ(::kill(t->pid(), signal.number), 0);
    // The expected status is 128 plus the signal's number, as a shell would report it: 143 for
    // SIGTERM, which is 15.
    EXPECT_EQ(t->wait_exit(10s), 128 + signal.number);
    expect_terminal_given_back(*t);
}

INSTANTIATE_TEST_SUITE_P(EachProgram, SignalWhileWaiting,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(kSignals)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    std::get<1>(test.param).name;
                         });

// The CPU time the process has used so far, from /proc.
std::chrono::microseconds cpu_time_so_far(pid_t pid) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses, and it may itself hold blanks or
    // parentheses. Splitting starts after the last ')' and the blank behind it, at field 3.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skipped;
    // Skips fields 3 to 13; the two that follow, 14 and 15, are the user and the system time in
    // clock ticks.
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    long long user_ticks = 0;
    long long system_ticks = 0;
    fields >> user_ticks >> system_ticks;
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    // Multiplied before dividing so that no part of a second is lost: with 100 ticks a second, 3
    // ticks give 30,000 us. The result is no finer than one tick.
    return std::chrono::microseconds((user_ticks + system_ticks) * 1'000'000 / ticks_per_second);
}

std::chrono::microseconds cpu_time_used(const struct rusage& usage) {
    auto microseconds = [](const timeval& time) {
        return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
    };
    return microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
}

// A wait the program is brought into, then left without its terminal.
struct HangUpCase {
    const char* name;
    const ProgramCase* program;
    std::string keys;
    Predicate waits;
};

// Has to stay below kPrograms: its function pointers are copied when this table is initialised,
// and within a file that happens in the order of definition. The two final waits ask for the key
// row and for a line of the results as well, so a page with only one of them drawn doesn't count
// as waiting.
const HangUpCase kHangUps[] = {
    {"MenuWait", &kPrograms[0], "", kPrograms[0].page_waits},
    {"BmiField", &kPrograms[1], "Mar", kPrograms[1].typed_shown},
    {"BmiFinalWait", &kPrograms[1], "Mario Rossi\r180\r75\rm\r90\r100\r17\r",
     [](const PtyTerminal& t) {
         return t.text_at(23, 4, 68) == kBmiResultKeys &&
                t.text_at(21, 1, 80).find("rapporto vita/fianchi") != std::string::npos;
     }},
    {"CalorieField", &kPrograms[2], "Ann", kPrograms[2].typed_shown},
    {"CalorieFinalWait", &kPrograms[2], "Anna Bianchi\r70\rL\r",
     [](const PtyTerminal& t) {
         return t.text_at(23, 4, 68) == kCalorieResultKeys &&
                t.text_at(18, 4, 34) == " Calorie consumate al dì, massimo:";
     }},
    {"NotesCommandLine", &kPrograms[3], "1", kPrograms[3].typed_shown},
};

void PrintTo(const HangUpCase& wait, std::ostream* out) {
    *out << wait.name;
}

class HangUpWhileWaiting : public ProgramsInTerminal,
                           public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpWhileWaiting, EndsWithinASecondWithoutSpinning) {
    const HangUpCase& wait = GetParam();
    auto t = start(*wait.program);
    t->send(wait.keys);
    ASSERT_TRUE(t->wait_until(wait.waits, 10s)) << t->dump();
    ASSERT_TRUE(t->settle());
    // Taken once the page is at rest, so that starting up and drawing aren't charged to the
    // hang-up.
    const std::chrono::microseconds used_before = cpu_time_so_far(t->pid());

    const Clock::time_point hung_up = Clock::now();
    // With the master closed the kernel hangs the terminal up. From then on reading it returns at
    // once, so a loop that merely tried again would burn CPU time; the limit of 200 ms below is
    // there to catch that.
    t->close_master();
    // Waits longer than the one second allowed, so that a slow end is reported with its time and
    // not just as no end at all.
    const std::optional<int> status = t->wait_exit(5s);
    const auto took = Clock::now() - hung_up;
    ASSERT_TRUE(status.has_value());
    EXPECT_LT(took, 1s) << "it took "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                        << " ms to end";
    EXPECT_EQ(*status, 128 + SIGHUP);
    ASSERT_TRUE(t->usage().has_value());
    // The usage covers the process's whole life, hence the subtraction of what it had used before
    // the hang-up.
    const auto used_after = cpu_time_used(*t->usage()) - used_before;
    EXPECT_LT(used_after, 200ms) << "CPU time after the hang-up: " << used_after.count() << " us";
}

INSTANTIATE_TEST_SUITE_P(EachWait, HangUpWhileWaiting, ::testing::ValuesIn(kHangUps),
                         [](const auto& test) { return std::string(test.param.name); });

// The program waits in a write to its terminal, which nobody reads.
bool blocked_in_write(pid_t pid) {
    // For a process asleep in a system call this file begins with the call's number. For a running
    // one it holds the word "running", which doesn't parse as a number, so the answer is false.
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    in >> number;
    return number == SYS_write;
}

const SignalCase kSignalsFromOutside[] = {
    {SIGTERM, "SIGTERM"},
    {SIGHUP, "SIGHUP"},
    {SIGINT, "SIGINT"},
};

class SignalOnAStalledTerminal
    : public ProgramsInTerminal,
      public ::testing::WithParamInterface<std::tuple<ProgramCase, SignalCase>> {};

// The window's size changed again and again makes the program draw its page again and again,
// until the terminal's buffers are full; the way out then gives up what it cannot write.
TEST_P(SignalOnAStalledTerminal, EndsWithinASecondWithTheSettingsGivenBack) {
    const auto& [program, signal] = GetParam();
    auto t = start_typing(program);
    ASSERT_TRUE(t->settle());
    // Even rounds go to 20x60 and odd ones back to 25x80, so each round really changes the size
    // and calls for a new drawing. The loop only sleeps and never reads the terminal, as reading
    // would make room again. It gives up after 400 rounds, about two seconds.
    for (int change = 0; change < 400 && !blocked_in_write(t->pid()); ++change) {
        t->resize(change % 2 == 0 ? 20 : 25, change % 2 == 0 ? 60 : 80);
        std::this_thread::sleep_for(5ms);
    }
    // Without a blocked write the rest would prove nothing about a stalled terminal, so the test
    // stops here.
    ASSERT_TRUE(blocked_in_write(t->pid())) << "the program never waited for the terminal";

    const Clock::time_point sent = Clock::now();
    ASSERT_EQ(::kill(t->pid(), signal.number), 0);
    // The terminal must stay unread during this wait too: emptying its buffers would let the
    // blocked write finish, and the case would turn into an ordinary signal.
    const std::optional<int> status = t->wait_exit_unread(5s);
    const auto took = Clock::now() - sent;
    ASSERT_TRUE(status.has_value()) << "still running 5 s after the signal";
    EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                        << " ms";
    EXPECT_EQ(*status, 128 + signal.number);
    // Only the settings are checked, not the screen, because the bytes that would restore the
    // screen may never have got through.
    EXPECT_TRUE(t->cooked());
}

INSTANTIATE_TEST_SUITE_P(EachProgram, SignalOnAStalledTerminal,
                         ::testing::Combine(::testing::Values(kPrograms[0], kPrograms[1]),
                                            ::testing::ValuesIn(kSignalsFromOutside)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    std::get<1>(test.param).name;
                         });

// A pipe's two ends, closed with the test.
class Pipe {
  public:
    // Only the reading end is closed on exec. The writing end has to reach the started program
    // under the same number, since that number is what the test names to it. The reading end
    // doesn't block, which lets taken() stop at an empty pipe instead of waiting for more.
    Pipe() {
        if (::pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
        ::fcntl(ends_[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    // A copy would close the same two numbers a second time.
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int read_end() const { return ends_[0]; }
    int write_end() const { return ends_[1]; }
    // Whatever has been written into it so far.
    std::string taken() const {
        std::string bytes;
        std::array<char, 256> chunk{};
        ssize_t got = 0;
        // Ends at 0 or at an error, which includes a pipe that is empty for now. The bytes are
        // gone from the pipe afterwards, so a second call returns only what came in between.
        while ((got = ::read(ends_[0], chunk.data(), chunk.size())) > 0)
            bytes.append(chunk.data(), static_cast<std::size_t>(got));
        return bytes;
    }
    // Filled to the brim, its writing end blocking again as the program gets it.
    void fill() {
        // O_NONBLOCK belongs to the open file, which the started program shares through its
        // inherited descriptor. Left set, it would make the program's write fail at once and the
        // test would no longer meet a pipe that blocks.
        const int flags = ::fcntl(ends_[1], F_GETFL);
        ::fcntl(ends_[1], F_SETFL, flags | O_NONBLOCK);
        const std::string chunk(4096, 'x');
        // Whole chunks go in until one no longer fits; the single bytes after that use up whatever
        // room is left.
        while (::write(ends_[1], chunk.data(), chunk.size()) > 0) {
        }
        while (::write(ends_[1], chunk.data(), 1) > 0) {
        }
        ::fcntl(ends_[1], F_SETFL, flags);
    }

  private:
    int ends_[2];
};

// Given to the terminal as its style at the start; VELT is expected to pass it on as "4" and a
// line end.
constexpr int kUsersSteadyUnderline = 4;

// VELT started on a pipe named for the launcher's cursor style, its stderr put on `stderr_fd`
// first; waiting with keys typed, so the terminal's answer has been taken.
std::unique_ptr<PtyTerminal> start_telling_style(const SuiteFolder& folder, int stderr_fd,
                                                 const std::string& named_fd) {
    PtyOptions options;
    options.program = "/bin/bash";
    // The shell gets the program's path as $0 and replaces itself by exec, so the process being
    // watched is VELT itself. For a pipe on descriptor 7 the command reads: exec "$0" 2>&7. With 2
    // as the number the redirection changes nothing.
    options.args = {"-c", "exec \"$0\" 2>&" + std::to_string(stderr_fd),
                    (folder.path() / "VELT.EXE").string()};
    options.cwd = folder.path().string();
    options.env = {{"PRIMOLA_CURSOR_FD", named_fd}};
    options.cursor_style = kUsersSteadyUnderline;
    auto t = std::make_unique<PtyTerminal>(options);
    EXPECT_TRUE(t->wait_until(kPrograms[1].page_waits, 10s)) << t->dump();
    t->send(kPrograms[1].typed);
    EXPECT_TRUE(t->wait_until(kPrograms[1].typed_shown, 10s)) << t->dump();
    return t;
}

TEST_F(ProgramsInTerminal, TheCursorStyleGoesOnlyToAPipeBeyondTheStandardThree) {
    for (const bool named_is_stderr : {false, true}) {
        SCOPED_TRACE(named_is_stderr ? "standard error, a pipe" : "the pipe's own descriptor");
        Pipe pipe;
        auto t = named_is_stderr
                     ? start_telling_style(folder, pipe.write_end(), "2")
                     : start_telling_style(folder, STDERR_FILENO, std::to_string(pipe.write_end()));
        // When descriptor 2 is the pipe, the empty string also shows that nothing was written to
        // standard error up to this point.
        EXPECT_EQ(pipe.taken(), named_is_stderr ? "" : "4\n");
    }
}

// A pipe that nobody empties is given up: the program goes on as if there were none.
TEST_F(ProgramsInTerminal, AFullPipeForTheCursorStyleIsGivenUp) {
    Pipe pipe;
    pipe.fill();
    auto t = start_telling_style(folder, STDERR_FILENO, std::to_string(pipe.write_end()));
    t->send(kPrograms[1].more);
    EXPECT_TRUE(t->wait_until(kPrograms[1].more_shown, 10s)) << t->dump();
    // A wait of zero only asks whether the program has ended; no status means that it is still
    // running.
    EXPECT_FALSE(t->wait_exit(0ms).has_value());
}

// Everything a cell shows, for comparing a whole page.
struct Snapshot {
    std::vector<CellView> cells;
    PtyTerminal::Cursor cursor;
};

Snapshot snapshot(const PtyTerminal& t) {
    Snapshot taken{{}, t.cursor()};
    for (int row = 1; row <= t.rows(); ++row) {
        for (int col = 1; col <= t.cols(); ++col)
            taken.cells.push_back(t.cell(row, col));
    }
    return taken;
}

bool same_cell(const CellView& a, const CellView& b) {
    return a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
           a.blink == b.blink && a.reverse == b.reverse;
}

// Where the screen differs from the snapshot, empty when it shows the same page.
std::string differences(const PtyTerminal& t, const Snapshot& before) {
    // Besides reporting the change, this keeps the index below within the saved cells: 25x80 has
    // 2000 of them, 25x79 only 1975.
    if (t.rows() * t.cols() != static_cast<int>(before.cells.size())) return "another size";
    std::string found;
    const PtyTerminal::Cursor now = t.cursor();
    if (now.row != before.cursor.row || now.col != before.cursor.col ||
        now.visible != before.cursor.visible) {
        found += "the cursor; ";
    }
    for (int row = 1; row <= t.rows(); ++row) {
        for (int col = 1; col <= t.cols(); ++col) {
            // Rows and columns count from 1 and the cells were saved row by row, so on 80 columns
            // row 2, column 1 is found at index 80.
            const CellView& then =
                before.cells[static_cast<std::size_t>((row - 1) * t.cols() + col - 1)];
            if (!same_cell(t.cell(row, col), then)) {
                found += "cell " + std::to_string(row) + "," + std::to_string(col) + "; ";
            }
        }
    }
    return found;
}

class ResizeWhileWaiting : public ProgramsInTerminal,
                           public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ResizeWhileWaiting, TooSmallSaysSoThenThePageComesBackAsItWas) {
    const ProgramCase& program = GetParam();
    auto t = start_typing(program);
    ASSERT_TRUE(t->settle());
    // Taken only after the page has come to rest, because every later comparison is against this
    // picture, the cursor included.
    const Snapshot before = snapshot(*t);
    const auto says_too_small = [](const PtyTerminal& s) {
        return s.screen_text().find("troppo piccolo") != std::string::npos;
    };

    // One row too few, one column too few, then both at once, so that each limit is tried on its
    // own. The window returns to 25x80 after each size, and the page must match the first snapshot
    // each time, which would reveal damage that builds up.
    for (const auto& [rows, cols] : {std::pair{24, 80}, std::pair{25, 79}, std::pair{20, 60}}) {
        t->resize(rows, cols);
        ASSERT_TRUE(t->wait_until(says_too_small, 10s)) << rows << "x" << cols << "\n" << t->dump();
        t->resize(25, 80);
        ASSERT_TRUE(t->wait_until(
            [&](const PtyTerminal& s) { return differences(s, before).empty(); }, 10s))
            << "after " << rows << "x" << cols << ": " << differences(*t, before) << "\n"
            << t->dump();
    }
    t->send(program.more);
    EXPECT_TRUE(t->wait_until(program.more_shown, 10s)) << t->dump();
}

INSTANTIATE_TEST_SUITE_P(EachProgram, ResizeWhileWaiting, ::testing::ValuesIn(kPrograms),
                         [](const auto& test) { return std::string(test.param.name); });

struct TerminalType {
    const char* term;
    bool bright_through_bold;  // eight colours only: the bright foregrounds are bold ones
};

const TerminalType kTerminalTypes[] = {
    {"xterm-256color", false},
    {"xterm", true},
    {"linux", true},
    {"tmux-256color", false},
};

void PrintTo(const TerminalType& type, std::ostream* out) {
    *out << type.term;
}

class OnTerminalType : public ProgramsInTerminal,
                       public ::testing::WithParamInterface<std::tuple<ProgramCase, TerminalType>> {
};

TEST_P(OnTerminalType, ThePageShowsItsGlyphsAndColors) {
    const auto& [program, type] = GetParam();
    auto t = start(program, type.term);
    // start() records a failure but goes on, so the page is asked for again here, before its cells
    // are compared one by one.
    ASSERT_TRUE(program.page_waits(*t)) << t->dump();
    for (const auto& [at, text] : program.texts) {
        // The width is counted in glyphs, not bytes: "╠══" is three cells but nine bytes of UTF-8.
        EXPECT_EQ(t->text_at(at[0], at[1], glyph_count(text)), text)
            << "at " << at[0] << "," << at[1];
    }
    for (const auto& [row, col, foreground, background] : program.colors) {
        const CellView cell = t->cell(row, col);
        const bool bright = foreground >= 8;
        // On an eight-colour type a foreground of 14 is expected as 14 - 8 = 6 and bold, on the
        // others as 14 and not bold. Bold is compared in both cases, so a stray bold on a dark
        // colour fails too.
        const int shown = type.bright_through_bold && bright ? foreground - 8 : foreground;
        EXPECT_EQ(cell.fg, shown) << "at " << row << "," << col;
        EXPECT_EQ(cell.bold, type.bright_through_bold && bright) << "at " << row << "," << col;
        EXPECT_EQ(cell.bg, background) << "at " << row << "," << col;
        EXPECT_FALSE(cell.blink) << "at " << row << "," << col;
    }
    t->send(program.typed);
    EXPECT_TRUE(t->wait_until(program.typed_shown, 10s)) << t->dump();
}

INSTANTIATE_TEST_SUITE_P(EachProgram, OnTerminalType,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::ValuesIn(kTerminalTypes)),
                         [](const auto& test) {
                             std::string name = std::string(std::get<0>(test.param).name) + "_" +
                                                std::get<1>(test.param).term;
                             // gtest allows only letters, digits and underscores in a test's name,
                             // so "xterm-256color" becomes "xterm_256color".
                             for (char& ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

// Escape codes in the terminal's type and in a printer path are shown in the messages, never
// acted on: no window title set, no screen cleared.
TEST(OutsideText, EscapeCodesInTheTerminalTypeAreShown) {
    SuiteFolder folder{PRIMOLA_SUITE_DIR, {"VELT.EXE"}};
    PtyOptions options;
    options.program = (folder.path() / "VELT.EXE").string();
    options.cwd = folder.path().string();
    options.env = {{"TERM", "\x1b]0;pwned\a\x1b[2J"}};
    PtyTerminal t(options);
    // The program can't work with such a type and ends with 255 by itself, without waiting for a
    // key.
    EXPECT_EQ(t.wait_exit(5s), 255);
    EXPECT_NE(t.raw_output().find("\"\\e]0;pwned\\a\\e[2J\""), std::string::npos) << t.raw_output();
    // Looks for the title text followed by a real bell character. The message spells the bell as a
    // backslash and an "a", so the harmless spelling doesn't match.
    EXPECT_EQ(t.raw_output().find("]0;pwned\a"), std::string::npos) << "the title was set";
}

TEST(OutsideText, EscapeCodesInAPrinterPathAreShown) {
    SuiteFolder folder{PRIMOLA_SUITE_DIR, {"VELT.EXE"}};
    PtyOptions options;
    options.program = (folder.path() / "VELT.EXE").string();
    options.cwd = folder.path().string();
    options.env = {{"PRIMOLA_PRINTER", "/nonexistent\x1b]0;pwned\a\x1b[2J/stampa"}};
    PtyTerminal t(options);
    ASSERT_TRUE(t.wait_until(bmi_name_field_waits)) << t.dump();
    // The path comes into play only when a print is asked for, so a whole person is entered first
    // and the page has to come up in spite of the odd path.
    t.send(kMarioTyped);
    ASSERT_TRUE(t.wait_until(bmi_results_shown)) << t.dump();
    t.send("S");
    ASSERT_TRUE(t.wait_until(key_prompt_shown)) << t.dump();
    answer_key_prompt(t);
    EXPECT_EQ(t.wait_exit(5s), 255);
    // Read from the screen after the program's end, so the message must still stand there for the
    // user, with the escape codes spelled out inside the path.
    EXPECT_NE(t.screen_text().find("/nonexistent\\e]0;pwned\\a\\e[2J/stampa"), std::string::npos)
        << t.dump();
    EXPECT_EQ(t.raw_output().find("]0;pwned\a"), std::string::npos) << "the title was set";
}

}  // namespace
}  // namespace primola::e2e
