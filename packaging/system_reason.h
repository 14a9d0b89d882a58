// The reason the system gives for a failure, told in Italian like the launcher's own messages.
#pragma once

#include <string>
#include <system_error>

namespace primola::launcher {

// The reason for `error_number` (an errno value); one the launcher cannot meet in practice is
// named by its symbol and number.
std::string system_reason(int error_number);
std::string system_reason(const std::error_code& error);

}  // namespace primola::launcher
