// SPDX-License-Identifier: GPL-3.0-or-later
// A printer named by a path: a device or FIFO, or a file the reports are appended to.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/printer_channel.h"
#include "platform/printer_io.h"

namespace primola {

// Opens the path, bytes unchanged: a device or FIFO whose every byte may wait up to
// not_ready_limit, a FIFO's job printed once its reader has taken every byte, both waits
// looking up; a file appended to (created only outside /dev) through the file port. Raises at
// place::kPrinterOpen.
std::unique_ptr<PrinterPort> open_device_port(const std::string& path,
                                              std::chrono::milliseconds not_ready_limit,
                                              const LookUp& look_up = {});

}  // namespace primola
