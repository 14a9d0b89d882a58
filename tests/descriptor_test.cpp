// SPDX-License-Identifier: GPL-3.0-or-later
// The owned descriptor closes what it holds once, on its way out and not after handing it on;
// the whole write gets every byte through in order, across writes that signals break off, or
// says why the system took no more.
#include "platform/descriptor.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>

namespace primola {
namespace {

// Tries a descriptor's owner and a writing loop on real pipes and devices. The owner's tests keep
// the bare number before the owner gives it up, then ask the kernel about it with F_GETFD, so the
// verdict doesn't rest on what the Descriptor says of itself. Such a check has to come before
// anything else is opened, because the kernel hands out the lowest free number again. The writing
// tests run under a SignalDisposition, one to have writes interrupted and one to survive a broken
// pipe, and compare write_all's result with 0 or an errno value.
bool is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

// A pipe, each end owned.
struct Pipe {
    Descriptor read_end;
    Descriptor write_end;
};

Pipe make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe: " << errno;
    return {Descriptor(ends[0]), Descriptor(ends[1])};
}

// A signal's disposition set for the test's time, then put back.
class SignalDisposition {
  public:
    // Dispositions belong to the whole process, so the earlier one is kept in previous_ for the
    // destructor; left in place, the handler would also act in later tests.
    SignalDisposition(int signal_number, void (*handler)(int)) : signal_number_(signal_number) {
        struct sigaction wanted {};
        wanted.sa_handler = handler;
        sigemptyset(&wanted.sa_mask);
        wanted.sa_flags = 0;  // no SA_RESTART: a blocked write is broken off
        ::sigaction(signal_number_, &wanted, &previous_);
    }
    ~SignalDisposition() { ::sigaction(signal_number_, &previous_, nullptr); }
    SignalDisposition(const SignalDisposition&) = delete;
    SignalDisposition& operator=(const SignalDisposition&) = delete;

  private:
    int signal_number_;
    struct sigaction previous_ {};
};

// Empty but needed: an ignored signal wouldn't break off a blocked write, a caught one does.
void caught(int) {}

TEST(Descriptor, ClosesWhatItHoldsWhenItGoesOrIsGivenAnother) {
    Pipe pipe = make_pipe();
    const int read_fd = pipe.read_end.get();
    const int write_fd = pipe.write_end.get();
    {
        const Descriptor gone = std::move(pipe.read_end);
        EXPECT_FALSE(pipe.read_end.is_open());
        EXPECT_TRUE(is_open(read_fd));
    }
    EXPECT_FALSE(is_open(read_fd));
    pipe.write_end.reset();
    EXPECT_FALSE(is_open(write_fd));
    EXPECT_FALSE(pipe.write_end.is_open());
}

TEST(Descriptor, LeavesOpenWhatItHandsOn) {
    Pipe pipe = make_pipe();
    const int read_fd = pipe.read_end.get();
    const int handed_on = pipe.write_end.release();
    EXPECT_FALSE(pipe.write_end.is_open());
    {
        Descriptor other;
        other = std::move(pipe.read_end);
        Descriptor taken(handed_on);
        other = std::move(taken);  // the read end is closed, the write end held in its place
        EXPECT_EQ(other.get(), handed_on);
        EXPECT_FALSE(is_open(read_fd));
        EXPECT_TRUE(is_open(handed_on));
    }
    EXPECT_FALSE(is_open(handed_on));
}

TEST(WriteAll, GetsEveryByteThroughInOrderWhileSignalsBreakItsWritesOff) {
    const SignalDisposition interrupting(SIGUSR1, caught);
    Pipe pipe = make_pipe();
    ::fcntl(pipe.write_end.get(), F_SETPIPE_SZ, 4096);
    std::string sent(1 << 20, '\0');
    // The pattern repeats every 251 bytes, which divides neither the pipe's 4096 nor the reader's
    // 1000. A lost or doubled piece of 4096 bytes shifts it by 4096 % 251 = 80 places and shows in
    // the comparison.
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7 % 251);

    std::atomic<bool> writing{true};
    int result = -1;
    // The writer closes its end itself once write_all returns; without that the reading loop would
    // never see the end of the data. `result` can be a plain int because it is read only after the
    // join.
    std::thread writer([&] {
        result = write_all(pipe.write_end.get(), sent);
        pipe.write_end.reset();
        writing = false;
    });
    std::string received;
    char piece[1000];
    for (;;) {
        // Aimed at the writer's thread, since a signal to the process could land in the reader.
        // The handle stays valid until the join below.
        if (writing) ::pthread_kill(writer.native_handle(), SIGUSR1);
        const ssize_t got = ::read(pipe.read_end.get(), piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        received.append(piece, static_cast<std::size_t>(got));
    }
    writer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(received.size(), sent.size());
    // Compared inside EXPECT_TRUE so that a failure doesn't print a megabyte twice.
    EXPECT_TRUE(received == sent);
}

struct RefusalCase {
    const char* name;
    int (*open_target)(Pipe& pipe);  // the descriptor written to
    int reason;
};

const RefusalCase kRefusals[] = {
    {"AFullDevice", [](Pipe&) { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }, ENOSPC},
    {"APipeNobodyReads",
     [](Pipe& pipe) {
         pipe.read_end.reset();
         return pipe.write_end.get();
     },
     EPIPE},
    {"AReadEnd", [](Pipe& pipe) { return pipe.read_end.get(); }, EBADF},
};

void PrintTo(const RefusalCase& refusal, std::ostream* out) {
    *out << refusal.name;
}

class WriteAllRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WriteAllRefused, SaysTheSystemsReason) {
    // Without this, writing to the pipe that nobody reads would kill the test by SIGPIPE before
    // EPIPE could be returned.
    const SignalDisposition no_broken_pipe_signal(SIGPIPE, SIG_IGN);
    Pipe pipe = make_pipe();
    const int fd = GetParam().open_target(pipe);
    // Takes ownership only of a newly opened descriptor. The pipe's ends already have owners, and
    // a second one would close the same number twice.
    const Descriptor opened(fd == pipe.write_end.get() || fd == pipe.read_end.get() ? -1 : fd);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write_all(fd, "a few bytes"), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(EachRefusal, WriteAllRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace primola
