#include "platform/printer_io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#include "core/failure.h"
#include "core/system_reason.h"
#include "platform/printer_ports.h"

namespace primola {

std::string system_says(const std::string& what, int error_number) {
    return what + ": " + system_reason(error_number);
}

[[noreturn]] void fail_printer(int error_number, std::optional<int> printer_status,
                               std::string_view at, std::string detail) {
    throw Failure(printer_failure_code(error_number, printer_status), at, std::move(detail));
}

void ignore_broken_pipe_signal() {
    struct sigaction current {};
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

namespace {

// The pause before asking again a device that claims to be ready but takes nothing.
constexpr std::chrono::milliseconds kRetryPause{10};

}  // namespace

int write_byte(int fd, std::uint8_t byte, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    bool claimed_ready = false;
    for (;;) {
        const ssize_t written = ::write(fd, &byte, 1);
        if (written == 1) return 0;
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return ETIMEDOUT;
        if (claimed_ready) {
            // A device without a readiness report says ready at every poll.
            std::this_thread::sleep_for(std::min<Clock::duration>(left, kRetryPause));
            claimed_ready = false;
            continue;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left);
        pollfd wanted{fd, POLLOUT, 0};
        const int ready = ::poll(
            &wanted, 1,
            static_cast<int>(std::min<long long>(wait.count(), std::numeric_limits<int>::max())));
        if (ready < 0 && errno != EINTR) return errno;
        claimed_ready = ready > 0;
    }
}

}  // namespace primola
