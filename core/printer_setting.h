// SPDX-License-Identifier: GPL-3.0-or-later
// Tells which destination a printer setting names: the value of PRIMOLA_PRINTER, which every
// program of the suite reads alike.
#pragma once

#include <string>
#include <string_view>

#include "core/process_names.h"

namespace primola {

struct PrinterDestination {
    enum class Kind {
        SystemDefault,  // the print spooler's default destination, else the first parallel port
        Spooler,        // a destination of the print spooler, by name
        Path,           // a device, or a regular file that the bytes are appended to
        Command,        // a command that takes the bytes on its standard input
    };
    Kind kind;
    std::string target;

    friend bool operator==(const PrinterDestination&, const PrinterDestination&) = default;
};

inline constexpr std::string_view kDefaultPrinter = "/dev/lp0";

// The destination a setting names: "cups:NAME" a destination of the print spooler, "|command"
// pipes into the command, anything else is a path; unset or empty, the spooler's default
// destination when there is one, else the first parallel port.
PrinterDestination printer_destination(const char* setting);

}  // namespace primola
