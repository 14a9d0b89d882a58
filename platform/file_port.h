// SPDX-License-Identifier: GPL-3.0-or-later
// A printer that is a file the reports are appended to, each one whole.
#pragma once

#include <memory>
#include <string>

#include "core/printer_channel.h"

namespace primola {

// Opens the file for appending, creating it when missing; each job goes in whole at its end
// under the file's exclusive lock (flock), so that the jobs of programs sharing the file never
// mix, and a job that does not go in whole (a failure, or a signal that ends the program
// meanwhile) is cut off again, under the same lock. Raises at place::kPrinterOpen.
std::unique_ptr<PrinterPort> open_file_port(const std::string& path);

}  // namespace primola
