// SPDX-License-Identifier: GPL-3.0-or-later
// A printer that is a command reading each job on its standard input.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/printer_channel.h"
#include "platform/printer_io.h"

namespace primola {

// Runs the command through /bin/sh -c once for every job, in a process group of its own, with
// the whole job on its standard input when the job is complete; a job counts as printed once
// the command has ended with status 0, and as failed when it ends with any other. A command that
// takes nothing for not_ready_limit is ended; one that has taken everything is waited for as long
// as it runs, the caller watching (through its WhileWaiting, else look_up). Its messages are kept
// for the failure's detail.
std::unique_ptr<PrinterPort> open_command_port(const std::string& command,
                                               std::chrono::milliseconds not_ready_limit,
                                               const LookUp& look_up = {});

}  // namespace primola
