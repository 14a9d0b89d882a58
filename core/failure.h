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
inline constexpr std::string_view set_color = "0001:0010";
inline constexpr std::string_view move_cursor = "0001:0020";
inline constexpr std::string_view char_code = "0001:0030";
inline constexpr std::string_view repeat_char = "0001:0040";
inline constexpr std::string_view left_text = "0001:0050";
inline constexpr std::string_view char_text = "0001:0060";
inline constexpr std::string_view run_program = "0002:0010";
inline constexpr std::string_view printer_open = "0003:0010";
inline constexpr std::string_view printer_send = "0003:0020";
inline constexpr std::string_view printer_close = "0003:0030";
// The wait for the destination's confirmation that a job printed.
inline constexpr std::string_view printer_finish = "0003:0040";
inline constexpr std::string_view format_using = "0004:0010";
inline constexpr std::string_view notes_open = "0005:0010";
inline constexpr std::string_view notes_item = "0005:0020";
inline constexpr std::string_view notes_line = "0005:0030";
inline constexpr std::string_view notes_read = "0005:0040";
}  // namespace place

}  // namespace primola
