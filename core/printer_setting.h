// Where the first parallel printer is: the PRIMOLA_PRINTER setting shared by every program.
#pragma once

#include <string>
#include <string_view>

namespace primola {

struct PrinterDestination {
    enum class Kind {
        Path,     // a device, or a regular file that the bytes are appended to
        Command,  // a command that takes the bytes on its standard input
    };
    Kind kind;
    std::string target;

    friend bool operator==(const PrinterDestination&, const PrinterDestination&) = default;
};

inline constexpr std::string_view kPrinterVariable = "PRIMOLA_PRINTER";
inline constexpr std::string_view kDefaultPrinter = "/dev/lp0";

// The destination a setting names: "|command" pipes into the command, anything else is a path;
// unset or empty, the first parallel port.
PrinterDestination printer_destination(const char* setting);
// The destination the environment names.
PrinterDestination printer_destination_from_environment();

}  // namespace primola
