// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/printer_ports.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/console.h"
#include "core/system_reason.h"
#include "harness/process_group.h"
#include "harness/temp_dir.h"

namespace primola {
namespace {

using namespace std::chrono_literals;
using harness::TempDir;
using Kind = PrinterDestination::Kind;

// Every byte value, line ends and the form feed among them.
std::string all_bytes() {
    std::string bytes;
    for (int code = 0; code < 256; ++code)
        bytes += static_cast<char>(code);
    return bytes;
}

// A file that is missing reads as "", like an empty one. Tests that must tell the two apart ask
// for its existence as well.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void send_all(PrinterPort& port, std::string_view bytes) {
    for (char c : bytes)
        port.send(static_cast<std::uint8_t>(c));
}

// The Failure that printing the bytes and closing raises, with what the test process itself
// showed on its standard output and error meanwhile.
struct Outcome {
    std::optional<Failure> failure;
    std::string own_output;
};

// Begins no job, so these bytes are loose ones. A command gets them only at the close, which is
// why its faults carry the place of the close in the tests below.
Outcome print_and_close(const PrinterDestination& destination, std::string_view bytes,
                        std::chrono::milliseconds not_ready_limit = 5s) {
    Outcome outcome;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The capture works on descriptors 1 and 2, not only on the C++ streams, so what a command
    // writes to an inherited output is caught as well.
    try {
        const std::unique_ptr<PrinterPort> port = open_printer_port(destination, not_ready_limit);
        send_all(*port, bytes);
        // Inside the try, as a fault may show only here. If a send throws first, the port is
        // destroyed without this call.
        port->close();
    } catch (const Failure& failure) {
        outcome.failure = failure;
    }
    // Both captures are ended after a failure too: GoogleTest allows one at a time, and the next
    // call starts them again.
    outcome.own_output = ::testing::internal::GetCapturedStdout();
    outcome.own_output += ::testing::internal::GetCapturedStderr();
    return outcome;
}

TEST(PrinterFailureCode, MapsTheSystemsErrorsToThePrintersCodes) {
    // The error bit is active low: LP_PERRORP set means no error, and LP_PSELECD means the printer
    // is on line. A status without LP_PERRORP is therefore a fault.
    const int ready = LP_PERRORP | LP_PSELECD;
    struct Case {
        int error_number;
        // Empty when there is no printer status to go by.
        std::optional<int> printer_status;
        FailureCode code;
    };
    // The status counts where the error alone is ambiguous. Missing paper turns EIO and ETIMEDOUT
    // into OutOfPaper. ENOSPC means paper only when there is a status; without one it is a storage
    // that is full, an I/O error. EBUSY and ENODEV stay unavailable even with a status that shows
    // no fault.
    const std::vector<Case> cases{
        {ENOENT, std::nullopt, FailureCode::DeviceUnavailable},
        {ENOTDIR, std::nullopt, FailureCode::DeviceUnavailable},
        {EISDIR, std::nullopt, FailureCode::DeviceUnavailable},
        {EBUSY, ready, FailureCode::DeviceUnavailable},
        {ENODEV, ready, FailureCode::DeviceUnavailable},
        {ENXIO, std::nullopt, FailureCode::DeviceUnavailable},
        {EACCES, std::nullopt, FailureCode::PermissionDenied},
        {EPERM, std::nullopt, FailureCode::PermissionDenied},
        {EROFS, std::nullopt, FailureCode::PermissionDenied},
        {ENOSPC, ready, FailureCode::OutOfPaper},
        {ENOSPC, std::nullopt, FailureCode::DeviceIoError},
        {EIO, ready | LP_POUTPA, FailureCode::OutOfPaper},
        {EIO, LP_PSELECD, FailureCode::DeviceFault},
        {EIO, ready, FailureCode::DeviceIoError},
        {EIO, std::nullopt, FailureCode::DeviceIoError},
        {ETIMEDOUT, ready, FailureCode::DeviceTimeout},
        {ETIMEDOUT, ready | LP_POUTPA, FailureCode::OutOfPaper},
        {ETIMEDOUT, std::nullopt, FailureCode::DeviceTimeout},
        {EPIPE, std::nullopt, FailureCode::DeviceIoError},
        {EBADF, ready, FailureCode::DeviceIoError},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printer_failure_code(c.error_number, c.printer_status), c.code)
            << std::strerror(c.error_number) << " status " << c.printer_status.value_or(-1);
    }
}

TEST(PrinterPort, AFileDestinationGetsTheBytesAppendedUnchanged) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "stampa.prn";
    const PrinterDestination destination{Kind::Path, file.string()};
    ASSERT_FALSE(print_and_close(destination, "first\r\n").failure);
    // A second opening of the same file: it must go on at the end and neither cut the file nor
    // change a byte, so a line feed stays without a carriage return.
    ASSERT_FALSE(print_and_close(destination, all_bytes()).failure);
    EXPECT_EQ(contents(file), "first\r\n" + all_bytes());
}

TEST(PrinterPort, ADestinationThatCannotBeOpenedIsUnavailable) {
    const TempDir dir;
    // Opening a FIFO for writing without blocking fails with ENXIO while nobody reads it. That
    // case has a sentence of its own in the detail instead of the system's reason.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    // Elsewhere a missing file is created. Under /dev that would leave a plain file where a device
    // is expected, so there the open must fail.
    const std::filesystem::path missing_device = "/dev/primola-no-such-printer";
    struct Case {
        const char* name;
        std::string path;
        std::string why;  // after the path in the detail
    };
    const std::vector<Case> cases{
        {"no directory for the file", (dir.path() / "missing" / "stampa.prn").string(),
         system_reason(ENOENT)},
        {"a directory", dir.path().string(), system_reason(EISDIR)},
        {"a FIFO nobody reads", (dir.path() / "fifo").string(), "nessun programma legge dal FIFO"},
        {"a missing device is not created as a file", missing_device.string(),
         system_reason(ENOENT)},
    };
    for (const Case& c : cases) {
        const Outcome outcome = print_and_close({Kind::Path, c.path}, "x");
        ASSERT_TRUE(outcome.failure) << c.name;
        EXPECT_EQ(outcome.failure->code(), 68) << c.name;
        EXPECT_EQ(outcome.failure->place(), place::kPrinterOpen) << c.name;
        // The detail names the path and then the reason, so the user sees which destination was
        // meant.
        EXPECT_EQ(outcome.failure->detail(), c.path + ": " + c.why) << c.name;
    }
    // Looked at after the attempt: the right failure alone would not show that no file was left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(missing_device));
}

TEST(PrinterPort, AFileThatRefusesWritingIsPermissionDenied) {
    // The permission bits do not stop root, so the open would succeed and there would be no
    // failure to look at.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "protetto.prn";
    // Creates the file, which has to exist before its mode can be changed.
    std::ofstream(file) << "";
    ::chmod(file.c_str(), 0444);
    const Outcome outcome = print_and_close({Kind::Path, file.string()}, "x");
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->code(), 70);
    EXPECT_EQ(outcome.failure->place(), place::kPrinterOpen);
}

TEST(PrinterPort, ACharacterDeviceThatIsFullIsAnIoError) {
    // Each write to /dev/full fails with ENOSPC. It has no printer status, so this is an I/O error
    // and not missing paper, and it shows at the send, before the close.
    const Outcome outcome = print_and_close({Kind::Path, "/dev/full"}, "x");
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->code(), 57);
    EXPECT_EQ(outcome.failure->place(), place::kPrinterSend);
}

TEST(PrinterPort, AFifoWhoseReaderTakesNothingTimesOutAndOneThatLeavesIsAnIoError) {
    const TempDir dir;
    const std::filesystem::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening for reading without blocking succeeds with no writer there yet. The reader must come
    // first, or the port could not be opened.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::unique_ptr<PrinterPort> port = open_printer_port({Kind::Path, fifo.string()}, 200ms);
    ::close(reader);
    std::optional<Failure> failure;
    try {
        // The reader left after the port was opened. The write must come back as an error; a
        // SIGPIPE with its default action would end the test program instead.
        send_all(*port, "x");
    } catch (const Failure& raised) {
        failure = raised;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), 57);
    EXPECT_EQ(failure->place(), place::kPrinterSend);

    const int idle_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(idle_reader, 0);
    // 1 MiB is far more than a pipe holds by default on Linux (64 KiB). The sends fill it, and the
    // next byte waits out the 200 ms: code 24, the timeout.
    const Outcome stuck =
        print_and_close({Kind::Path, fifo.string()}, std::string(1 << 20, 'x'), 200ms);
    ::close(idle_reader);
    ASSERT_TRUE(stuck.failure);
    EXPECT_EQ(stuck.failure->code(), 24);
    EXPECT_EQ(stuck.failure->place(), place::kPrinterSend);
}

TEST(PrinterPort, ACommandGetsTheBytesOnItsInput) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "out.prn";
    // The "echo done" writes to the command's own output, which must not show up on the program's,
    // hence the empty own_output.
    const Outcome outcome =
        print_and_close({Kind::Command, "cat > '" + file.string() + "'; echo done"}, all_bytes());
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(contents(file), all_bytes());
    EXPECT_EQ(outcome.own_output, "");
}

TEST(PrinterPort, ACommandThatFailsIsAnIoErrorWithItsMessagesAsDetail) {
    // Three ways to fail: without reading the job, after reading all of it, and by a signal
    // instead of an exit status. The outcome must be the same.
    const std::vector<std::string> commands{
        "echo 'stampante guasta' >&2; exit 3",
        "cat > /dev/null; echo 'stampante guasta' >&2; exit 3",
        "echo 'stampante guasta' >&2; kill -9 $$",
    };
    for (const std::string& command : commands) {
        const Outcome outcome = print_and_close({Kind::Command, command}, std::string(100000, 'x'));
        ASSERT_TRUE(outcome.failure) << command;
        EXPECT_EQ(outcome.failure->code(), 57) << command;
        // The shell itself starts, so this is no failure to open. Which later step meets the fault
        // is left open on purpose by comparing with "not equal".
        EXPECT_NE(outcome.failure->place(), place::kPrinterOpen) << command;
        // The line end that echo adds is not part of the detail.
        EXPECT_EQ(outcome.failure->detail(), "stampante guasta") << command;
        EXPECT_EQ(outcome.own_output, "") << command;
    }
}

TEST(PrinterPort, ACommandThatStopsReadingAndFailsIsAnIoErrorAndASlowReaderIsWaitedFor) {
    // This command says nothing on its error output, so the detail is the port's own sentence
    // instead.
    const Outcome stopped =
        print_and_close({Kind::Command, "head -c 1 >/dev/null; exit 1"}, "0123456789");
    ASSERT_TRUE(stopped.failure);
    EXPECT_EQ(stopped.failure->code(), 57);
    EXPECT_NE(stopped.failure->place(), place::kPrinterOpen);
    EXPECT_EQ(stopped.failure->detail(), "comando di stampa finito prima di leggere tutto");

    // The second leaves a reader behind that outlives the command's shell.
    for (const char* slow :
         {"sleep 0.2; cat >/dev/null", "exec 3<&0; (sleep 0.2; cat <&3 >/dev/null) &"}) {
        // A shell without job control gives a background command /dev/null as its input, so the
        // second command first keeps the real input as descriptor 3. Its shell ends at once with
        // status 0, and that must count as printed.
        const Outcome outcome = print_and_close({Kind::Command, slow}, "0123456789");
        // The message is put together only when the expectation fails, so the empty failure is not
        // looked into.
        EXPECT_FALSE(outcome.failure) << slow << ": " << outcome.failure->what();
    }
}

// The command gets the job once it is whole, so its fault is met as the job is completed,
// however large the job.
TEST(PrinterPort, ACommandThatTakesNothingTimesOutAsTheJobIsCompleted) {
    for (const std::string& job : {std::string(1 << 20, 'x'), std::string("0123456789")}) {
        // The sleep is far longer than the 200 ms limit, so only the limit can end the wait.
        const Outcome outcome = print_and_close({Kind::Command, "sleep 5"}, job, 200ms);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->code(), 24);
        EXPECT_EQ(outcome.failure->place(), place::kPrinterClose);
        // Only the end of the detail is compared: its last line names the command and says that
        // the job is withdrawn.
        EXPECT_TRUE(
            outcome.failure->detail().ends_with("\nsleep 5: il lavoro di stampa viene ritirato"))
            << outcome.failure->detail();
    }
}

// A wait broken while the command is at the report ends the command with everything it
// started, and the break says the report is withdrawn.
TEST(PrinterPort, ABreakWhileACommandIsAtWorkEndsItsGroupAndWithdrawsTheReport) {
    const TempDir dir;
    const std::filesystem::path started = dir.path() / "sleep.pid";
    // The process id is written to a ".part" file and then renamed. A rename takes effect in one
    // step, so whoever sees the final name reads a whole number.
    const std::string command = "sleep 30 & echo $! > '" + started.string() + ".part'; mv '" +
                                started.string() + ".part' '" + started.string() +
                                "'; wait; cat >/dev/null";
    const std::unique_ptr<PrinterPort> port = open_printer_port({Kind::Command, command});
    port->begin_document({"VELT - Mario", 66});
    send_all(*port, "a report\r\n");
    pid_t group = -1;
    try {
        // Called again and again while the port waits. The first calls may come before the command
        // has written its id; they return and the wait goes on.
        port->end_document([&](JobWait) {
            if (!std::filesystem::exists(started)) return;
            pid_t sleeping = -1;
            std::ifstream(started) >> sleeping;
            // The sleep shares the group of the shell that started it. The group has to be read
            // now, as after the throw the process may be gone.
            group = harness::process_stat(sleeping).group;
            throw BreakStop{};
        });
        ADD_FAILURE() << "the wait was not broken";
    } catch (const BreakStop& stop) {
        // The break is thrown bare; the port adds the command and what becomes of the report on
        // its way out.
        EXPECT_EQ(stop.detail, command + ": il lavoro di stampa viene ritirato");
    }
    // Still -1 if no look-up saw the command start; without this check the next line would ask
    // about a group that was never found.
    ASSERT_GT(group, 0);
    // Left alone, the background sleep would run for 30 seconds, so a group gone within 5 was
    // ended by the port.
    EXPECT_TRUE(harness::group_ends_within(group, 5s));
}

// One job sent to the port: begun, its bytes, then completed; the Failure it raises.
std::optional<Failure> print_job(PrinterPort& port, std::string_view bytes) {
    // After a failure nothing is abandoned here. The next job may be begun on the same port all
    // the same, as the tests of the FIFO and of the failing command do.
    try {
        port.begin_document({"VELT - Mario", 66});
        send_all(port, bytes);
        port.end_document({});
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

TEST(PrinterPort, AReportThatDoesNotCompleteIsTakenBackOutOfTheFile) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "stampa.prn";
    // Text from before, to show that taking a report back stops at the place where that report
    // began.
    std::ofstream(file) << "before\r\n";
    const std::unique_ptr<PrinterPort> port = open_printer_port({Kind::Path, file.string()});
    port->begin_document({"VELT - Mario", 66});
    send_all(*port, "half a report");
    port->abandon_document();
    // The port must be ready for a new job right after an abandoned one, without being opened
    // again.
    EXPECT_FALSE(print_job(*port, "whole\r\n"));
    port->close();
    EXPECT_EQ(contents(file), "before\r\nwhole\r\n");
}

TEST(PrinterPort, AReportCutShortByAFullDiskLeavesTheFileAsItWas) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "stampa.prn";
    std::ofstream(file) << "before\r\n";
    // The file may grow by four bytes only, as on a disk that fills up.
    struct sigaction ignore {
    }, previous{};
    // A write beyond the size limit raises SIGXFSZ, which ends the program by default. With the
    // signal ignored the write fails with an error the port can report.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // "before\r\n" is 8 bytes, so 12 leaves room for four. Only the soft limit is lowered: the
    // process may raise it again up to the hard one.
    small.rlim_cur = 12;
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::optional<Failure> failure;
    {
        // The scope ends the channel while the limit still holds, so its clean-up has to manage on
        // the full disk too. The limit and the signal are put back before the checks, because a
        // failed ASSERT leaves the test at once and both hold for the whole process.
        PrinterChannel channel([&] { return open_printer_port({Kind::Path, file.string()}); });
        channel.begin_document({"VELT - Mario", 66});
        // The report goes into the file whole, at its end: that is where the disk is full.
        try {
            channel.printer_line("a report too long for the disk");
            channel.end_document();
        } catch (const Failure& raised) {
            failure = raised;
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), 57);
    // Up to four bytes, "a re", fit below the limit before the write fails. They must be gone
    // again, not only the rest left out.
    EXPECT_EQ(contents(file), "before\r\n");
}

TEST(PrinterPort, AFifoJobHasPrintedOnlyOnceItsReaderTookEveryByte) {
    const TempDir dir;
    const std::filesystem::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::unique_ptr<PrinterPort> port = open_printer_port({Kind::Path, fifo.string()}, 300ms);

    // The reader takes nothing: the small job lies in the pipe until the limit.
    const std::optional<Failure> idle = print_job(*port, "a report\r\n");
    // The ten bytes fit into the pipe, so the sends succeed and the timeout comes at the job's
    // end, with the place of the finish and not of the send.
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->code(), 24);
    EXPECT_EQ(idle->place(), place::kPrinterFinish);

    // Read while the port waits: done.
    std::thread taker([&] {
        // 100 ms lets the port begin its wait and stays well below its limit of 300 ms.
        std::this_thread::sleep_for(100ms);
        char sink[64];
        // The descriptor does not block, so the loop ends when the pipe is empty. It also takes
        // whatever the job before left there.
        while (::read(reader, sink, sizeof sink) > 0) {
        }
    });
    const std::optional<Failure> read = print_job(*port, "another\r\n");
    // Joined before the result is looked at, so the reader's descriptor is free for the next
    // thread.
    taker.join();
    EXPECT_FALSE(read) << read->what();

    // The reader leaves with the bytes unread.
    std::thread leaver([&] {
        std::this_thread::sleep_for(100ms);
        ::close(reader);
    });
    const std::optional<Failure> left = print_job(*port, "a third\r\n");
    leaver.join();
    ASSERT_TRUE(left);
    // A reader that goes away with bytes unread is an error and no success: the port may not take
    // the end of the waiting for the end of the printing.
    EXPECT_EQ(left->code(), 57);
}

// A FIFO whose reader takes nothing, full or not: every wait of the port looks up, and what
// the look-up raises ends the wait at once.
struct StalledFifo {
    bool full;
    const char* stalls;  // what waits: the first byte, or the job's end
};

TEST(PrinterPort, AStalledFifoLooksUpAndEndsTheWaitWithWhatTheLookUpRaises) {
    // Not a Failure, so the catch in print_job lets it through, and the test sees whether the port
    // passes on a type it knows nothing of.
    struct Raised {};
    for (const StalledFifo stalled : {StalledFifo{true, "send"}, StalledFifo{false, "end"}}) {
        const TempDir dir;
        const std::filesystem::path fifo = dir.path() / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        int looks = 0;
        // The limit of 30 s is out of reach here, so only the third look-up can end the wait.
        const std::unique_ptr<PrinterPort> port =
            open_printer_port({Kind::Path, fifo.string()}, 30s, [&] {
                if (++looks == 3) throw Raised{};
            });
        const std::string piece(4096, 'x');
        // Fills the pipe through a descriptor of its own until a write would block, so that the
        // very first byte of the job has to wait. Otherwise the ten bytes fit and the wait comes
        // at the job's end.
        if (stalled.full) {
            const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            while (::write(filler, piece.data(), piece.size()) > 0) {
            }
            ::close(filler);
        }
        const auto started = std::chrono::steady_clock::now();
        EXPECT_THROW(print_job(*port, "a report\r\n"), Raised) << stalled.stalls;
        // Exactly three: the look-up is called again after returning normally and not once more
        // after it threw.
        EXPECT_EQ(looks, 3) << stalled.stalls;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << stalled.stalls;
        ::close(reader);
    }
}

// A job the command gets at the close, with no watch of its own: the command's wait looks up
// all the same, and what the look-up raises ends it and the command.
TEST(PrinterPort, ACommandAtWorkWithoutAWatchLooksUp) {
    struct Raised {};
    const TempDir dir;
    const std::filesystem::path out = dir.path() / "out.prn";
    const std::filesystem::path told = dir.path() / "pid";
    int looks = 0;
    pid_t command_group = -1;
    // The command first writes its own process id, then sleeps for 20 seconds before it would
    // print. Its output file can exist only if it got past the sleep.
    const std::unique_ptr<PrinterPort> port = open_printer_port(
        {Kind::Command,
         "echo $$ > '" + told.string() + "'; sleep 20; cat > '" + out.string() + "'"},
        30s, [&] {
            if (++looks < 3) return;
            // The command's group, once the command says it runs.
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            pid_t command = -1;
            // The third look-up may come before the shell has written its id, so this tries until
            // a number can be read, for ten seconds at most.
            while (!(std::ifstream(told) >> command) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
            if (command > 0) command_group = harness::process_stat(command).group;
            throw Raised{};
        });
    port->begin_document({"VELT - Mario", 66});
    send_all(*port, "a report\r\n");
    const auto started = std::chrono::steady_clock::now();
    // No end_document comes before, so the close is what hands the job over and waits for the
    // command, with only the look-up given at the opening.
    EXPECT_THROW(port->close(), Raised);
    EXPECT_EQ(looks, 3);
    // Less than the 20 seconds of the sleep: the wait was broken and did not run to the command's
    // end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // Once nothing of the command runs, it never prints.
    ASSERT_GT(command_group, 0);
    EXPECT_TRUE(harness::group_ends_within(command_group, 10s));
    EXPECT_FALSE(std::filesystem::exists(out));
}

// The program paused at a look-up for longer than the limit: the pause is no time the device
// took nothing, so the byte taken after it goes through.
TEST(PrinterPort, APauseAtALookUpIsNoTimeTheDeviceTookNothing) {
    const TempDir dir;
    const std::filesystem::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    bool paused = false;
    const std::unique_ptr<PrinterPort> port =
        open_printer_port({Kind::Path, fifo.string()}, 300ms, [&] {
            // The exchange returns the old value, so only the first look-up pauses; later ones
            // return at once.
            if (std::exchange(paused, true)) return;
            // Twice the limit of 300 ms. If the pause counted as waiting, the send would time out
            // although the pipe has room again.
            std::this_thread::sleep_for(600ms);
            // Emptied as the pause ends.
            char sink[4096];
            while (::read(reader, sink, sizeof sink) > 0) {
            }
        });
    // The full pipe is what makes the send wait and so look up; with room in it the byte would go
    // in at once and nothing would be paused.
    const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const std::string piece(4096, 'x');
    while (::write(filler, piece.data(), piece.size()) > 0) {
    }
    ::close(filler);
    port->begin_document({"VELT - Mario", 66});
    EXPECT_NO_THROW(send_all(*port, "x"));
    // Proves that the wait took place, without which the line before would show nothing.
    EXPECT_TRUE(paused);
    // Given up and not completed: nobody reads the "x", so an end_document would wait for the
    // limit.
    port->abandon_document();
    ::close(reader);
}

TEST(PrinterPort, ACommandRunsOnceForEveryJobWithTheWholeJob) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "out.prn";
    const std::filesystem::path runs = dir.path() / "runs";
    const std::unique_ptr<PrinterPort> port = open_printer_port(
        {Kind::Command, "cat >> '" + file.string() + "'; echo run >> '" + runs.string() + "'"});
    EXPECT_FALSE(print_job(*port, "first\r\n"));
    // Read right after the job's end and before the close: end_document returns only when the
    // command has finished.
    EXPECT_EQ(contents(runs), "run\n");
    EXPECT_EQ(contents(file), "first\r\n");
    // A job that is abandoned never reaches a command.
    port->begin_document({"VELT - Anna", 66});
    send_all(*port, "half");
    port->abandon_document();
    EXPECT_FALSE(print_job(*port, "second\r\n"));
    port->close();
    // Two runs for three jobs begun: the abandoned one started no command, not even one with empty
    // input.
    EXPECT_EQ(contents(runs), "run\nrun\n");
    EXPECT_EQ(contents(file), "first\r\nsecond\r\n");
}

TEST(PrinterPort, ACommandThatFailsFailsItsJob) {
    const std::unique_ptr<PrinterPort> port =
        open_printer_port({Kind::Command, "cat >/dev/null; echo 'carta finita' >&2; exit 2"});
    const std::optional<Failure> failure = print_job(*port, "a report\r\n");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), 57);
    // The port gives the command's own message for a job that was begun, as it does for loose
    // bytes sent at the close.
    EXPECT_EQ(failure->detail(), "carta finita");
}

// The command's status decides, not how much of its input it read: a command may take the
// job's size without reading a byte, as wc -c does.
TEST(PrinterPort, ACommandsStatusDecidesWhetherTheJobPrinted) {
    const TempDir dir;
    const std::string out = (dir.path() / "out").string();
    const std::string job(100000, 'x');
    struct Case {
        std::string command;
        std::optional<int> code;  // the failure's, none when printed
        std::string out;          // what the command left in `out`
    };
    // A complete count with status 1 fails, and "exit 0" with nothing read succeeds; three bytes
    // taken out of 100000 are no fault either.
    const std::vector<Case> cases{
        {"wc -c > '" + out + "'", std::nullopt, "100000\n"},
        {"head -c 3 > '" + out + "'", std::nullopt, "xxx"},
        {"exit 0", std::nullopt, ""},
        {"wc -c > '" + out + "'; exit 1", 57, "100000\n"},
        {"exit 3", 57, ""},
    };
    for (const Case& c : cases) {
        // The commands that only exit write no file, so the output of the case before would be
        // taken for theirs. Once removed, the missing file reads as "".
        std::filesystem::remove(out);
        const Outcome outcome = print_and_close({Kind::Command, c.command}, job);
        EXPECT_EQ(outcome.failure ? std::optional<int>(outcome.failure->code()) : std::nullopt,
                  c.code)
            << c.command;
        EXPECT_EQ(contents(out), c.out) << c.command;
    }
}

// A job after a longer one goes out alone: its file holds nothing of the one before, whether
// that one printed or was abandoned.
TEST(PrinterPort, AJobShorterThanTheOneBeforeHoldsNothingOfIt) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "out.prn";
    // Beyond the part of a job that waits in memory before it goes to its file.
    const std::string longer(300 * 1024, 'L');
    const std::unique_ptr<PrinterPort> port =
        open_printer_port({Kind::Command, "cat > '" + file.string() + "'"});
    EXPECT_FALSE(print_job(*port, longer));
    // The command's ">" empties its output on each run, so the file shows this job alone. Any rest
    // of the longer one in the job's own file would come after it as a run of L.
    EXPECT_FALSE(print_job(*port, "short\r\n"));
    EXPECT_EQ(contents(file), "short\r\n");
    port->begin_document({"VELT - Anna", 66});
    send_all(*port, longer);
    port->abandon_document();
    EXPECT_FALSE(print_job(*port, "shorter"));
    port->close();
    EXPECT_EQ(contents(file), "shorter");
}

// A report given up and then the printer closed, as a program does that ends in the middle of
// a report: nothing of it reaches any kind of destination.
TEST(PrinterPort, AnAbandonedJobFollowedByClosingPrintsNothing) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "stampa.prn";
    const std::filesystem::path ran = dir.path() / "ran";
    // Closing hands over bytes that are still waiting, as loose ones show, so abandoning must have
    // dropped them before the close comes.
    for (const PrinterDestination& destination :
         {PrinterDestination{Kind::Path, file.string()},
          PrinterDestination{Kind::Command, "cat > '" + ran.string() + "'"}}) {
        const std::unique_ptr<PrinterPort> port = open_printer_port(destination);
        port->begin_document({"VELT - Mario", 66});
        send_all(*port, std::string(200 * 1024, 'h'));
        port->abandon_document();
        port->close();
    }
    EXPECT_EQ(contents(file), "");
    // The shell would create this file even for an empty job, so its absence shows that no command
    // ran at all.
    EXPECT_FALSE(std::filesystem::exists(ran));
}

// The descriptors the program holds, by number.
std::vector<std::string> open_descriptors() {
    std::vector<std::string> open;
    // The listing holds a descriptor itself while it runs, and so counts it. That is the same
    // before and after, so it cancels out in the comparison.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        open.push_back(entry.path().filename().string());
    // The directory gives its entries in no fixed order, and comparing vectors depends on the
    // order.
    std::sort(open.begin(), open.end());
    return open;
}

TEST(PrinterPort, CommandJobsLeaveNoDescriptorOpen) {
    const std::vector<std::string> before = open_descriptors();
    {
        const std::unique_ptr<PrinterPort> port =
            open_printer_port({Kind::Command, "cat >/dev/null"});
        for (int job = 0; job < 5; ++job)
            EXPECT_FALSE(print_job(*port, std::string(100 * 1024, 'x'))) << job;
        // A second port open beside the first, for commands that fail: the failing way out must
        // give its descriptors back too. Each port may keep one between jobs, which makes the two
        // allowed below.
        const std::unique_ptr<PrinterPort> failing =
            open_printer_port({Kind::Command, "cat >/dev/null; exit 1"});
        for (int job = 0; job < 5; ++job)
            EXPECT_TRUE(print_job(*failing, "x")) << job;
        // Open for the next job, its file only.
        EXPECT_LE(open_descriptors().size(), before.size() + 2);
        port->close();
        failing->close();
    }
    // Compared by number, not just by count, once both ports are closed and destroyed.
    EXPECT_EQ(open_descriptors(), before);
}

TEST(PrinterPort, ACommandsMessagesKeepTheirLineBreaks) {
    const std::unique_ptr<PrinterPort> port = open_printer_port(
        {Kind::Command, "printf 'prima riga\\nseconda\\r\\n\\tterza\\n\\n' >&2; exit 1"});
    const std::optional<Failure> failure = print_job(*port, "a report\r\n");
    ASSERT_TRUE(failure);
    // The carriage return before a line end is dropped, the tab becomes one space and the line
    // ends at the tail are cut off, while the breaks between the lines stay.
    EXPECT_EQ(failure->detail(), "prima riga\nseconda\n terza");
}

// Several programs appending to one printer file: a job waits, watched, while another holds
// the file's lock, and goes in whole once the lock is free.
TEST(PrinterPort, AFileJobWaitsItsTurnWhileTheFileIsLocked) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "stampa.prn";
    std::ofstream(file) << "before\r\n";
    // An flock lock belongs to the open file, not to the process, so a second opening shuts the
    // port out just as another program would.
    const int colleague = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(colleague, 0);
    ASSERT_EQ(::flock(colleague, LOCK_EX), 0);
    const std::unique_ptr<PrinterPort> port = open_printer_port({Kind::Path, file.string()});
    port->begin_document({"VELT - Mario", 66});
    send_all(*port, "mine\r\n");
    std::vector<JobWait> waits;
    port->end_document([&](JobWait wait) {
        waits.push_back(wait);
        // The first two look-ups leave the lock held. The third writes through the colleague's
        // descriptor and then unlocks, so the port can take its turn.
        if (waits.size() < 3) return;
        // The colleague's report goes in while it holds the lock.
        EXPECT_EQ(contents(file), "before\r\n");
        ASSERT_EQ(::write(colleague, "theirs\r\n", 8), 8);
        ::flock(colleague, LOCK_UN);
    });
    ::close(colleague);
    // Three waits in all, each reported as BehindOthers: once the lock is free no further look-up
    // follows.
    EXPECT_EQ(waits, std::vector<JobWait>(3, JobWait::BehindOthers));
    // "mine" comes after "theirs", so the end of the file has to be found with the lock held. An
    // end noted at the opening would lie in the middle of the colleague's report.
    EXPECT_EQ(contents(file), "before\r\ntheirs\r\nmine\r\n");
    port->close();
}

TEST(PrinterPort, TheEnvironmentIsReadWhenTheFirstItemIsPrinted) {
    const TempDir dir;
    const std::filesystem::path file = dir.path() / "env.prn";
    const char* saved = std::getenv("PRIMOLA_PRINTER");
    // Copied, because the pointer from getenv may no longer hold once the variable is changed.
    const std::string previous = saved != nullptr ? saved : "";
    ::unsetenv("PRIMOLA_PRINTER");
    {
        // The opener is made while the variable is unset and the variable is set afterwards. An
        // opener that read it at once would not know the file.
        PrinterChannel channel(printer_opener_from_environment());
        ::setenv("PRIMOLA_PRINTER", file.c_str(), 1);
        channel.printer_line("VELT");
        channel.close();
    }
    // Puts the variable back for the tests that run later in the same process, and keeps unset
    // apart from set to an empty text.
    if (saved != nullptr) {
        ::setenv("PRIMOLA_PRINTER", previous.c_str(), 1);
    } else {
        ::unsetenv("PRIMOLA_PRINTER");
    }
    EXPECT_EQ(contents(file), "VELT\r\n");
}

}  // namespace
}  // namespace primola
