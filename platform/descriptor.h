// SPDX-License-Identifier: GPL-3.0-or-later
// A file descriptor owned, closed once on every way out, and the writing of a whole buffer to a
// descriptor. On the system's calls alone, so that a program apart from the layers may use it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <utility>

namespace primola {

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const noexcept { return fd_; }
    bool is_open() const noexcept { return fd_ >= 0; }

    // Gives the descriptor up without closing it, as for a file an exec hands on.
    int release() noexcept { return std::exchange(fd_, -1); }

    // Closes the descriptor held, if any, and holds `fd` instead. An interrupted close is not
    // tried again: on Linux the descriptor is gone either way.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Writes every byte of `bytes` to `fd`, again after a signal broke a write off. 0 once all are
// written, else the system's reason; a write that takes nothing (a full device) is ENOSPC.
[[nodiscard]] inline int write_all(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        if (written == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace primola
