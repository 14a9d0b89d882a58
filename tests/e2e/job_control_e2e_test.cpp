// SPDX-License-Identifier: GPL-3.0-or-later
// The programs of the suite as jobs of a shell, each in its own process group in the terminal's
// foreground: a stop from outside gives the terminal back as the user had it (settings, main
// screen, cursor) before the shell takes it; the continue takes the suite's mode and screen
// again and draws the whole page, whatever the shell wrote meanwhile.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "harness/job_shell.h"
#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

using Predicate = bool (*)(const PtyTerminal&);

constexpr int kUsersSteadyUnderline = 4;

bool menu_highlights(const PtyTerminal& t, int entry) {
    return t.text_at(11 + 2 * entry, 25, 2) == "->" && t.text_at(24, 79, 1) == "╝";
}

// A program brought into a wait with something typed, and a key that shows it takes keys again.
struct JobCase {
    const char* name;
    const char* file;
    Predicate waits;
    std::string typed;
    Predicate typed_shown;
    std::string more;
    Predicate more_shown;
};

const JobCase kJobs[] = {
    {"PRIMOLA", "PRIMOLA.EXE", menu_drawn, "\x1b[B",
     [](const PtyTerminal& t) { return menu_highlights(t, 3); }, "\x1b[B",
     [](const PtyTerminal& t) { return menu_highlights(t, 1); }},
    {"VELT", "VELT.EXE", bmi_name_field_waits, "Mar",
     [](const PtyTerminal& t) { return t.text_at(10, 18, 4) == "Mar▬"; }, "io",
     [](const PtyTerminal& t) {
         return t.text_at(10, 18, 6) == "Mario▬" && cursor_shown_at(t, 10, 23);
     }},
};

void PrintTo(const JobCase& job, std::ostream* out) {
    *out << job.name;
}

class JobOfAShell : public ::testing::TestWithParam<JobCase> {
  protected:
    // The program as the shell's job, its page waiting with the first keys typed.
    std::unique_ptr<PtyTerminal> start_job(const JobCase& job) const {
        auto t = start_waiting(job);
        t->send(job.typed);
        EXPECT_TRUE(t->wait_until(job.typed_shown, 10s)) << t->dump();
        EXPECT_TRUE(t->settle());
        return t;
    }

    // The program as the shell's job, its page drawn; its questions' answers cut by `cut`.
    std::unique_ptr<PtyTerminal> start_waiting(const JobCase& job,
                                               std::optional<AnswerCut> cut = std::nullopt) const {
        PtyOptions options;
        options.program = JOB_SHELL;
        options.args = {(folder.path() / job.file).string()};
        options.cwd = folder.path().string();
        options.env = {{"PRIMOLA_PRINTER", (folder.path() / "STAMPA.TXT").string()}};
        options.cursor_style = kUsersSteadyUnderline;
        options.answer_cut = cut;
        auto t = std::make_unique<PtyTerminal>(options);
        EXPECT_TRUE(t->wait_until(job.waits, 10s)) << t->dump();
        return t;
    }

    // Stops the program with the signal; the shell has the terminal again.
    static void stop_with(PtyTerminal& t, pid_t program, int signal_number) {
        ASSERT_EQ(::kill(program, signal_number), 0);
        ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) { return shell_says(s, "[fermo]"); }))
            << t.dump();
    }

    // The terminal as the user had it: settings and main screen.
    static void expect_users_terminal(const PtyTerminal& t) {
        const std::optional<termios> now = t.modes();
        ASSERT_TRUE(now.has_value());
        EXPECT_TRUE(same_modes(*now, t.modes_at_start()))
            << modes_difference(*now, t.modes_at_start());
        EXPECT_TRUE(on_the_main_screen(t));
    }

    // Continued with the shell's fg: the page as it was, every cell, and keys taken again.
    static void continue_with_fg(PtyTerminal& t, const JobCase& job, const std::string& before) {
        t.send("fg\r");
        EXPECT_TRUE(
            t.wait_until([&](const PtyTerminal& s) { return page_picture(s) == before; }, 10s))
            << t.dump();
        EXPECT_FALSE(t.cooked());
        EXPECT_FALSE(on_the_main_screen(t));
        t.send(job.more);
        EXPECT_TRUE(t.wait_until(job.more_shown, 10s)) << t.dump();
    }

    SuiteFolder folder{
        PRIMOLA_SUITE_DIR,
        {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE", "QUIRNO", "TESTO01.prg"}};
};

TEST_P(JobOfAShell, AStopGivesTheTerminalBackAndFgDrawsThePageAgain) {
    const JobCase& job = GetParam();
    auto t = start_job(job);
    const std::string before = page_picture(*t);
    const pid_t program = child_of(t->pid());
    ASSERT_GT(program, 0);

    ASSERT_NO_FATAL_FAILURE(stop_with(*t, program, SIGTSTP));
    EXPECT_EQ(process_state(program), 'T');
    expect_users_terminal(*t);
    EXPECT_TRUE(t->cursor().visible);
    ASSERT_FALSE(t->cursor_styles_sent().empty());
    EXPECT_EQ(t->cursor_styles_sent().back(), kUsersSteadyUnderline);

    continue_with_fg(*t, job, before);
}

// A stop that cannot be caught gives nothing back; the continue still draws the page whole over
// what the shell wrote on it.
TEST_P(JobOfAShell, AContinueAfterAnyStopDrawsThePageAgain) {
    const JobCase& job = GetParam();
    auto t = start_job(job);
    const std::string before = page_picture(*t);
    const pid_t program = child_of(t->pid());
    ASSERT_GT(program, 0);

    ASSERT_NO_FATAL_FAILURE(stop_with(*t, program, SIGSTOP));
    ASSERT_NE(page_picture(*t), before);
    continue_with_fg(*t, job, before);
}

// Continued in the background, the program leaves the terminal to the shell: it writes nothing
// and changes no setting until fg brings it to the front, and then draws its page whole.
TEST_P(JobOfAShell, ContinuedInTheBackgroundItWaitsForTheFront) {
    const JobCase& job = GetParam();
    auto t = start_job(job);
    const std::string before = page_picture(*t);
    const pid_t program = child_of(t->pid());
    ASSERT_GT(program, 0);
    ASSERT_NO_FATAL_FAILURE(stop_with(*t, program, SIGTSTP));

    const std::size_t sent_before = t->raw_output().size();
    t->send("bg\r");
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return shell_says(s, "$ bg"); }))
        << t->dump();
    ASSERT_TRUE(t->wait_until([&](const PtyTerminal&) { return process_state(program) != 'T'; }))
        << t->dump();
    // Time for a program that wrongly takes the terminal back to do so.
    t->pump(300ms);
    EXPECT_EQ(t->raw_output().substr(sent_before).find('\x1b'), std::string::npos) << t->dump();
    expect_users_terminal(*t);

    continue_with_fg(*t, job, before);
}

// The terminal's answers to the program's questions at its start come over a slow link; the stop
// lets them in before the shell has the terminal, so the shell reads only what is typed to it.
TEST_P(JobOfAShell, AnAnswerStillOnItsWayAtTheStopNeverReachesTheShell) {
    const JobCase& job = GetParam();
    auto t = start_waiting(job, AnswerCut{1, 60ms});
    const pid_t program = child_of(t->pid());
    ASSERT_GT(program, 0);
    ASSERT_FALSE(t->answers_delivered());
    ASSERT_NO_FATAL_FAILURE(stop_with(*t, program, SIGTSTP));
    EXPECT_TRUE(t->answers_delivered());
    t->send("fg\r");
    EXPECT_TRUE(t->wait_until(job.waits, 10s)) << t->dump();
    EXPECT_FALSE(t->cooked());
    t->send(job.typed);
    EXPECT_TRUE(t->wait_until(job.typed_shown, 10s)) << t->dump();
}

INSTANTIATE_TEST_SUITE_P(EachProgram, JobOfAShell, ::testing::ValuesIn(kJobs),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace primola::e2e
