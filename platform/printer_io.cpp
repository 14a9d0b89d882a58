// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/printer_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#include "core/failure.h"
#include "core/system_reason.h"
#include "platform/printer_ports.h"

namespace primola {

// Turns system errors met on a printer's destination into Failure exceptions and supplies the
// descriptor and waiting primitives that go with them. The raising helpers build on one another:
// the errno form words the error and passes its number on, and printer_failure_code picks the code
// that is thrown. open_retrying and write_byte raise nothing for system errors but hand them back,
// so the caller decides. The watched report is the only state kept between calls, shared with code
// that may run inside a signal handler.
std::string system_says(const std::string& what, int error_number) {
    return what + ": " + system_reason(error_number);
}

[[noreturn]] void fail_printer(int error_number, std::optional<int> printer_status,
                               std::string_view at, std::string detail) {
    throw Failure(printer_failure_code(error_number, printer_status), at, std::move(detail));
}

[[noreturn]] void fail_printer_as_system_says(std::string_view at, const std::string& what) {
    // Saved first, because building the strings below may allocate and change errno.
    const int error_number = errno;
    fail_printer(error_number, std::nullopt, at, system_says(what, error_number));
}

void ignore_broken_pipe_signal() {
    struct sigaction current {};
    // Only the default action is replaced, so a handler installed earlier stays in force.
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        ::signal(SIGPIPE, SIG_IGN);
    }
}

int open_retrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void close_quietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void close_printer(int& fd, const std::string& path) {
    if (fd < 0) return;
    const int closing = fd;
    // Cleared before closing, so that even when this raises the caller holds -1 and a second call
    // returns early instead of closing a reused number.
    fd = -1;
    // After EINTR the descriptor is gone all the same.
    if (::close(closing) != 0 && errno != EINTR) {
        fail_printer_as_system_says(place::kPrinterClose, path);
    }
}

int unnamed_temporary_file() {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string directory = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    int fd = open_retrying(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Not every file system supports O_TMPFILE; here the name exists only until the unlink,
        // and the open descriptor keeps the file alive.
        std::string pattern = directory + "/primola-printer-XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(pattern.c_str());
    }
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    // Kept off 0, 1 and 2, so that placing it there in a child moves it.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

namespace {

// The file of the report being appended, for the signal handler: plain values set before.
volatile sig_atomic_t g_unfinished_fd = -1;
off_t g_unfinished_length = 0;

}  // namespace

void watch_unfinished_report(int fd, off_t length) {
    // The descriptor is withdrawn while the length changes, so that a signal in between finds
    // nothing to cut rather than the old file paired with the new length.
    g_unfinished_fd = -1;
    g_unfinished_length = length;
    g_unfinished_fd = fd;
}

void forget_unfinished_report() {
    g_unfinished_fd = -1;
}

void take_back_unfinished_report_now() {
    const int fd = g_unfinished_fd;
    if (fd >= 0) [[maybe_unused]]
        const int ignored = ::ftruncate(fd, g_unfinished_length);
}

namespace {

// The pause before asking again a device that claims to be ready but takes nothing.
constexpr std::chrono::milliseconds kRetryPause{10};

}  // namespace

int write_byte(int fd, std::uint8_t byte, std::chrono::milliseconds limit, const LookUp& look_up) {
    Clock::time_point deadline = Clock::now() + limit;
    Clock::time_point next_look = Clock::now() + kLookUpEvery;
    bool claimed_ready = false;
    for (;;) {
        const ssize_t written = ::write(fd, &byte, 1);
        if (written == 1) return 0;
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        if (look_up && Clock::now() >= next_look) {
            const Clock::time_point looked = Clock::now();
            look_up();
            // Time spent looking up is given back: a pause of five minutes moves the deadline five
            // minutes later.
            deadline += Clock::now() - looked;
            next_look = Clock::now() + kLookUpEvery;
        }
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return ETIMEDOUT;
        // Sleeps no longer than the next look: with 30 s left and a look due in 40 ms, the span is
        // 40 ms. An overdue look would make it negative, hence the floor of zero.
        const Clock::duration span =
            std::max(Clock::duration::zero(),
                     look_up ? std::min<Clock::duration>(left, next_look - Clock::now()) : left);
        if (claimed_ready) {
            // A device without a readiness report says ready at every poll.
            std::this_thread::sleep_for(std::min<Clock::duration>(span, kRetryPause));
            claimed_ready = false;
            continue;
        }
        // Rounded up, since 0.4 ms cut down to 0 would make poll return at once and the loop spin.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(span);
        pollfd wanted{fd, POLLOUT, 0};
        const int ready = ::poll(
            &wanted, 1,
            static_cast<int>(std::min<long long>(wait.count(), std::numeric_limits<int>::max())));
        if (ready < 0 && errno != EINTR) return errno;
        // An error or hang-up also counts as ready; the next write then fetches the actual error
        // number.
        claimed_ready = ready > 0;
    }
}

}  // namespace primola
