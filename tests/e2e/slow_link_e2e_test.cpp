// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal's answers to the questions a program asks at its start, over a link that cuts them
// anywhere and delays the rest: no part of them reaches the menu, a field or the shell after the
// suite, and the user's cursor style is given back.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

// The user's own cursor before the suite: a steady underline, which the suite changes.
constexpr int kUsersSteadyUnderline = 4;
// Beyond the last cut: libvterm's answers, ESC P 1 $ r 4 SP q ESC \ and ESC [ ? 1 ; 2 c.
constexpr std::size_t kAnswersLength = 17;

// A shell after the program: it reads whatever is left for it on the terminal until the test
// types Z, and shows it in hexadecimal.
constexpr const char* kShellAfter = R"sh("$0"; status=$?
stty raw -echo
printf 'ENDED\n'
IFS= read -r -d Z left
printf 'LEFT<%s>\n' "$(printf %s "$left" | od -An -tx1 | tr -d ' \n')"
exit $status)sh";

enum class Place { Menu, Field };

struct SlowLink {
    Place place;
    std::size_t cut;
    int gap_ms;
};

void PrintTo(const SlowLink& link, std::ostream* out) {
    *out << (link.place == Place::Menu ? "Menu" : "Field") << "_cut" << link.cut << "_gap"
         << link.gap_ms << "ms";
}

// Every cut with the short gaps, the telling ones (after the first ESC, inside each answer, at
// the string's end, between the answers) with the long ones.
std::vector<SlowLink> slow_links() {
    const std::initializer_list<std::size_t> telling_cuts{1, 2, 5, 9, 10, 13};
    std::vector<SlowLink> links;
    for (std::size_t cut = 1; cut < kAnswersLength; ++cut) {
        links.push_back({Place::Menu, cut, 50});
        links.push_back({Place::Menu, cut, 200});
        links.push_back({Place::Field, cut, 50});
    }
    for (const std::size_t cut : telling_cuts) {
        links.push_back({Place::Menu, cut, 500});
        links.push_back({Place::Field, cut, 200});
        links.push_back({Place::Field, cut, 500});
    }
    return links;
}

bool highlight_on_entry_3(const PtyTerminal& t) {
    return t.text_at(17, 25, 2) == "->" && t.text_at(15, 25, 2) != "->";
}

class SlowLinkTest : public ::testing::Test {
  protected:
    // The program, under a shell that reports what is left for it once the program ended.
    std::unique_ptr<PtyTerminal> start(const char* file, std::optional<AnswerCut> cut,
                                       bool answers_status = true) const {
        PtyOptions options;
        options.program = "/bin/bash";
        options.args = {"-c", kShellAfter, (folder.path() / file).string()};
        options.cwd = folder.path().string();
        options.env = {{"PRIMOLA_PRINTER", (folder.path() / "STAMPA.TXT").string()}};
        options.cursor_style = kUsersSteadyUnderline;
        options.answers_status_requests = answers_status;
        options.answer_cut = cut;
        return std::make_unique<PtyTerminal>(options);
    }

    // Ends the shell after the program: what the program left unread on the terminal.
    static std::string left_for_the_shell(PtyTerminal& t) {
        EXPECT_TRUE(t.wait_until([](const PtyTerminal& s) {
            return s.raw_output().find("ENDED") != std::string::npos;
        })) << "the program did not end";
        EXPECT_TRUE(t.wait_until([](const PtyTerminal& s) { return s.answers_delivered(); }));
        t.send("Z");
        EXPECT_TRUE(t.wait_until([](const PtyTerminal& s) {
            return s.raw_output().find(">", s.raw_output().find("LEFT<")) != std::string::npos;
        }));
        const std::string& output = t.raw_output();
        const std::size_t from = output.find("LEFT<") + 5;
        return output.substr(from, output.find('>', from) - from);
    }

    static void expect_no_echoed_answer(const PtyTerminal& t) {
        for (const char* echoed : {"^[P", "^[[?"}) {
            EXPECT_EQ(t.raw_output().find(echoed), std::string::npos) << "an answer echoed";
        }
    }

    // The menu ended with ESC: nothing left for the shell or echoed, the user's style given back.
    static void expect_ended_leaving_the_shell_nothing(PtyTerminal& t) {
        EXPECT_EQ(left_for_the_shell(t), "");
        EXPECT_EQ(t.wait_exit(5s), 0);
        ASSERT_FALSE(t.cursor_styles_sent().empty());
        EXPECT_EQ(t.cursor_styles_sent().back(), kUsersSteadyUnderline);
        expect_no_echoed_answer(t);
    }

    SuiteFolder folder{
        PRIMOLA_SUITE_DIR,
        {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE", "QUIRNO", "TESTO01.prg"}};
};

class AnswersOverASlowLink : public SlowLinkTest, public ::testing::WithParamInterface<SlowLink> {};

TEST_P(AnswersOverASlowLink, ReachNoKeyAndNoShell) {
    const SlowLink& link = GetParam();
    const AnswerCut cut{link.cut, std::chrono::milliseconds(link.gap_ms)};
    if (link.place == Place::Menu) {
        auto t = start("PRIMOLA.EXE", cut);
        ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
        ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return s.answers_delivered(); }));
        t->pump(50ms);
        ASSERT_TRUE(menu_drawn(*t)) << t->dump();
        t->press(Key::Down);
        ASSERT_TRUE(t->wait_until(highlight_on_entry_3)) << t->dump();
        t->send("\x1b");
        expect_ended_leaving_the_shell_nothing(*t);
        return;
    }
    auto t = start("VELT.EXE", cut);
    ASSERT_TRUE(t->wait_until(bmi_name_field_waits)) << t->dump();
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return s.answers_delivered(); }));
    t->pump(50ms);
    EXPECT_TRUE(bmi_name_field_waits(*t)) << t->dump();
    EXPECT_EQ(t->text_at(10, 18, 5), "▬▬▬▬▬") << t->dump();
    t->send("Ada");
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
        return s.text_at(10, 18, 4) == "Ada▬" && cursor_shown_at(s, 10, 21);
    })) << t->dump();
}

INSTANTIATE_TEST_SUITE_P(Cuts, AnswersOverASlowLink, ::testing::ValuesIn(slow_links()),
                         [](const auto& test) { return ::testing::PrintToString(test.param); });

// ESC typed before the terminal has answered: the ESC key all the same, and the answer that
// comes after it is waited for and read, not left for the shell.
TEST_F(SlowLinkTest, EscTypedBeforeTheAnswersEndsTheMenuAndLeavesTheShellNothing) {
    for (const std::size_t at : {1, 9, 13}) {
        SCOPED_TRACE("cut before " + std::to_string(at));
        auto t = start("PRIMOLA.EXE", AnswerCut{at, 500ms});
        t->send("\x1b");
        expect_ended_leaving_the_shell_nothing(*t);
    }
}

// Enter typed before the menu asked: the hand-over to VELT comes while the answer is on its way,
// and VELT takes the rest of it.
TEST_F(SlowLinkTest, AnAnswerCutAcrossTheHandOverReachesNoField) {
    for (const std::size_t at : {1, 5, 13}) {
        SCOPED_TRACE("cut before " + std::to_string(at));
        auto t = start("PRIMOLA.EXE", AnswerCut{at, 300ms});
        t->send("\r");
        ASSERT_TRUE(t->wait_until(bmi_name_field_waits)) << t->dump();
        ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return s.answers_delivered(); }));
        t->pump(50ms);
        EXPECT_TRUE(bmi_name_field_waits(*t)) << t->dump();
        t->send("A");
        ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
            return s.text_at(10, 18, 2) == "A▬" && cursor_shown_at(s, 10, 19);
        })) << t->dump();
    }
}

// The end waits for answers only while they are still to come (up to a second): a terminal that
// answers the device attributes alone has answered all there is to wait for.
TEST_F(SlowLinkTest, ATerminalThatAnsweredEndsWithoutWaiting) {
    for (const bool answers_status : {true, false}) {
        SCOPED_TRACE(answers_status ? "both answers" : "the device attributes alone");
        auto t = start("PRIMOLA.EXE", std::nullopt, answers_status);
        ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
        t->settle(100ms);
        const auto pressed = PtyTerminal::Clock::now();
        t->send("\x1b");
        ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
            return s.raw_output().find("ENDED") != std::string::npos;
        }));
        // Well below the second an answer still to come is waited for, even on a busy machine.
        EXPECT_LT(PtyTerminal::Clock::now() - pressed, 500ms);
        EXPECT_EQ(left_for_the_shell(*t), "");
        EXPECT_EQ(t->wait_exit(5s), 0);
    }
}

// A signal just after the start's questions, before the answer on the cursor style is in: the way
// out waits for it (a tenth of a second at most) and gives the user's style back.
TEST_F(SlowLinkTest, ASignalBeforeTheAnswerGivesTheUsersStyleBack) {
    for (const std::size_t at : std::initializer_list<std::size_t>{1, 5, 9, 13, kAnswersLength}) {
        SCOPED_TRACE("cut before " + std::to_string(at));
        PtyOptions options;
        options.program = (folder.path() / "PRIMOLA.EXE").string();
        options.cwd = folder.path().string();
        options.cursor_style = kUsersSteadyUnderline;
        options.answer_cut = AnswerCut{at, 50ms};
        PtyTerminal t(options);
        ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) { return s.bytes_received() > 0; }));
        ASSERT_EQ(::kill(t.pid(), SIGTERM), 0);
        EXPECT_EQ(t.wait_exit(5s), 128 + SIGTERM);
        ASSERT_FALSE(t.cursor_styles_sent().empty());
        EXPECT_EQ(t.cursor_styles_sent().back(), kUsersSteadyUnderline);
    }
}

}  // namespace
}  // namespace primola::e2e
