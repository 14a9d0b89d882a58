// SPDX-License-Identifier: GPL-3.0-or-later
// A window smaller than the screen, as every common terminal opens: the first program asks the
// terminal for 80 x 25, draws once the window has grown, and the run's end asks for the
// window's own size back, whichever program ends it and however.
#include <gtest/gtest.h>
#include <signal.h>

#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <string_view>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kGrowRequest = "\x1b[8;25;80t";
constexpr std::string_view kOwnSizeRequest = "\x1b[8;24;80t";

int occurrences(std::string_view text, std::string_view part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Requests for a window size of any rows and columns.
int window_requests(const std::string& output) {
    static const std::regex kRequest("\x1b\\[8;[0-9]+;[0-9]+t");
    return static_cast<int>(
        std::distance(std::sregex_iterator(output.begin(), output.end(), kRequest), {}));
}

bool asked_to_grow(const PtyTerminal& t) {
    return t.raw_output().find(kGrowRequest) != std::string::npos;
}

bool too_small_message_shown(const PtyTerminal& t) {
    return t.screen_text().find("troppo piccolo") != std::string::npos;
}

class SmallWindow : public ::testing::Test {
  protected:
    std::unique_ptr<PtyTerminal> start(int rows, int cols) const {
        PtyOptions options;
        options.program = (folder.path() / "PRIMOLA.EXE").string();
        options.cwd = folder.path().string();
        options.env = {{"PRIMOLA_PRINTER", (folder.path() / "STAMPA.TXT").string()}};
        options.rows = rows;
        options.cols = cols;
        return std::make_unique<PtyTerminal>(options);
    }

    // An 80 x 24 window that obeys: grown to 80 x 25 on the request, the menu drawn on it.
    std::unique_ptr<PtyTerminal> start_grown() const {
        auto t = start(24, 80);
        EXPECT_TRUE(t->wait_until(asked_to_grow)) << t->dump();
        t->resize(25, 80);
        EXPECT_TRUE(t->wait_until(menu_drawn)) << t->dump();
        return t;
    }

    SuiteFolder folder{PRIMOLA_SUITE_DIR, {"PRIMOLA.EXE", "VELT.EXE"}};
};

// The request comes once in the run, the size back once at its end, after the screen is left.
void expect_size_given_back(const PtyTerminal& t) {
    const std::string& output = t.raw_output();
    EXPECT_EQ(occurrences(output, kGrowRequest), 1);
    EXPECT_EQ(occurrences(output, kOwnSizeRequest), 1);
    EXPECT_EQ(window_requests(output), 2);
    EXPECT_GT(output.rfind(kOwnSizeRequest), output.rfind("\x1b[?1049l"))
        << "the size is asked back before the screen is left";
}

struct WayOut {
    const char* name;
    int status;
    void (*leave)(PtyTerminal& t);
};

void PrintTo(const WayOut& way, std::ostream* out) {
    *out << way.name;
}

const WayOut kWaysOut[] = {
    {"EscOnTheMenu", 0, [](PtyTerminal& t) { t.send("\x1b"); }},
    {"BreakInTheCalculator", 0,
     [](PtyTerminal& t) {
         t.send("\r");
         ASSERT_TRUE(t.wait_until(bmi_name_field_waits)) << t.dump();
         t.send("\x03");
         ASSERT_TRUE(t.wait_until(key_prompt_shown)) << t.dump();
         answer_key_prompt(t);
     }},
    {"SignalToTheCalculator", 128 + SIGTERM,
     [](PtyTerminal& t) {
         t.send("\r");
         ASSERT_TRUE(t.wait_until(bmi_name_field_waits)) << t.dump();
         ::kill(t.pid(), SIGTERM);
     }},
};

class WaysOutOfAGrownWindow : public SmallWindow, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WaysOutOfAGrownWindow, AskForTheWindowsOwnSizeBack) {
    auto t = start_grown();
    GetParam().leave(*t);
    EXPECT_EQ(t->wait_exit(5s), GetParam().status);
    expect_size_given_back(*t);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaysOutOfAGrownWindow, ::testing::ValuesIn(kWaysOut),
                         [](const auto& named) { return std::string(named.param.name); });

// The calculator and the menu after it find the window grown and ask nothing more.
TEST_F(SmallWindow, AsksOnlyAtTheRunsStart) {
    auto t = start_grown();
    t->send("\r");
    ASSERT_TRUE(t->wait_until(bmi_name_field_waits)) << t->dump();
    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    expect_size_given_back(*t);
}

// A terminal that does not obey keeps the message until the user enlarges the window, which
// the end then leaves as the user made it.
TEST_F(SmallWindow, ThatDoesNotGrowShowsTheMessageUntilEnlarged) {
    auto t = start(24, 80);
    ASSERT_TRUE(t->wait_until(too_small_message_shown)) << t->dump();
    EXPECT_TRUE(asked_to_grow(*t));
    t->resize(30, 100);
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    EXPECT_EQ(window_requests(t->raw_output()), 1) << "only the request to grow";
}

TEST_F(SmallWindow, LargeEnoughIsLeftAsItIs) {
    auto t = start(30, 100);
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    EXPECT_EQ(window_requests(t->raw_output()), 0);
}

}  // namespace
}  // namespace primola::e2e
