// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "core/failure.h"
#include "platform/descriptor.h"
#include "platform/printer_io.h"
#include "platform/whole_job_port.h"

namespace primola {

namespace {

// The longest pause between two tries of a printer file's lock that a colleague holds.
constexpr std::chrono::milliseconds kLongestLockPoll{20};

// A job appended to a printer file that several programs may share, each job whole under the
// file's exclusive lock: while another program's job goes in, this one waits its turn; then the
// file's end is taken under the lock, so a job that does not go in whole (a failure, or a
// signal that ends the program meanwhile) is cut off again back to that end, never into
// another program's job.
class Appending : public JobInFlight {
  public:
    Appending(int fd, const std::string& path, int job_fd)
        : fd_(fd), path_(path), job_fd_(job_fd) {}
    ~Appending() override { unlock(); }
    Appending(const Appending&) = delete;
    Appending& operator=(const Appending&) = delete;

    std::optional<JobWait> look() override {
        if (tries_++ > 0) {
            std::this_thread::sleep_for(pause_);
            pause_ = std::min(pause_ * 2, kLongestLockPoll);
        }
        if (!lock()) return JobWait::BehindOthers;
        append();
        unlock();
        return std::nullopt;
    }

    // Nothing of the job is left in the file to give up.
    std::optional<std::string> give_up() noexcept override { return std::nullopt; }

  private:
    // Whether the lock is had; a file that cannot be locked at all is written unlocked.
    bool lock() {
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return true;
            }
            if (errno == EINTR) continue;
            return errno != EWOULDBLOCK;
        }
    }

    void unlock() noexcept {
        if (locked_) ::flock(fd_, LOCK_UN);
        locked_ = false;
    }

    void append() {
        struct stat opened {};
        if (::fstat(fd_, &opened) != 0) fail_printer_as_system_says(place::kPrinterSend, path_);
        const off_t start = opened.st_size;
        watch_unfinished_report(fd_, start);
        char piece[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(job_fd_, piece, sizeof piece);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) take_back_and_fail(start, errno);
            if (got == 0) break;
            const int error = write_all(fd_, {piece, static_cast<std::size_t>(got)});
            if (error != 0) take_back_and_fail(start, error);
        }
        forget_unfinished_report();
    }

    // Cuts the job off again while the lock is still held.
    [[noreturn]] void take_back_and_fail(off_t start, int error) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd_, start);
        forget_unfinished_report();
        unlock();
        fail_printer(error, std::nullopt, place::kPrinterSend, system_says(path_, error));
    }

    int fd_;
    const std::string& path_;
    int job_fd_;
    bool locked_ = false;
    int tries_ = 0;
    std::chrono::milliseconds pause_{1};
};

class FilePort : public WholeJobPort {
  public:
    FilePort(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~FilePort() override { close_quietly(fd_); }
    FilePort(const FilePort&) = delete;
    FilePort& operator=(const FilePort&) = delete;

    void send(std::uint8_t byte) override {
        if (fd_ < 0) fail_printer(EBADF, std::nullopt, place::kPrinterSend, path_);
        WholeJobPort::send(byte);
    }

  private:
    void deliver(const WholeJob& job, const WhileWaiting& while_waiting) override {
        if (fd_ < 0) return;
        Appending appending(fd_, path_, job.fd);
        follow_job(appending, while_waiting, {});
    }

    void end_output() override { close_printer(fd_, path_); }

    int fd_;
    std::string path_;
};

}  // namespace

std::unique_ptr<PrinterPort> open_file_port(const std::string& path) {
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fail_printer_as_system_says(place::kPrinterOpen, path);
    return std::make_unique<FilePort>(fd, path);
}

}  // namespace primola
