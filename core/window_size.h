// The window operation that asks a terminal for a window of so many rows and columns, and the
// window's size as one process of the suite tells it to the next.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace primola {

// Rows and columns.
using WindowSize = std::pair<int, int>;

// CSI 8 ; rows ; columns t, which terminals that allow window operations obey.
std::string window_size_request(WindowSize size);

// "rows;columns".
std::string window_size_text(WindowSize size);
// The size that window_size_text wrote; nothing for any other text.
std::optional<WindowSize> window_size_from_text(std::string_view text);

}  // namespace primola
