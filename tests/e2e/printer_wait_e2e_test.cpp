// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C in every wait of the printer is the break, at once: while the spooler is looked up, while
// a FIFO takes no bytes or is not emptied, and while the screen echo's job completes as the
// program ends; nothing is printed afterwards and the terminal is given back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness/process_group.h"
#include "harness/pty_terminal.h"
#include "harness/silent_server.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"
#include "tests/support/echo_steps.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kCtrlC = "\x03";
const std::string kConfirmation = "OK Ho stampato.";

bool break_shown(const PtyTerminal& t) {
    return t.screen_text().find("*Break*") != std::string::npos;
}

// The command line of a process, its arguments joined by blanks; empty once it has gone.
std::string command_line(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (char& c : line) {
        if (c == '\0') c = ' ';
    }
    return line;
}

// A process that runs, not one that has ended and waits to be reaped.
bool is_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    return static_cast<bool>(stat >> pid_field >> name >> state) && state != "Z";
}

// The children of a process whose command line holds `words`.
std::vector<pid_t> children_running(pid_t parent, const std::string& words) {
    std::vector<pid_t> found;
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
    for (pid_t child; in >> child;) {
        if (command_line(child).find(words) != std::string::npos) found.push_back(child);
    }
    return found;
}

// Whether the process has the file open.
bool holds_open(pid_t pid, const std::filesystem::path& file) {
    std::error_code none;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", none)) {
        if (std::filesystem::read_symlink(entry.path(), none) == file) return true;
    }
    return false;
}

class PrinterWaitInTerminal : public ::testing::Test {
  protected:
    std::unique_ptr<PtyTerminal> start_velt(
        const std::string& printer,
        const std::vector<std::pair<std::string, std::string>>& more = {}) {
        PtyOptions options;
        options.program = (folder.path() / "VELT.EXE").string();
        options.cwd = folder.path().string();
        options.env = more;
        options.env.push_back({"PRIMOLA_PRINTER", printer});
        auto t = std::make_unique<PtyTerminal>(options);
        EXPECT_TRUE(t->wait_until(bmi_name_field_waits, 10s)) << t->dump();
        return t;
    }

    static void type_mario(PtyTerminal& t) {
        t.send(kMarioTyped);
        ASSERT_TRUE(t.wait_until(bmi_results_shown)) << t.dump();
    }

    // Ctrl+C, then the break stop `within` a few seconds: the key prompt answered, status 0 and
    // the user's terminal as it was.
    static void break_at_once(PtyTerminal& t, std::chrono::milliseconds within = 5s) {
        const Clock::time_point pressed = Clock::now();
        t.send(kCtrlC);
        ASSERT_TRUE(t.wait_until(break_shown, 20s)) << t.dump();
        EXPECT_LT(Clock::now() - pressed, within);
        EXPECT_EQ(t.screen_text().find("Device"), std::string::npos) << t.dump();
        ASSERT_TRUE(t.wait_until(key_prompt_shown, 5s)) << t.dump();
        answer_key_prompt(t);
        EXPECT_EQ(t.wait_exit(10s), 0);
        EXPECT_TRUE(t.cooked());
        EXPECT_EQ(t.raw_output().find(kConfirmation), std::string::npos);
    }

    SuiteFolder folder{PRIMOLA_SUITE_DIR, {"PRIMOLA.EXE", "VELT.EXE"}};
};

// The spooler named by CUPS_SERVER takes the connection and never answers: Ctrl+C while the
// program waits for it, looking up its default or handing a job to a destination named on it,
// is the break, the agent ended with it and nothing printed.
struct SilentSpooler {
    const char* name;
    std::string printer;
    std::string agent;  // the agent's command line, as it waits
};

void PrintTo(const SilentSpooler& c, std::ostream* out) {
    *out << c.name;
}

class SilentSpoolerInTerminal : public PrinterWaitInTerminal,
                                public ::testing::WithParamInterface<SilentSpooler> {};

TEST_P(SilentSpoolerInTerminal, CtrlCWhileItIsAwaitedIsTheBreak) {
    const SilentServer silent;
    auto t = start_velt(GetParam().printer, {{"CUPS_SERVER", silent.address()}});
    type_mario(*t);
    t->send("S");
    std::vector<pid_t> agent;
    const Clock::time_point deadline = Clock::now() + 10s;
    while ((agent = children_running(t->pid(), GetParam().agent)).empty() &&
           Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(agent.size(), 1u) << "no agent waiting for the spooler\n" << t->dump();
    // Well before the agent would give the spooler up by itself, after 3 s.
    break_at_once(*t, 2s);
    EXPECT_FALSE(is_running(agent[0])) << "the agent lives on";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, SilentSpoolerInTerminal,
    ::testing::Values(SilentSpooler{"TheDefaultLookedUp", "", "primola-spool default"},
                      SilentSpooler{"ANamedDestination", "cups:Testo", "primola-spool print"}),
    [](const auto& test) { return std::string(test.param.name); });

// A FIFO made at the path with a reader that takes nothing, filled up to the brim when `full`
// (of 'x'): the reader's descriptor, -1 when it cannot be made.
int fifo_nobody_empties(const std::filesystem::path& path, bool full) {
    if (::mkfifo(path.c_str(), 0600) != 0) return -1;
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) return -1;
    const int filler = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (filler < 0) {
        ::close(reader);
        return -1;
    }
    const std::string piece(4096, 'x');
    while (full && ::write(filler, piece.data(), piece.size()) > 0) {
    }
    ::close(filler);
    return reader;
}

// A FIFO whose reader takes nothing: full, so that no byte of the report goes in, or with room
// for the whole report that nobody empties.
struct StalledFifo {
    const char* name;
    bool full;
};

void PrintTo(const StalledFifo& c, std::ostream* out) {
    *out << c.name;
}

class StalledFifoInTerminal : public PrinterWaitInTerminal,
                              public ::testing::WithParamInterface<StalledFifo> {};

TEST_P(StalledFifoInTerminal, CtrlCIsTheBreakLongBeforeTheTimeout) {
    const std::filesystem::path fifo = folder.path() / "STAMPA.FIFO";
    const int reader = fifo_nobody_empties(fifo, GetParam().full);
    ASSERT_GE(reader, 0);
    auto t = start_velt(fifo.string());
    type_mario(*t);
    t->send("S");
    if (GetParam().full) {
        const Clock::time_point deadline = Clock::now() + 10s;
        while (!holds_open(t->pid(), fifo) && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(holds_open(t->pid(), fifo)) << t->dump();
        // The first byte of the report is at the FIFO, and waits.
        std::this_thread::sleep_for(300ms);
    } else {
        ASSERT_TRUE(t->wait_for_text(19, "In stampa...")) << t->dump();
    }
    break_at_once(*t);
    ::close(reader);
}

INSTANTIATE_TEST_SUITE_P(Fifos, StalledFifoInTerminal,
                         ::testing::Values(StalledFifo{"Full", true},
                                           StalledFifo{"NeverEmptied", false}),
                         [](const auto& test) { return std::string(test.param.name); });

// Ctrl+S while a full FIFO holds the report's first byte is the pause: emptied meanwhile, the
// FIFO gets nothing of the report until a key ends the pause, then all of it.
TEST_F(PrinterWaitInTerminal, CtrlSWhileAFifoTakesNothingPausesTheReport) {
    const std::filesystem::path fifo = folder.path() / "STAMPA.FIFO";
    const int reader = fifo_nobody_empties(fifo, true);
    ASSERT_GE(reader, 0);
    auto t = start_velt(fifo.string());
    type_mario(*t);
    t->send("S");
    const Clock::time_point deadline = Clock::now() + 10s;
    while (!holds_open(t->pid(), fifo) && Clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(holds_open(t->pid(), fifo)) << t->dump();
    t->send("\x13");
    // The pause is taken within a look of the wait.
    std::this_thread::sleep_for(500ms);
    std::string taken;
    const auto take = [&] {
        char buffer[4096];
        for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
            taken.append(buffer, static_cast<std::size_t>(got));
    };
    const Clock::time_point paused_until = Clock::now() + 700ms;
    while (Clock::now() < paused_until) {
        take();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(taken.find_first_not_of('x'), std::string::npos) << "printed during the pause";
    EXPECT_FALSE(t->row_text(19).find(kConfirmation) != std::string::npos) << t->dump();
    t->send("p");
    ASSERT_TRUE(t->wait_until(
        [&](const PtyTerminal& s) {
            take();
            return s.row_text(19).find(kConfirmation) != std::string::npos;
        },
        10s))
        << t->dump();
    take();
    EXPECT_TRUE(taken.ends_with(bmi_report_for_mario())) << taken.size();
    ::close(reader);
}

// The screen echo is on when the operator leaves: its job completes as the program ends,
// through a command that takes its time. Row 25 says so, Ctrl+C is the break there too: the
// command is ended and nothing of the echo is printed.
TEST_F(PrinterWaitInTerminal, CtrlCWhileTheEchoPrintsAtTheEndIsTheBreak) {
    const std::filesystem::path out = folder.path() / "ECO.TXT";
    const std::filesystem::path started = folder.path() / "SLEEP.PID";
    auto t = start_velt("|sleep 30 & echo $! > '" + started.string() + "'; wait; cat > '" +
                        out.string() + "'");
    ASSERT_NO_FATAL_FAILURE(test_support::echo_the_name_entry(*t));
    t->send("\x1b");
    ASSERT_TRUE(t->wait_for_text(25, "In stampa l'eco dello schermo...", 10s)) << t->dump();
    EXPECT_FALSE(menu_drawn(*t));
    break_at_once(*t);
    EXPECT_EQ(t->row_text(25), std::string(80, ' ')) << t->dump();
    // Once nothing the program started runs, nothing more of the echo can be printed.
    EXPECT_TRUE(session_ends_within(t->pid(), 10s)) << "the command lives on";
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(is_running(std::stoi(folder.read("SLEEP.PID")))) << "the command's sleep lives on";
}

// Through a command that prints at once, the echo's job leaves row 25 as it was and the menu
// comes.
TEST_F(PrinterWaitInTerminal, AnEchoThatPrintsAtOnceAtTheEndSaysNothing) {
    const std::filesystem::path out = folder.path() / "ECO.TXT";
    auto t = start_velt("|cat > '" + out.string() + "'");
    ASSERT_NO_FATAL_FAILURE(test_support::echo_the_name_entry(*t));
    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(menu_drawn, 10s)) << t->dump();
    EXPECT_EQ(t->raw_output().find("In stampa l'eco"), std::string::npos);
    EXPECT_NE(folder.read("ECO.TXT").find("Eco"), std::string::npos);
}

}  // namespace
}  // namespace primola::e2e
