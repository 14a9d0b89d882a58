// SPDX-License-Identifier: GPL-3.0-or-later
// What the printer ports share: the failures they raise and the byte-by-byte hand-over.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace primola {

using Clock = std::chrono::steady_clock;

// Called now and then while a printer keeps the program waiting (a device that takes no byte,
// the spooler being looked up), so that the program looks up from the wait to its keys; it may
// raise to end the wait. The time spent inside it (a pause) never counts as the printer's.
using LookUp = std::function<void()>;

// How often a wait of the printer looks up.
inline constexpr std::chrono::milliseconds kLookUpEvery{100};

// What the system says about an error number, for the failure's detail.
std::string system_says(const std::string& what, int error_number);

// Raises the printer's failure for an error number met on its destination.
[[noreturn]] void fail_printer(int error_number, std::optional<int> printer_status,
                               std::string_view at, std::string detail);
// Raises the printer's failure for the error the system has just reported on `what` (errno,
// read once), with the system's reason.
[[noreturn]] void fail_printer_as_system_says(std::string_view at, const std::string& what);

// A write to a reader that has gone must come back as EPIPE instead of ending the program.
void ignore_broken_pipe_signal();

int open_retrying(const char* path, int flags, mode_t mode = 0);
void close_quietly(int& fd);
// Closes the printer's descriptor, once; raises at place::kPrinterClose when the system says the
// output did not end well.
void close_printer(int& fd, const std::string& path);

// A file without a name in TMPDIR (else /tmp), above the standard descriptors; -1 and errno
// when none can be made.
int unnamed_temporary_file();

// A file a report is being appended to: should the program end before the report is whole,
// the file is cut back to `length`. One at a time; forget it once the report is whole.
void watch_unfinished_report(int fd, off_t length);
void forget_unfinished_report();
// Cuts the watched file back; safe in a signal handler.
void take_back_unfinished_report_now();

// Hands one byte over, waiting while the destination is not ready and looking up meanwhile;
// the error number, ETIMEDOUT when nothing was accepted within the limit, or 0.
int write_byte(int fd, std::uint8_t byte, std::chrono::milliseconds limit,
               const LookUp& look_up = {});

}  // namespace primola
