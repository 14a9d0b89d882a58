// SPDX-License-Identifier: GPL-3.0-or-later
// A running program of the suite: how it hands over to another, ends, and reports a failure.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/host.h"
#include "core/failure.h"

namespace primola {

struct Program {
    std::string_view name;
    Console& console;
    Host& host;
    // Closes the program's open files and its printer channel.
    std::function<void()> close_files = [] {};
};

// Ends this program and starts the named one; a Failure when it cannot be started leaves
// this program exactly as it was.
[[noreturn]] void run_program(Program& program, std::string_view name);
// Leaves a tool: light grey on black, a clear screen, then the menu PRIMOLA.
[[noreturn]] void hand_over_to_menu(Program& program);
// Ends the program in order: exit status 0, no prompt.
[[noreturn]] void end_program(Program& program);
// Writes the fatal error report, then ends with exit status 255.
[[noreturn]] void report_failure(Program& program, const Failure& failure);
// Stops on the break key: "*Break*", the key prompt, then exit status 0; the detail, when there
// is one, is left below "*Break*" for after the end.
[[noreturn]] void stop_on_break(Program& program, const std::string& detail = {});

// The location phrase of the fatal report, e.g. " in module VELT     at address 0003:0010".
std::string location_phrase(std::string_view program_name, std::string_view place);

}  // namespace primola
