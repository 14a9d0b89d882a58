// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cursor_style.h"

namespace primola {

// Both end lines count: 6-7 makes 7 - 6 + 1 = 2 and gives the underline, 5-7 makes 3 and gives the
// block.
int cursor_style_for(CursorShape shape) {
    constexpr int kBlockScanLines = 3;
    return shape.last - shape.first + 1 >= kBlockScanLines ? kBlinkingBlockCursor
                                                           : kBlinkingUnderlineCursor;
}

std::optional<int> cursor_style_from_report(std::string_view report) {
    constexpr std::string_view kValid[] = {"1$r", "0$r"};
    constexpr std::string_view kEnd = " q";
    bool marked = false;
    for (const std::string_view marker : kValid) {
        if (report.starts_with(marker)) {
            report.remove_prefix(marker.size());
            marked = true;
            break;
        }
    }
    if (!marked || !report.ends_with(kEnd)) return std::nullopt;
    report.remove_suffix(kEnd.size());
    // "1$r q" leaves nothing here and is refused. Two digits at most also keep the sum below 100,
    // so it cannot overflow.
    if (report.empty() || report.size() > 2) return std::nullopt;
    int style = 0;
    for (const char digit : report) {
        if (digit < '0' || digit > '9') return std::nullopt;
        style = style * 10 + (digit - '0');
    }
    if (style > kHighestCursorStyle) return std::nullopt;
    return style;
}

// Works in two passes over raw bytes: a usable style anywhere wins and returns at once, and only
// without one are the device attributes looked for. Unlike cursor_style_from_report, it ignores
// what stands before "$r".
AnswersSeen answers_seen(std::string_view bytes) {
    AnswersSeen seen;
    for (std::size_t at = bytes.find("$r"); at != std::string_view::npos;
         at = bytes.find("$r", at + 2)) {
        std::size_t end = at + 2;
        int style = 0;
        // Stops after two digits; a third then stands where " q" must be, and the match fails.
        while (end < bytes.size() && end < at + 4 && bytes[end] >= '0' && bytes[end] <= '9')
            style = style * 10 + (bytes[end++] - '0');
        if (end > at + 2 && bytes.substr(end).starts_with(" q") && style <= kHighestCursorStyle) {
            seen.style = style;
            seen.over = true;
            return seen;
        }
    }
    for (std::size_t at = bytes.find("\x1b[?"); at != std::string_view::npos;
         at = bytes.find("\x1b[?", at + 3)) {
        std::size_t end = at + 3;
        while (end < bytes.size() &&
               ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
            ++end;
        // A sequence cut off by the end of the bytes does not count as an answer.
        if (end < bytes.size() && bytes[end] == 'c') seen.over = true;
    }
    return seen;
}

}  // namespace primola
