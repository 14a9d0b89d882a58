// SPDX-License-Identifier: GPL-3.0-or-later
// The PC's sixteen text colours as a terminal draws them: the exact values where it takes direct
// colours, the nearest of the 256-colour cube and grey ramp, or the theme's own ANSI colours;
// and the SGR codes that set a cell's attribute byte on such a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace primola {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colours of the PC's text mode, by PC colour number.
inline constexpr std::array<Rgb, 16> kPcPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The colour of a 256-colour terminal's index 16-255: the 6 x 6 x 6 cube, then 24 greys.
constexpr Rgb extended_color_value(int index) {
    constexpr std::array<std::uint8_t, 6> kCubeLevels{0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    if (index >= 232) {
        const auto level = static_cast<std::uint8_t>(8 + 10 * (index - 232));
        return {level, level, level};
    }
    const int cube = index - 16;
    return {kCubeLevels[static_cast<std::size_t>(cube / 36)],
            kCubeLevels[static_cast<std::size_t>(cube / 6 % 6)],
            kCubeLevels[static_cast<std::size_t>(cube % 6)]};
}

// The index 16-255 nearest to `color`; the first 16 are left out, as every theme redefines them.
constexpr int nearest_extended_color(Rgb color) {
    const auto distance = [color](int index) {
        const Rgb other = extended_color_value(index);
        const int red = color.red - other.red;
        const int green = color.green - other.green;
        const int blue = color.blue - other.blue;
        return red * red + green * green + blue * blue;
    };
    int nearest = 16;
    for (int index = 17; index <= 255; ++index) {
        if (distance(index) < distance(nearest)) nearest = index;
    }
    return nearest;
}

// How a terminal can be asked for a colour, from the poorest to the richest.
enum class ColorDepth : std::uint8_t {
    None,      // no colours: bright foregrounds bold, coloured backgrounds reversed
    Eight,     // ANSI 0-7: bright foregrounds bold
    Sixteen,   // ANSI 0-15, in the theme's own colours
    Extended,  // the 256-colour cube and greys
    Direct,    // 24-bit colours
};

// The depth the suite draws in: a terminal description that names direct colours (`direct`), or
// COLORTERM set to "truecolor" or "24bit" by a 256-colour terminal, gets the exact PC colours; 256
// colours the nearest extended ones; 16 and 8 their ANSI colours. `setting` (PRIMOLA_COLORS)
// "theme" keeps the theme's own sixteen colours wherever the terminal has as many.
ColorDepth color_depth_for(int colors, bool direct, std::string_view colorterm,
                           std::string_view setting);

// Whether COLORTERM, which a terminal multiplexer inherits from the terminal outside it, speaks
// for the terminal `term` names: not for screen and tmux, unless their description itself says
// that they pass direct colours on (`description_direct`: RGB or Tc).
bool colorterm_counts(std::string_view term, bool description_direct);

// The SGR parameters that select each PC colour on a terminal: its sixteen foregrounds and,
// since a background shows modulo 8, eight backgrounds.
struct ColorCodes {
    std::array<std::string, 16> foreground;
    std::array<std::string, 8> background;
};

// The number by which a terminal's description (setaf, setab) selects a PC colour at a depth:
// the ANSI number (modulo 8 on eight colours), the nearest extended index on 256; nullopt where
// the depth has no numbered colours (none, direct).
std::optional<int> terminal_color_number(int pc_color, ColorDepth depth);

// The codes most descriptions have: 3X and 4X, 9X and 10X, 38;5;N, 38;2;R;G;B.
const ColorCodes& standard_color_codes(ColorDepth depth);

// The parameters of an SGR sequence, "31;1" of ESC [ 31;1 m; nullopt for any other bytes.
std::optional<std::string> sgr_parameters(std::string_view sequence);

// The attributes besides colour that the terminal can show.
struct PenAttributes {
    bool bold = true;
    bool blink = true;
    bool reverse = true;
};

// The SGR sequence (ESC [ ... m) that changes the terminal's pen from the attribute byte `from`
// (nullopt: unknown) to `to`; empty when nothing changes. The colours are selected by `codes`, the
// standard ones of the depth when none are given.
std::string pen_change(std::optional<std::uint8_t> from, std::uint8_t to, ColorDepth depth,
                       PenAttributes attributes = {}, const ColorCodes* codes = nullptr);

}  // namespace primola
