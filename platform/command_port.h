// A printer that is a command reading the report on its standard input.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/printer_channel.h"

namespace primola {

// Starts the command through /bin/sh -c with the report on a pipe, its messages kept for the
// failure's detail.
std::unique_ptr<PrinterPort> open_command_port(const std::string& command,
                                               std::chrono::milliseconds not_ready_limit);

}  // namespace primola
