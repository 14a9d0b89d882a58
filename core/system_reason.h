// SPDX-License-Identifier: GPL-3.0-or-later
// The reason the system gives for a failure, told in Italian like the suite's own words.
#pragma once

#include <string>
#include <system_error>

namespace primola {

// The reason for `error_number` (an errno value); one that files, devices and programs are not
// known to meet is told by its number.
std::string system_reason(int error_number);
std::string system_reason(const std::error_code& error);

}  // namespace primola
