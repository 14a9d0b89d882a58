/*
 * Appends print jobs to a file and undoes an append that fails midway. Bytes pass through send to
 * the base class, and deliver later copies the job from its descriptor to the end of the file. The
 * length found before the first write is what a failed job is cut back to, and it stays registered
 * as an unfinished report until the copy is complete or taken back.
 */
#include "platform/file_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "core/failure.h"
#include "platform/printer_io.h"
#include "platform/whole_job_port.h"

namespace primola {

namespace {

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
    // Appends the whole job to the file; the file gets back the length it had before when the
    // job does not go in whole, on a failure or on a signal that ends the program meanwhile.
    void deliver(const WholeJob& job, const WhileWaiting&) override {
        if (fd_ < 0) return;
        struct stat opened {};
        if (::fstat(fd_, &opened) != 0) {
            fail_printer(errno, std::nullopt, place::kPrinterSend, system_says(path_, errno));
        }
        const off_t start = opened.st_size;
        // Registered before the first write, so no byte of the job is in the file without a length
        // to return to.
        watch_unfinished_report(fd_, start);
        char piece[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(job.fd, piece, sizeof piece);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) take_back_and_fail(start, errno);
            if (got == 0) break;
            // A write may take only part of a piece: of 65536 bytes with 40000 written, the next
            // round offers the other 25536.
            for (ssize_t done = 0; done < got;) {
                const ssize_t written =
                    ::write(fd_, piece + done, static_cast<std::size_t>(got - done));
                if (written < 0 && errno == EINTR) continue;
                // A write of 0 bytes sets no errno, so it is reported as ENOSPC.
                if (written <= 0) take_back_and_fail(start, written < 0 ? errno : ENOSPC);
                done += written;
            }
        }
        forget_unfinished_report();
    }

    void end_output() override { close_printer(fd_, path_); }

    [[noreturn]] void take_back_and_fail(off_t start, int error) {
        // The cut comes before the registration is dropped, and both before fail_printer, which
        // does not return. A failed cut is ignored so that the first error is the one reported.
        [[maybe_unused]] const int ignored = ::ftruncate(fd_, start);
        forget_unfinished_report();
        fail_printer(error, std::nullopt, place::kPrinterSend, system_says(path_, error));
    }

    int fd_;
    std::string path_;
};

}  // namespace

std::unique_ptr<PrinterPort> open_file_port(const std::string& path) {
    const int fd = open_retrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fail_printer(errno, std::nullopt, place::kPrinterOpen, system_says(path, errno));
    return std::make_unique<FilePort>(fd, path);
}

}  // namespace primola
