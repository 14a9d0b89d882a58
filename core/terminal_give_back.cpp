// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/terminal_give_back.h"

namespace primola {

std::string without_padding(std::string_view bytes) {
    std::string kept;
    while (!bytes.empty()) {
        const std::size_t start = bytes.find("$<");
        const std::size_t end = start == std::string_view::npos ? start : bytes.find('>', start);
        if (end == std::string_view::npos) {
            kept += bytes;
            break;
        }
        kept += bytes.substr(0, start);
        bytes.remove_prefix(end + 1);
    }
    return kept;
}

VisibilityCodes visibility_codes(std::string_view civis, std::string_view cnorm) {
    constexpr std::string_view kHide = "\x1b[?25l";
    constexpr std::string_view kShow = "\x1b[?25h";
    if (civis.find(kHide) != std::string_view::npos &&
        cnorm.find(kShow) != std::string_view::npos) {
        return {std::string(kHide), std::string(kShow)};
    }
    return {std::string(civis), std::string(cnorm)};
}

// The cursor is shown on both screens, for terminals that keep its visibility with each one. The
// window's size is asked for on the main screen, and the colours are reset last, after any code
// that may bring back the pen the screen had.
std::string terminal_give_back(const GiveBackCodes& codes, std::string_view cursor_style,
                               std::optional<WindowSize> own_window) {
    std::string bytes = codes.keypad_off;
    bytes += cursor_style;
    bytes += codes.show_cursor;
    if (!codes.leave_screen.empty()) bytes += codes.leave_screen + codes.show_cursor;
    if (own_window) bytes += window_size_request(*own_window);
    bytes += codes.reset_attributes;
    if (codes.leave_screen.empty()) bytes += codes.clear;
    return bytes;
}

}  // namespace primola
