// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/job_file.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

namespace primola {

namespace {

// How much of a job is kept in memory before it goes to its file.
constexpr std::size_t kJobPiece = 64 * 1024;
// What the failures name.
const std::string kWhat = "file temporaneo";

}  // namespace

// Bytes gather in pending_, so a full disk shows only at the 65536th byte of a piece, or at size
// or rewound.
void JobFile::append(std::uint8_t byte, std::string_view at) {
    pending_ += static_cast<char>(byte);
    if (pending_.size() >= kJobPiece) flush(at);
}

// Flushes first because size_ counts only the bytes already in the file.
std::uint64_t JobFile::size(std::string_view at) {
    flush(at);
    return size_;
}

int JobFile::rewound(std::string_view at) {
    flush(at);
    // With nothing ever appended, flush has created no file, so this raises EBADF.
    if (fd_ < 0) fail_printer(EBADF, std::nullopt, at, system_says(kWhat, EBADF));
    if (::lseek(fd_, 0, SEEK_SET) != 0) fail_printer_as_system_says(at, kWhat);
    return fd_;
}

// Keeps the descriptor open, so the next job reuses the same file from offset 0.
void JobFile::clear() {
    pending_.clear();
    size_ = 0;
    if (fd_ >= 0) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd_, 0);
        ::lseek(fd_, 0, SEEK_SET);
    }
}

void JobFile::flush(std::string_view at) {
    if (pending_.empty()) return;
    if (fd_ < 0) fd_ = unnamed_temporary_file();
    if (fd_ < 0) {
        const int error = errno;
        fail_printer(EIO, std::nullopt, at, system_says(kWhat, error));
    }
    std::string_view left = pending_;
    while (!left.empty()) {
        // Writes at size_, wherever a reader left the file offset; if 40000 of 65536 bytes go in,
        // the remaining 25536 follow at size_ + 40000.
        const ssize_t written = ::pwrite(fd_, left.data(), left.size(), static_cast<off_t>(size_));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            // Dropped before raising, so a later flush does not write these bytes again.
            pending_.clear();
            fail_printer(error == ENOSPC ? EIO : error, std::nullopt, at,
                         system_says(kWhat, error));
        }
        left.remove_prefix(static_cast<std::size_t>(written));
        size_ += static_cast<std::uint64_t>(written);
    }
    pending_.clear();
}

}  // namespace primola
