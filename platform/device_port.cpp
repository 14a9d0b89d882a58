// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/device_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "core/failure.h"
#include "platform/file_port.h"
#include "platform/printer_io.h"
#include "platform/whole_job_port.h"

namespace primola {

namespace {

bool in_device_directory(const std::string& path) {
    std::error_code ignored;
    const std::string absolute =
        std::filesystem::absolute(path, ignored).lexically_normal().string();
    return absolute.starts_with("/dev/");
}

// What a path turned out to be: a printer or other character device, or a FIFO.
enum class PathKind { Device, Fifo };

// The longest pause between two looks at a FIFO that is being emptied.
constexpr std::chrono::milliseconds kLongestDrainPoll{20};

// What a FIFO's reader has yet to take of the job, followed until it has taken everything.
// Nothing can take back what the FIFO holds, so nothing is given up.
class FifoDrain : public JobInFlight {
  public:
    FifoDrain(int fd, const std::string& path, std::chrono::milliseconds not_ready_limit)
        : fd_(fd), path_(path), not_ready_limit_(not_ready_limit), unread_(unread_bytes()) {}

    std::optional<JobWait> look() override {
        if (looked_) {
            std::this_thread::sleep_for(pause_);
            pause_ = std::min(pause_ * 2, kLongestDrainPoll);
            const int left = unread_bytes();
            if (left < unread_) last_taken_ = Clock::now();
            unread_ = left;
        }
        looked_ = true;
        if (unread_ <= 0) return std::nullopt;
        if (reader_gone()) {
            fail_printer(
                EPIPE, std::nullopt, place::kPrinterFinish,
                path_ + ": il programma che legge dal FIFO l'ha chiuso prima di prendere tutto");
        }
        if (Clock::now() - last_taken_ >= not_ready_limit_) {
            fail_printer(ETIMEDOUT, std::nullopt, place::kPrinterFinish, path_);
        }
        return JobWait::Printing;
    }

    // A pause of the program is no time the reader took nothing.
    void watched_for(Clock::duration watching) override { last_taken_ += watching; }

    std::optional<std::string> give_up() noexcept override { return std::nullopt; }

  private:
    int unread_bytes() const {
        int unread = 0;
        return ::ioctl(fd_, FIONREAD, &unread) == 0 ? unread : 0;
    }

    // The writing end of a FIFO reports an error once nobody can read it any more.
    bool reader_gone() const {
        pollfd end{fd_, POLLOUT, 0};
        return ::poll(&end, 1, 0) > 0 && (end.revents & POLLERR) != 0;
    }

    int fd_;
    const std::string& path_;
    std::chrono::milliseconds not_ready_limit_;
    int unread_;
    Clock::time_point last_taken_ = Clock::now();
    std::chrono::milliseconds pause_{1};
    bool looked_ = false;
};

// A printer device, a FIFO or any other character device: every byte handed over as it comes.
class DescriptorPort : public PrinterPort {
  public:
    DescriptorPort(int fd, std::string path, PathKind kind, std::optional<int> printer_status,
                   std::chrono::milliseconds not_ready_limit, LookUp look_up)
        : fd_(fd),
          path_(std::move(path)),
          kind_(kind),
          printer_status_(printer_status),
          not_ready_limit_(not_ready_limit),
          look_up_(std::move(look_up)) {}
    ~DescriptorPort() override { close_quietly(fd_); }
    DescriptorPort(const DescriptorPort&) = delete;
    DescriptorPort& operator=(const DescriptorPort&) = delete;

    void send(std::uint8_t byte) override {
        if (fd_ < 0) fail_printer(EBADF, std::nullopt, place::kPrinterSend, path_);
        const int error = write_byte(fd_, byte, not_ready_limit_, look_up_);
        if (error == 0) return;
        refresh_status();
        fail_printer(error, printer_status_, place::kPrinterSend,
                     error == ETIMEDOUT ? path_ : system_says(path_, error));
    }

    // A FIFO's bytes count as printed once its reader has taken them all.
    void end_document(const WhileWaiting& while_waiting) override {
        if (kind_ != PathKind::Fifo || fd_ < 0) return;
        FifoDrain drain(fd_, path_, not_ready_limit_);
        follow_job(drain, while_waiting, look_up_);
    }

    void close() override { close_printer(fd_, path_); }

  private:
    // The printer's own account of the failure; the last one it gave when it does not answer.
    void refresh_status() {
        int status = 0;
        if (printer_status_ && ::ioctl(fd_, LPGETSTATUS, &status) == 0) printer_status_ = status;
    }

    int fd_;
    std::string path_;
    PathKind kind_;
    std::optional<int> printer_status_;
    std::chrono::milliseconds not_ready_limit_;
    LookUp look_up_;
};

// A FIFO that nothing reads refuses a writer that does not wait for one.
constexpr std::string_view kNothingReads = ": nessun programma legge dal FIFO";

std::unique_ptr<PrinterPort> open_device(const std::string& path, bool fifo,
                                         std::chrono::milliseconds not_ready_limit,
                                         const LookUp& look_up) {
    ignore_broken_pipe_signal();
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && fifo && errno == ENXIO) {
        fail_printer(ENXIO, std::nullopt, place::kPrinterOpen, path + std::string(kNothingReads));
    }
    if (fd < 0) fail_printer_as_system_says(place::kPrinterOpen, path);
    struct stat opened {};
    int status = 0;
    std::optional<int> printer_status;
    const bool fstat_done = ::fstat(fd, &opened) == 0;
    if (fstat_done && S_ISCHR(opened.st_mode) && ::ioctl(fd, LPGETSTATUS, &status) == 0) {
        printer_status = status;
    }
    const PathKind kind =
        fstat_done && S_ISFIFO(opened.st_mode) ? PathKind::Fifo : PathKind::Device;
    return std::make_unique<DescriptorPort>(fd, path, kind, printer_status, not_ready_limit,
                                            look_up);
}

}  // namespace

std::unique_ptr<PrinterPort> open_device_port(const std::string& path,
                                              std::chrono::milliseconds not_ready_limit,
                                              const LookUp& look_up) {
    struct stat found {};
    if (::stat(path.c_str(), &found) != 0) {
        const int error = errno;
        // A printer device that is missing is never stood in for by a new file.
        if (error == ENOENT && !in_device_directory(path)) return open_file_port(path);
        fail_printer(error, std::nullopt, place::kPrinterOpen, system_says(path, error));
    }
    if (S_ISCHR(found.st_mode) || S_ISFIFO(found.st_mode))
        return open_device(path, S_ISFIFO(found.st_mode), not_ready_limit, look_up);
    if (S_ISREG(found.st_mode)) return open_file_port(path);
    // A directory, a block device or a socket is no printer.
    const int error = S_ISDIR(found.st_mode) ? EISDIR : ENODEV;
    fail_printer(error, std::nullopt, place::kPrinterOpen, system_says(path, error));
}

}  // namespace primola
