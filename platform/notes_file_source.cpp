// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/notes_file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "core/failure.h"
#include "core/system_reason.h"

namespace primola {

namespace {

// The path from the root, as the operator finds the file: the programs look their notes files up
// in the folder they run in, which a relative path would not name.
std::string whole_path(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path whole = std::filesystem::absolute(path, error);
    return (error ? path : whole).lexically_normal().string();
}

// The system's reason for the error it has just reported on the file, after the file's name.
[[noreturn]] void fail_to_read(const std::string& name) {
    const int error_number = errno;
    throw Failure(FailureCode::DeviceIoError, place::kNotesRead,
                  name + ": " + system_reason(error_number));
}

class FileByteSource : public ByteSource {
  public:
    FileByteSource(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;
    ~FileByteSource() override { ::close(fd_); }

    bool read_more(std::string& buffer, std::size_t wanted) override {
        const std::size_t old_size = buffer.size();
        buffer.resize(old_size + wanted);
        ssize_t got = 0;
        do {
            got = ::read(fd_, buffer.data() + old_size, wanted);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            buffer.resize(old_size);
            fail_to_read(name_);
        }
        buffer.resize(old_size + static_cast<std::size_t>(got));
        return got > 0;
    }

    void rewind() override {
        if (::lseek(fd_, 0, SEEK_SET) != 0) fail_to_read(name_);
    }

    std::string name() const override { return name_; }

  private:
    int fd_;
    std::string name_;
};

}  // namespace

std::unique_ptr<ByteSource> open_notes_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // The detail names the file, so the operator knows which of the two notes files to mend.
    if (fd < 0) {
        const int error_number = errno;
        throw Failure(open_failure(error_number), place::kNotesOpen,
                      whole_path(path) + ": " + system_reason(error_number));
    }
    auto source = std::make_unique<FileByteSource>(fd, whole_path(path));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        throw Failure(FailureCode::PathFileAccessError, place::kNotesOpen,
                      source->name() + ": non è un file di testo");
    }
    return source;
}

}  // namespace primola
