#include "core/cursor_style.h"

namespace primola {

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
    if (report.empty() || report.size() > 2) return std::nullopt;
    int style = 0;
    for (const char digit : report) {
        if (digit < '0' || digit > '9') return std::nullopt;
        style = style * 10 + (digit - '0');
    }
    if (style > kHighestCursorStyle) return std::nullopt;
    return style;
}

}  // namespace primola
