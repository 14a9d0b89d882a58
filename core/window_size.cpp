// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/window_size.h"

#include <charconv>

#include "core/screen.h"

namespace primola {

namespace {

// More rows or columns than any window has: a number beyond it is no size.
constexpr int kLargestSide = 9999;

// from_chars takes no leading blanks and stops at the first character that is no digit, so the
// whole text must be the number: "24x" leaves the end short and gives nothing, and an empty text
// or one too large for an int is an error.
std::optional<int> side_from_text(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.starts_with('+')) {
        return std::nullopt;
    }
    // A minus sign gets past from_chars, so "-5" is turned away here, together with "0" and
    // "10000".
    if (value < 1 || value > kLargestSide) return std::nullopt;
    return value;
}

}  // namespace

WindowSize screen_window() {
    return {Screen::kRows, Screen::kColumns};
}

bool holds_the_screen(WindowSize size) {
    return size.first >= Screen::kRows && size.second >= Screen::kColumns;
}

std::optional<WindowSize> size_to_give_back(WindowSize now, std::optional<WindowSize> own) {
    // An unknown own size stays unknown even when the window still has the screen's size.
    return now == screen_window() ? own : std::nullopt;
}

std::string window_size_request(WindowSize size) {
    return "\x1b[8;" + window_size_text(size) + "t";
}

std::string window_size_text(WindowSize size) {
    return std::to_string(size.first) + ";" + std::to_string(size.second);
}

std::optional<WindowSize> window_size_from_text(std::string_view text) {
    // Only the first separator counts: "24;80;1" leaves "80;1" for the columns, which is no
    // number.
    const std::size_t separator = text.find(';');
    if (separator == std::string_view::npos) return std::nullopt;
    const std::optional<int> rows = side_from_text(text.substr(0, separator));
    const std::optional<int> columns = side_from_text(text.substr(separator + 1));
    if (!rows || !columns) return std::nullopt;
    return WindowSize{*rows, *columns};
}

}  // namespace primola
