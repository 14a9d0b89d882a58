// What the printer ports share: the failures they raise and the byte-by-byte hand-over.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace primola {

using Clock = std::chrono::steady_clock;

// What the system says about an error number, for the failure's detail.
std::string system_says(const std::string& what, int error_number);

// Raises the printer's failure for an error number met on its destination.
[[noreturn]] void fail_printer(int error_number, std::optional<int> printer_status,
                               std::string_view at, std::string detail);

// A write to a reader that has gone must come back as EPIPE instead of ending the program.
void ignore_broken_pipe_signal();

int open_retrying(const char* path, int flags, mode_t mode = 0);
void close_quietly(int& fd);

// Hands one byte over, waiting while the destination is not ready; the error number, ETIMEDOUT
// when nothing was accepted within the limit, or 0.
int write_byte(int fd, std::uint8_t byte, std::chrono::milliseconds limit);

}  // namespace primola
