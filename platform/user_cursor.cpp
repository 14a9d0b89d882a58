// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/user_cursor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/cursor_style.h"
#include "core/process_names.h"
#include "platform/descriptor.h"

namespace primola {

namespace {

// Takes the text only when all of it is a number from 0 to `highest`: "4" gives 4, while "4x",
// "-1" and an empty text give none. A number too long for strtol comes back as the largest or
// smallest long and fails the range test.
std::optional<int> small_number(const char* text, int highest) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < 0 || value > highest) return std::nullopt;
    return static_cast<int>(value);
}

// Only a pipe beyond the standard three is taken for the launcher's, whatever the variable says.
bool is_launchers_pipe(int fd) {
    struct stat status {};
    return fd > STDERR_FILENO && ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// The style for the launcher, written on a description of the pipe of its own that does not
// block, so that a pipe nobody empties is given up; where the pipe cannot be opened again, it is
// written only when it has room.
void tell_launcher(int fd, const std::string& told) {
    const std::string own_path = "/proc/self/fd/" + std::to_string(fd);
    const Descriptor own(::open(own_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (own.is_open()) {
        [[maybe_unused]] const ssize_t ignored = ::write(own.get(), told.data(), told.size());
        return;
    }
    pollfd pipe{fd, POLLOUT, 0};
    if (::poll(&pipe, 1, 0) == 1 && pipe.revents == POLLOUT) {
        [[maybe_unused]] const ssize_t ignored = ::write(fd, told.data(), told.size());
    }
}

}  // namespace

UserCursor::UserCursor(bool terminal_sets_styles) {
    constexpr int kHighestDescriptor = 1 << 20;
    // The pipe is taken before the style is looked at, because settle() below may already have to
    // write to it. Close-on-exec keeps it from other programs until hand_over() clears the flag.
    if (const std::optional<int> fd =
            small_number(std::getenv(kCursorPipeVariable), kHighestDescriptor);
        fd && is_launchers_pipe(*fd) && ::fcntl(*fd, F_SETFD, FD_CLOEXEC) == 0) {
        launcher_fd_ = *fd;
    }
    const char* known = std::getenv(kCursorStyleVariable);
    if (!terminal_sets_styles) {
        settle(kTerminalDefaultCursor);
    } else if (known != nullptr && std::strcmp(known, kCursorStyleAsked) == 0) {
        state_ = State::Asked;
    } else if (const std::optional<int> style = small_number(known, kHighestCursorStyle)) {
        settle(*style);
    }
}

std::string UserCursor::question() {
    if (state_ != State::Untouched) return {};
    // The mark in the environment makes a next program that starts before the answer wait for it
    // as well, instead of asking again.
    state_ = State::Asked;
    ::setenv(kCursorStyleVariable, kCursorStyleAsked, 1);
    return "\x1bP$q q\x1b\\\x1b[c";
}

bool UserCursor::take(const TerminalReport& report) {
    // The question brings two answers. Once the cursor style has settled the matter, the device
    // attributes that follow find the state Known and return false here.
    if (state_ != State::Asked) return false;
    switch (report.kind) {
        case TerminalReport::Kind::CursorStyle:
            settle(report.style);
            break;
        case TerminalReport::Kind::NoCursorStyle:
        case TerminalReport::Kind::DeviceAttributes:
            settle(kTerminalDefaultCursor);
            break;
    }
    return true;
}

void UserCursor::hand_over() {
    if (launcher_fd_ >= 0) ::fcntl(launcher_fd_, F_SETFD, 0);
}

void UserCursor::give_up() {
    ::unsetenv(kCursorStyleVariable);
    ::unsetenv(kCursorPipeVariable);
}

// Publishes the style: 4 becomes "4" in the environment and "4" with a line end on the pipe. The
// pipe is then closed and its variable removed, so the launcher is told once and later programs do
// not look for a descriptor that is gone.
void UserCursor::settle(int style) {
    state_ = State::Known;
    style_ = style;
    ::setenv(kCursorStyleVariable, std::to_string(style).c_str(), 1);
    if (launcher_fd_ < 0) return;
    tell_launcher(launcher_fd_, std::to_string(style) + "\n");
    ::close(launcher_fd_);
    launcher_fd_ = -1;
    ::unsetenv(kCursorPipeVariable);
}

}  // namespace primola
