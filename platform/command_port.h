// A printer that is a command reading each job on its standard input.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/printer_channel.h"

namespace primola {

// Runs the command through /bin/sh -c once for every job, with the whole job on a pipe, when
// the job is complete; a job counts as printed once the command has read all of it and ended
// with status 0. Its messages are kept for the failure's detail.
std::unique_ptr<PrinterPort> open_command_port(const std::string& command,
                                               std::chrono::milliseconds not_ready_limit);

}  // namespace primola
