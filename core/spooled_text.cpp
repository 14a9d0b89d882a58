// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/spooled_text.h"

#include <algorithm>
#include <cstdio>

#include "core/cp437.h"
#include "core/key_codes.h"
#include "core/printer_channel.h"

namespace primola {

namespace {

constexpr double kPointsPerInch = 72;
constexpr double kHundredthsPerInch = 2540;
constexpr double kLineCharactersPerInch = 10;
constexpr double kLineLinesPerInch = 6;
// Half a character and half a line to spare, so that rounding never loses the last one.
constexpr double kSpare = 0.5;

constexpr std::uint8_t kDelete = 127;

bool kept_control(std::uint8_t code) {
    return code == control::kLineFeed || code == control::kFormFeed || code == control::kTab ||
           code == control::kBackspace;
}

double points(int hundredths_of_mm) {
    return hundredths_of_mm * kPointsPerInch / kHundredthsPerInch;
}

// How many to the inch, and the two margins, for `count` cells across `size` points of which
// the margins `low` and `high` cannot be printed.
struct Fit {
    double per_inch;
    double low;
    double high;
};

Fit fit(double size, double low, double high, int count, double finest) {
    const double printable = std::max(size - low - high, 1.0);
    const double per_inch = std::max(finest, (count + kSpare) * kPointsPerInch / printable);
    const double used = (count + kSpare) * kPointsPerInch / per_inch;
    const double start = std::max(low, (size - used) / 2);
    return {per_inch, start, std::max(size - used - start, 0.0)};
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

}  // namespace

std::string spooled_text(std::string_view printer_bytes) {
    SpooledTextWriter writer;
    std::string text = writer.convert(printer_bytes);
    writer.finish();
    return text;
}

std::string SpooledTextWriter::convert(std::string_view printer_bytes) {
    std::string text;
    text.reserve(printer_bytes.size() + printer_bytes.size() / 4);
    for (char c : printer_bytes) {
        const auto code = static_cast<std::uint8_t>(c);
        if ((code < 32 || code == kDelete) && !kept_control(code)) continue;
        if (code == control::kFormFeed) {
            text += held_;
            held_.assign(1, '\f');
            continue;
        }
        if (!held_.empty() && code == control::kLineFeed) {
            held_ += c;
            continue;
        }
        text += held_;
        held_.clear();
        if (code < 32) {
            text += c;
        } else {
            append_utf8(text, cp437_glyph(code));
        }
    }
    return text;
}

TextLayout text_layout(const PaperSize& paper, int sheet_lines) {
    const Fit across = fit(points(paper.width), points(paper.left), points(paper.right),
                           PrinterChannel::kWidth, kLineCharactersPerInch);
    const Fit down = fit(points(paper.length), points(paper.top), points(paper.bottom), sheet_lines,
                         kLineLinesPerInch);
    return {across.per_inch, down.per_inch, across.low, across.high, down.low, down.high};
}

// The spooler takes whole points for the margins; cut down, they only widen the page by less
// than the half line to spare.
std::vector<std::pair<std::string, std::string>> layout_options(const TextLayout& layout) {
    auto whole = [](double value) { return std::to_string(static_cast<long>(value)); };
    return {
        {"cpi", number(layout.characters_per_inch)},
        {"lpi", number(layout.lines_per_inch)},
        {"page-left", whole(layout.left)},
        {"page-right", whole(layout.right)},
        {"page-top", whole(layout.top)},
        {"page-bottom", whole(layout.bottom)},
    };
}

}  // namespace primola
