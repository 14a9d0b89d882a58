#include "platform/device_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/failure.h"
#include "platform/printer_io.h"

namespace primola {

namespace {

bool in_device_directory(const std::string& path) {
    std::error_code ignored;
    const std::string absolute =
        std::filesystem::absolute(path, ignored).lexically_normal().string();
    return absolute.starts_with("/dev/");
}

// A printer device, a FIFO or any other character device, or a regular file.
class DescriptorPort : public PrinterPort {
  public:
    DescriptorPort(int fd, std::string path, std::optional<int> printer_status,
                   std::chrono::milliseconds not_ready_limit)
        : fd_(fd),
          path_(std::move(path)),
          printer_status_(printer_status),
          not_ready_limit_(not_ready_limit) {}
    ~DescriptorPort() override { close_quietly(fd_); }
    DescriptorPort(const DescriptorPort&) = delete;
    DescriptorPort& operator=(const DescriptorPort&) = delete;

    void send(std::uint8_t byte) override {
        if (fd_ < 0) fail_printer(EBADF, std::nullopt, place::kPrinterSend, path_);
        const int error = write_byte(fd_, byte, not_ready_limit_);
        if (error == 0) return;
        refresh_status();
        fail_printer(error, printer_status_, place::kPrinterSend,
                     error == ETIMEDOUT ? path_ : system_says(path_, error));
    }

    void close() override {
        if (fd_ < 0) return;
        const int fd = fd_;
        fd_ = -1;
        // After EINTR the descriptor is gone all the same.
        if (::close(fd) != 0 && errno != EINTR) {
            fail_printer(errno, std::nullopt, place::kPrinterClose, system_says(path_, errno));
        }
    }

  private:
    // The printer's own account of the failure; the last one it gave when it does not answer.
    void refresh_status() {
        int status = 0;
        if (printer_status_ && ::ioctl(fd_, LPGETSTATUS, &status) == 0) printer_status_ = status;
    }

    int fd_;
    std::string path_;
    std::optional<int> printer_status_;
    std::chrono::milliseconds not_ready_limit_;
};

std::unique_ptr<PrinterPort> open_file(const std::string& path,
                                       std::chrono::milliseconds not_ready_limit) {
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fail_printer(errno, std::nullopt, place::kPrinterOpen, system_says(path, errno));
    return std::make_unique<DescriptorPort>(fd, path, std::nullopt, not_ready_limit);
}

std::unique_ptr<PrinterPort> open_device(const std::string& path,
                                         std::chrono::milliseconds not_ready_limit) {
    ignore_broken_pipe_signal();
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail_printer(errno, std::nullopt, place::kPrinterOpen, system_says(path, errno));
    struct stat opened {};
    int status = 0;
    std::optional<int> printer_status;
    if (::fstat(fd, &opened) == 0 && S_ISCHR(opened.st_mode) &&
        ::ioctl(fd, LPGETSTATUS, &status) == 0) {
        printer_status = status;
    }
    return std::make_unique<DescriptorPort>(fd, path, printer_status, not_ready_limit);
}

}  // namespace

std::unique_ptr<PrinterPort> open_device_port(const std::string& path,
                                              std::chrono::milliseconds not_ready_limit) {
    struct stat found {};
    if (::stat(path.c_str(), &found) != 0) {
        const int error = errno;
        // A printer device that is missing is never stood in for by a new file.
        if (error == ENOENT && !in_device_directory(path)) return open_file(path, not_ready_limit);
        fail_printer(error, std::nullopt, place::kPrinterOpen, system_says(path, error));
    }
    if (S_ISCHR(found.st_mode) || S_ISFIFO(found.st_mode))
        return open_device(path, not_ready_limit);
    if (S_ISREG(found.st_mode)) return open_file(path, not_ready_limit);
    // A directory, a block device or a socket is no printer.
    const int error = S_ISDIR(found.st_mode) ? EISDIR : ENODEV;
    fail_printer(error, std::nullopt, place::kPrinterOpen, system_says(path, error));
}

}  // namespace primola
