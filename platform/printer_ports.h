// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system's side of the printer: a device, a file or a print command.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "core/failure.h"
#include "core/printer_channel.h"
#include "core/printer_setting.h"
#include "platform/printer_io.h"

namespace primola {

// How long a printer may accept nothing before it counts as not answering.
inline constexpr std::chrono::milliseconds kPrinterNotReadyLimit = std::chrono::seconds(30);

// Opens the destination: the print spooler's default destination, else the first parallel
// port; a destination of the spooler by name; a device or FIFO, bytes unchanged, whose every
// byte may wait up to not_ready_limit; a file appended to (created only outside /dev); or
// "|command" through /bin/sh -c, run once for every job, its messages kept for the detail.
// Every wait outside a job's confirmation (the spooler's lookup, a byte a device does not
// take) looks up. Raises at place::kPrinterOpen.
std::unique_ptr<PrinterPort> open_printer_port(
    const PrinterDestination& destination,
    std::chrono::milliseconds not_ready_limit = kPrinterNotReadyLimit, const LookUp& look_up = {});

// Opens the destination that PRIMOLA_PRINTER names at the moment the first item is printed.
PrinterOpener printer_opener_from_environment(LookUp look_up = {});

// The printer's code for an error number met on its destination. ETIMEDOUT stands for a
// destination that accepted nothing within the limit. printer_status is the status word
// (LPGETSTATUS) of a printer device, empty for any other destination.
FailureCode printer_failure_code(int error_number, std::optional<int> printer_status);

}  // namespace primola
