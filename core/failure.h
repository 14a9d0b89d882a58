// SPDX-License-Identifier: GPL-3.0-or-later
// The suite's one error type: a code from the message table and the place that raised it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace primola {

// Error codes of the message table.
enum class FailureCode : std::uint16_t {
    IllegalFunctionCall = 5,
    DeviceTimeout = 24,
    DeviceFault = 25,
    OutOfPaper = 27,
    FileNotFound = 53,
    BadFileMode = 54,
    DeviceIoError = 57,
    InputPastEndOfFile = 62,
    BadFileName = 64,
    TooManyFiles = 67,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    PathFileAccessError = 75,
};

// The exit status of a program that ends with the fatal report or cannot start.
inline constexpr int kFailureExitStatus = 255;

// The failure for a file that does not open, by the system's error number.
FailureCode open_failure(int error_number);

// The message text of a code; "Unprintable error" for a code without one.
std::string_view failure_message(std::uint16_t code);

// Raised by a failing service. `place` is a stable "SSSS:OOOO" designation of the
// routine that failed, shown in the location phrase of the fatal report. `detail` is what the
// system said about it (a print command's own messages, say): never shown on the suite's
// screen, but left on the user's terminal after the program has ended.
class Failure : public std::runtime_error {
  public:
    Failure(FailureCode code, std::string_view place, std::string detail = {});
    Failure(std::uint16_t code, std::string_view place, std::string detail = {});

    std::uint16_t code() const { return code_; }
    std::string_view place() const { return place_; }
    const std::string& detail() const { return detail_; }

  private:
    std::uint16_t code_;
    std::string place_;
    std::string detail_;
};

// Places of the routines that raise failures: the segment names the service, the offset the
// routine.
namespace place {
inline constexpr std::string_view kSetColor = "0001:0010";
inline constexpr std::string_view kMoveCursor = "0001:0020";
inline constexpr std::string_view kCharCode = "0001:0030";
inline constexpr std::string_view kRepeatChar = "0001:0040";
inline constexpr std::string_view kLeftText = "0001:0050";
inline constexpr std::string_view kCharText = "0001:0060";
inline constexpr std::string_view kRunProgram = "0002:0010";
inline constexpr std::string_view kPrinterOpen = "0003:0010";
inline constexpr std::string_view kPrinterSend = "0003:0020";
inline constexpr std::string_view kPrinterClose = "0003:0030";
// The wait for the destination's confirmation that a job printed.
inline constexpr std::string_view kPrinterFinish = "0003:0040";
inline constexpr std::string_view kFormatUsing = "0004:0010";
inline constexpr std::string_view kNotesOpen = "0005:0010";
inline constexpr std::string_view kNotesItem = "0005:0020";
inline constexpr std::string_view kNotesLine = "0005:0030";
inline constexpr std::string_view kNotesRead = "0005:0040";
}  // namespace place

}  // namespace primola
