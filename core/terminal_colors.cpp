// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/terminal_colors.h"

#include <algorithm>
#include <utility>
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
    // Light grey (AA AA AA) becomes 248, the grey of level 168, as it lies nearer than the cube's
    // AF AF AF at 145.
    for (std::size_t color = 0; color < indexes.size(); ++color)
        indexes[color] = nearest_extended_color(kPcPalette[color]);
    return indexes;
}();

// What one attribute byte asks of the terminal's pen.
struct Pen {
    // The three attributes are set only where the terminal can show them, so two pens can be
    // compared without asking again what it is able to do.
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    std::string foreground;  // SGR parameters, empty where the depth has no colours
    std::string background;
};

std::string standard_parameters(int pc_color, bool foreground, ColorDepth depth) {
    // Empty for None and Direct, so the number may be read only in the cases of the other three
    // depths.
    const std::optional<int> number = terminal_color_number(pc_color, depth);
    switch (depth) {
        case ColorDepth::None:
            return {};
        case ColorDepth::Eight:
        case ColorDepth::Sixteen:
            // PC blue (1) is ANSI 4 and gives "34" or "44"; light blue (9) is ANSI 12 and, at
            // sixteen colours, gives "94" or "104". At eight colours the number is already modulo
            // 8, so the bright form below is not reached.
            if (*number < 8) return (foreground ? "3" : "4") + std::to_string(*number);
            return (foreground ? "9" : "10") + std::to_string(*number - 8);
        case ColorDepth::Extended:
            return (foreground ? "38;5;" : "48;5;") + std::to_string(*number);
        case ColorDepth::Direct: {
            // Brown (6) as a foreground gives "38;2;170;85;0".
            const Rgb value = kPcPalette[static_cast<std::size_t>(pc_color)];
            return (foreground ? "38;2;" : "48;2;") + std::to_string(value.red) + ";" +
                   std::to_string(value.green) + ";" + std::to_string(value.blue);
        }
    }
    return {};
}

ColorCodes standard_codes_of(ColorDepth depth) {
    ColorCodes codes;
    for (std::size_t color = 0; color < codes.foreground.size(); ++color)
        codes.foreground[color] = standard_parameters(static_cast<int>(color), true, depth);
    // This array has eight entries, so only PC colours 0-7 are asked for as backgrounds.
    for (std::size_t color = 0; color < codes.background.size(); ++color)
        codes.background[color] = standard_parameters(static_cast<int>(color), false, depth);
    return codes;
}

// Whether SGR parameters only select colours; a description may set an attribute beside a
// colour, as the linux console's bold for the bright ones.
bool selects_colors_only(std::string_view parameters) {
    std::vector<std::string_view> fields;
    // Splits at the semicolons. On the last field `end` is npos and the oversized length is cut by
    // substr; an empty string yields one empty field, which is refused below.
    for (std::size_t start = 0;;) {
        const std::size_t end = parameters.find(';', start);
        fields.push_back(parameters.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string_view field = fields[i];
        // With colons the whole extended colour sits in a single field, so there are no following
        // fields to skip.
        if (field.starts_with("38:") || field.starts_with("48:")) continue;
        int value = 0;
        for (const char ch : field) {
            if (ch < '0' || ch > '9') return false;
            // The cap keeps a long run of digits from overflowing the int, and 1000 lies outside
            // every range tested below.
            value = std::min(value * 10 + (ch - '0'), 1000);
        }
        // An empty SGR parameter counts as 0, which resets all attributes.
        if (field.empty()) return false;
        const bool basic = (value >= 30 && value <= 37) || value == 39 ||
                           (value >= 40 && value <= 47) || value == 49;
        const bool bright = (value >= 90 && value <= 97) || (value >= 100 && value <= 107);
        if (basic || bright) continue;
        if ((value != 38 && value != 48) || i + 1 >= fields.size()) return false;
        if (fields[i + 1] == "5") {
            // Skips the "5" and the index, the loop's own step passing the 38 or 48; otherwise the
            // 1 of "38;5;1" would be taken for bold. The "2" form skips three components in the
            // same way.
            i += 2;
        } else if (fields[i + 1] == "2") {
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Bright foregrounds are bold where the terminal has fewer than sixteen colours; without
// colours a coloured background shows reversed.
Pen pen_for(std::uint8_t attribute, ColorDepth depth, PenAttributes can, const ColorCodes& codes) {
    // Foreground values from kBlinking up stand for the same colours blinking; the remainder gives
    // the colour and the blink is taken separately below.
    const int foreground = foreground_of(attribute) % color::kBlinking;
    const int background = background_of(attribute);
    Pen pen;
    const bool few_colors = depth == ColorDepth::None || depth == ColorDepth::Eight;
    // At eight colours light red and red share the code "31", so bold is all that tells them
    // apart.
    pen.bold = can.bold && few_colors && foreground >= 8;
    pen.blink = can.blink && foreground_of(attribute) >= color::kBlinking;
    pen.reverse = can.reverse && depth == ColorDepth::None && background != 0;
    pen.foreground = codes.foreground[static_cast<std::size_t>(foreground)];
    pen.background = codes.background[static_cast<std::size_t>(background)];
    return pen;
}

}  // namespace

ColorDepth color_depth_for(int colors, bool direct, std::string_view colorterm,
                           std::string_view setting) {
    constexpr int kExtendedColors = 256;
    ColorDepth depth = ColorDepth::None;
    // Each later test overrides the one before, so a count between two steps gets the lower depth:
    // 88 colours give Sixteen.
    if (colors >= 8) depth = ColorDepth::Eight;
    if (colors >= 16) depth = ColorDepth::Sixteen;
    if (colors >= kExtendedColors) depth = ColorDepth::Extended;
    const bool colorterm_direct = colorterm == "truecolor" || colorterm == "24bit";
    // COLORTERM is believed only beside at least 256 colours, while the description's own claim
    // needs just 8.
    if ((direct && colors >= 8) || (colorterm_direct && colors >= kExtendedColors)) {
        depth = ColorDepth::Direct;
    }
    // The comparison relies on ColorDepth being declared from poorest to richest. Eight and None
    // are left as they are.
    if (setting == "theme" && depth > ColorDepth::Sixteen) depth = ColorDepth::Sixteen;
    return depth;
}

bool colorterm_counts(std::string_view term, bool description_direct) {
    // Matched by prefix, so variants such as "tmux-256color" count as multiplexers too.
    const bool multiplexer = term.starts_with("screen") || term.starts_with("tmux");
    return !multiplexer || description_direct;
}

std::optional<int> terminal_color_number(int pc_color, ColorDepth depth) {
    // `pc_color` must be 0-15, as it indexes the tables unchecked. Light red (12) is ANSI 9: 1 on
    // eight colours, 9 on sixteen.
    const int ansi = kPcToAnsi[static_cast<std::size_t>(pc_color)];
    switch (depth) {
        case ColorDepth::Eight:
            return ansi % 8;
        case ColorDepth::Sixteen:
            return ansi;
        case ColorDepth::Extended:
            return kPcExtended[static_cast<std::size_t>(pc_color)];
        case ColorDepth::None:
        case ColorDepth::Direct:
            break;
    }
    return std::nullopt;
}

const ColorCodes& standard_color_codes(ColorDepth depth) {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The entries must follow the order of ColorDepth, whose value is the index.
    static const std::array<ColorCodes, 5> kCodes{
        standard_codes_of(ColorDepth::None), standard_codes_of(ColorDepth::Eight),
        standard_codes_of(ColorDepth::Sixteen), standard_codes_of(ColorDepth::Extended),
        standard_codes_of(ColorDepth::Direct)};
    return kCodes[static_cast<std::size_t>(depth)];
}

std::optional<std::string> sgr_parameters(std::string_view sequence) {
    // Four bytes is the least with a parameter in it: ESC [ m alone is refused.
    if (!sequence.starts_with("\x1b[") || !sequence.ends_with('m') || sequence.size() < 4) {
        return std::nullopt;
    }
    const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
    // Refusing other characters also turns away two sequences run together, as the second ESC
    // would be among the parameters.
    for (const char ch : parameters) {
        if ((ch < '0' || ch > '9') && ch != ';' && ch != ':') return std::nullopt;
    }
    return std::string(parameters);
}

std::string pen_change(std::optional<std::uint8_t> from, std::uint8_t to, ColorDepth depth,
                       PenAttributes attributes, const ColorCodes* codes) {
    const ColorCodes& colors = codes != nullptr ? *codes : standard_color_codes(depth);
    // Both attribute bytes become pens under the same depth and codes, and only their differences
    // are sent. At eight colours, light red on black to red on black must drop bold, giving
    // "0;31;40"; the opposite way needs only "1".
    const Pen wanted = pen_for(to, depth, attributes, colors);
    std::optional<Pen> current;
    if (from) current = pen_for(*from, depth, attributes, colors);
    // SGR can only switch an attribute off together with all the others.
    const bool reset = !current || (current->bold && !wanted.bold) ||
                       (current->blink && !wanted.blink) || (current->reverse && !wanted.reverse);
    // These views point into `wanted` and literals, which outlive the joining below.
    std::vector<std::string_view> parameters;
    if (reset) parameters.emplace_back("0");
    // After a reset every wanted attribute must be sent again. Testing `reset` first also keeps an
    // absent `current` from being read.
    if (wanted.bold && (reset || !current->bold)) parameters.emplace_back("1");
    if (wanted.blink && (reset || !current->blink)) parameters.emplace_back("5");
    if (wanted.reverse && (reset || !current->reverse)) parameters.emplace_back("7");
    bool attributes_touched = false;
    for (const auto& [part, shown] :
         {std::pair{&wanted.foreground, current ? &current->foreground : nullptr},
          std::pair{&wanted.background, current ? &current->background : nullptr}}) {
        // `shown` is null only when the old pen is unknown, and then `reset` is true and the
        // comparison is skipped. An empty part means there is no code to send for that colour.
        if (part->empty() || (!reset && *part == *shown)) continue;
        parameters.emplace_back(*part);
        attributes_touched = attributes_touched || !selects_colors_only(*part);
    }
    // Whatever a colour's code switched off is switched on again after it.
    if (attributes_touched) {
        if (wanted.bold) parameters.emplace_back("1");
        if (wanted.blink) parameters.emplace_back("5");
        if (wanted.reverse) parameters.emplace_back("7");
    }
    // Must return before the sequence is built, since ESC [ m without parameters is itself a
    // reset.
    if (parameters.empty()) return {};
    std::string sequence = "\x1b[";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i > 0) sequence += ';';
        sequence += parameters[i];
    }
    return sequence + "m";
}

}  // namespace primola
