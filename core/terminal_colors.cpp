#include "core/terminal_colors.h"

#include <vector>

#include "core/colors.h"
#include "core/screen.h"

namespace primola {

namespace {

// PC colour numbers on the ANSI ones: PC blue is ANSI 4, PC red ANSI 1, ...
constexpr std::array<int, 16> kPcToAnsi{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The nearest extended colours of the PC's, worked out once by the compiler.
constexpr std::array<int, 16> kPcExtended = [] {
    std::array<int, 16> indexes{};
    for (std::size_t color = 0; color < indexes.size(); ++color)
        indexes[color] = nearest_extended_color(kPcPalette[color]);
    return indexes;
}();

// What one attribute byte asks of the terminal's pen.
struct Pen {
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    std::string foreground;  // SGR parameters, empty where the depth has no colours
    std::string background;
};

std::string color_parameters(int pc_color, bool foreground, ColorDepth depth) {
    const int ansi = kPcToAnsi[static_cast<std::size_t>(pc_color)];
    switch (depth) {
        case ColorDepth::None:
            return {};
        case ColorDepth::Eight:
            return (foreground ? "3" : "4") + std::to_string(ansi % 8);
        case ColorDepth::Sixteen:
            if (ansi < 8) return (foreground ? "3" : "4") + std::to_string(ansi);
            return (foreground ? "9" : "10") + std::to_string(ansi - 8);
        case ColorDepth::Extended:
            return (foreground ? "38;5;" : "48;5;") +
                   std::to_string(kPcExtended[static_cast<std::size_t>(pc_color)]);
        case ColorDepth::Direct: {
            const Rgb value = kPcPalette[static_cast<std::size_t>(pc_color)];
            return (foreground ? "38;2;" : "48;2;") + std::to_string(value.red) + ";" +
                   std::to_string(value.green) + ";" + std::to_string(value.blue);
        }
    }
    return {};
}

// Bright foregrounds are bold where the terminal has fewer than sixteen colours; without
// colours a coloured background shows reversed.
Pen pen_for(std::uint8_t attribute, ColorDepth depth, PenAttributes can) {
    const int foreground = foreground_of(attribute) % color::kBlinking;
    const int background = background_of(attribute);
    Pen pen;
    const bool few_colors = depth == ColorDepth::None || depth == ColorDepth::Eight;
    pen.bold = can.bold && few_colors && foreground >= 8;
    pen.blink = can.blink && foreground_of(attribute) >= color::kBlinking;
    pen.reverse = can.reverse && depth == ColorDepth::None && background != 0;
    pen.foreground = color_parameters(foreground, true, depth);
    pen.background = color_parameters(background, false, depth);
    return pen;
}

}  // namespace

ColorDepth color_depth_for(int colors, bool direct, std::string_view colorterm,
                           std::string_view setting) {
    constexpr int kExtendedColors = 256;
    ColorDepth depth = ColorDepth::None;
    if (colors >= 8) depth = ColorDepth::Eight;
    if (colors >= 16) depth = ColorDepth::Sixteen;
    if (colors >= kExtendedColors) depth = ColorDepth::Extended;
    const bool colorterm_direct = colorterm == "truecolor" || colorterm == "24bit";
    if ((direct && colors >= 8) || (colorterm_direct && colors >= kExtendedColors)) {
        depth = ColorDepth::Direct;
    }
    if (setting == "theme" && depth > ColorDepth::Sixteen) depth = ColorDepth::Sixteen;
    return depth;
}

std::string pen_change(std::optional<std::uint8_t> from, std::uint8_t to, ColorDepth depth,
                       PenAttributes attributes) {
    const Pen wanted = pen_for(to, depth, attributes);
    std::optional<Pen> current;
    if (from) current = pen_for(*from, depth, attributes);
    // SGR can only switch an attribute off together with all the others.
    const bool reset = !current || (current->bold && !wanted.bold) ||
                       (current->blink && !wanted.blink) || (current->reverse && !wanted.reverse);
    std::vector<std::string_view> parameters;
    if (reset) parameters.emplace_back("0");
    if (wanted.bold && (reset || !current->bold)) parameters.emplace_back("1");
    if (wanted.blink && (reset || !current->blink)) parameters.emplace_back("5");
    if (wanted.reverse && (reset || !current->reverse)) parameters.emplace_back("7");
    if (!wanted.foreground.empty() && (reset || wanted.foreground != current->foreground)) {
        parameters.emplace_back(wanted.foreground);
    }
    if (!wanted.background.empty() && (reset || wanted.background != current->background)) {
        parameters.emplace_back(wanted.background);
    }
    if (parameters.empty()) return {};
    std::string sequence = "\x1b[";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i > 0) sequence += ';';
        sequence += parameters[i];
    }
    return sequence + "m";
}

}  // namespace primola
