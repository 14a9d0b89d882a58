// SPDX-License-Identifier: GPL-3.0-or-later
// The child-process helper: a child of its own group runs under a guard that ends the whole
// group with the program, whatever ends the program, and the child starts and ends as a plain
// child does.
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "harness/process_group.h"
#include "harness/temp_dir.h"

namespace primola {
namespace {

using namespace std::chrono_literals;
using harness::TempDir;

ChildStart shell(const std::string& script, bool own_group) {
    return {"/bin/sh", {"-c", script}, -1, -1, -1, own_group};
}

struct EndCase {
    const char* name;
    const char* script;
    bool signalled;
    int value;  // the exit status, or the signal
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.script;
}

class ChildEnd : public ::testing::TestWithParam<EndCase> {};

// The guard passes the child's own wait status on, and leaves with it when it left nothing.
TEST_P(ChildEnd, IsTheSameWithAGroupOfItsOwn) {
    const EndCase& c = GetParam();
    for (const bool own_group : {false, true}) {
        ChildProcess child;
        ASSERT_EQ(child.start(shell(c.script, own_group)), 0);
        ASSERT_TRUE(child.wait_for_end(10s)) << own_group;
        const int status = child.status();
        EXPECT_FALSE(child.running());
        EXPECT_FALSE(child.group_alive()) << own_group;
        if (c.signalled) {
            ASSERT_TRUE(WIFSIGNALED(status)) << own_group << ": " << status;
            EXPECT_EQ(WTERMSIG(status), c.value) << own_group;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << own_group << ": " << status;
            EXPECT_EQ(WEXITSTATUS(status), c.value) << own_group;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildEnd,
                         ::testing::Values(EndCase{"Success", "exit 0", false, 0},
                                           EndCase{"AStatus", "exit 3", false, 3},
                                           EndCase{"ASignal", "kill -9 $$", true, SIGKILL}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ChildProcess, AProgramThatCannotBeStartedGivesItsErrorNumber) {
    for (const bool own_group : {false, true}) {
        ChildProcess child;
        EXPECT_EQ(child.start({"/nessuna/cartella/programma", {}, -1, -1, -1, own_group}), ENOENT)
            << own_group;
        EXPECT_FALSE(child.running());
        EXPECT_FALSE(child.group_alive());
    }
}

// What the child leaves running in its group counts until it ends, then the guard leaves.
TEST(ChildProcess, TheGroupLivesAsLongAsWhatTheChildLeftBehind) {
    const TempDir dir;
    const std::filesystem::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ChildProcess child;
    // The reader left behind runs until the test has opened the FIFO and closed it again.
    ASSERT_EQ(child.start(shell("cat '" + fifo.string() + "' > /dev/null &", true)), 0);
    ASSERT_TRUE(child.wait_for_end(10s));
    EXPECT_EQ(WEXITSTATUS(child.status()), 0);
    EXPECT_TRUE(child.group_alive());
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ::close(writer);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (child.group_alive() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(child.group_alive());
    EXPECT_EQ(WEXITSTATUS(child.status()), 0) << "the status stays the child's own";
}

// The program ends without a word to anybody: killed outright, or gone without its clean-up.
struct ProgramEnd {
    const char* name;
    void (*end)();
};

void PrintTo(const ProgramEnd& c, std::ostream* out) {
    *out << c.name;
}

class ProgramGone : public ::testing::TestWithParam<ProgramEnd> {};

TEST_P(ProgramGone, TakesTheChildsWholeGroupWithIt) {
    const TempDir dir;
    const std::filesystem::path started = dir.path() / "started";
    const std::string script = "sleep 30 & echo $$ $! > '" + started.string() + ".part'; mv '" +
                               started.string() + ".part' '" + started.string() + "'; wait";
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::close(go[1]);
        ChildProcess child;
        if (child.start(shell(script, true)) != 0) ::_exit(1);
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1) ::_exit(1);
        GetParam().end();
    }
    ::close(go[0]);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    pid_t command = -1;
    pid_t left_behind = -1;
    std::ifstream(started) >> command >> left_behind;
    const pid_t group = harness::process_stat(left_behind).group;
    // The program ends only once the test knows the group.
    EXPECT_EQ(::write(go[1], "x", 1), 1);
    ::close(go[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ASSERT_GT(command, 0);
    ASSERT_GT(left_behind, 0);
    ASSERT_GT(group, 0);
    EXPECT_NE(group, ::getpgrp());
    EXPECT_EQ(harness::process_stat(command).group, group);
    EXPECT_TRUE(harness::group_ends_within(group, 10s))
        << harness::running_in_group(group) << " still running";
}

INSTANTIATE_TEST_SUITE_P(Ends, ProgramGone,
                         ::testing::Values(ProgramEnd{"KilledOutright",
                                                      [] { ::kill(::getpid(), SIGKILL); }},
                                           ProgramEnd{"GoneWithoutItsCleanUp", [] { ::_exit(0); }}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace primola
