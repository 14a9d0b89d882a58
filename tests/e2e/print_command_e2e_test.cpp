// SPDX-License-Identifier: GPL-3.0-or-later
// The real VELT.EXE printing through a print command, in a pseudo-terminal: whatever ends the
// program while the command is at the report, the command and everything it started end with
// it, and the report never comes out.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/process_group.h"
#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

// A command that would print later; PID stands for the file where it writes the number of a
// process of its group, OUT for the file the report would go to.
struct CommandEnd {
    const char* name;
    std::string command;
    int end;  // the signal the program gets; 0: its terminal is closed
    // The signal goes to every process of the session that bears the program's name, as
    // killall sends it.
    bool by_name = false;
};

void PrintTo(const CommandEnd& c, std::ostream* out) {
    *out << c.command << ", ended by " << c.end;
}

const std::string kSleepsFirst = "echo $$ > PID.part; mv PID.part PID; sleep 10; cat > OUT";
// The shell ends at once; what it left behind would take the report later.
const std::string kLeavesAReader =
    "sleep 30 & echo $! > PID.part; mv PID.part PID; exec 3<&0; (sleep 10; cat <&3 > OUT) & exit 0";

class CommandOutlivingNothing : public ::testing::TestWithParam<CommandEnd> {
  protected:
    SuiteFolder folder{PRIMOLA_SUITE_DIR, {"VELT.EXE"}};
};

TEST_P(CommandOutlivingNothing, EndsWithItsProgramAndNeverPrints) {
    std::string command = GetParam().command;
    for (const std::string& name : {std::string("PID"), std::string("OUT")}) {
        const std::string path = "'" + (folder.path() / name).string() + "'";
        for (std::size_t at = 0; (at = command.find(name, at)) != std::string::npos;
             at += path.size())
            command.replace(at, name.size(), path);
    }
    PtyOptions options;
    options.program = (folder.path() / "VELT.EXE").string();
    options.cwd = folder.path().string();
    options.env = {{"PRIMOLA_PRINTER", "|" + command}};
    PtyTerminal t(options);
    ASSERT_TRUE(t.wait_until(bmi_name_field_waits, 10s)) << t.dump();
    t.send(kMarioTyped);
    ASSERT_TRUE(t.wait_until(bmi_results_shown)) << t.dump();
    t.send("S");
    const std::filesystem::path pid_file = folder.path() / "PID";
    ASSERT_TRUE(
        t.wait_until([&](const PtyTerminal&) { return std::filesystem::exists(pid_file); }, 10s))
        << t.dump();
    ASSERT_TRUE(t.wait_for_text(19, "In stampa...")) << t.dump();
    pid_t member = -1;
    std::ifstream(pid_file) >> member;
    const pid_t group = process_stat(member).group;
    ASSERT_GT(group, 0);
    ASSERT_NE(group, process_stat(t.pid()).group);

    if (GetParam().end == 0) {
        t.close_master();
    } else if (GetParam().by_name) {
        const std::vector<pid_t> named =
            named_in_session("VELT.EXE", process_stat(t.pid()).session);
        ASSERT_FALSE(named.empty());
        for (const pid_t pid : named)
            ASSERT_EQ(::kill(pid, GetParam().end), 0);
    } else {
        ASSERT_EQ(::kill(t.pid(), GetParam().end), 0);
    }
    t.wait_exit(10s);
    EXPECT_TRUE(group_ends_within(group, 10s)) << running_in_group(group) << " still running";
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "OUT"));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, CommandOutlivingNothing,
    ::testing::Values(CommandEnd{"KilledWhileTheCommandSleeps", kSleepsFirst, SIGKILL},
                      CommandEnd{"KilledWithAReaderLeftBehind", kLeavesAReader, SIGKILL},
                      CommandEnd{"KilledByNameAsKillallDoes", kSleepsFirst, SIGKILL, true},
                      CommandEnd{"TerminatedWhileTheCommandSleeps", kSleepsFirst, SIGTERM},
                      CommandEnd{"TheTerminalClosedWhileTheCommandSleeps", kSleepsFirst, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// Mario Rossi's report printed through `printer`, confirmed on the page.
void print_mario_through(const SuiteFolder& folder, const std::string& printer) {
    PtyOptions options;
    options.program = (folder.path() / "VELT.EXE").string();
    options.cwd = folder.path().string();
    options.env = {{"PRIMOLA_PRINTER", printer}};
    PtyTerminal t(options);
    ASSERT_TRUE(t.wait_until(bmi_name_field_waits, 10s)) << t.dump();
    t.send(kMarioTyped);
    ASSERT_TRUE(t.wait_until(bmi_results_shown)) << t.dump();
    t.send("S");
    ASSERT_TRUE(t.wait_for_text(19, "OK Ho stampato.", 10s)) << t.dump();
}

// A command that counts the report without reading it, as wc -c does with a file on its
// input, has printed it once it ends with status 0.
TEST(PrintCommand, ThatTakesTheReportsSizeWithoutReadingItPrints) {
    const SuiteFolder folder{PRIMOLA_SUITE_DIR, {"VELT.EXE"}};
    const std::filesystem::path copy = folder.path() / "COPY";
    const std::filesystem::path counted = folder.path() / "OUT";
    print_mario_through(folder, copy.string());
    print_mario_through(folder, "|wc -c > '" + counted.string() + "'");
    std::uintmax_t size = 0;
    std::ifstream(counted) >> size;
    EXPECT_GT(size, 0u);
    EXPECT_EQ(size, std::filesystem::file_size(copy));
}

}  // namespace
}  // namespace primola::e2e
