// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/terminal_colors.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace primola {
namespace {

// The nearest colours of the 256-colour terminal, worked out by hand from the cube levels
// 0, 95, 135, 175, 215, 255 and the greys 8, 18, ... 238.
struct NearestCase {
    // Becomes the end of the test's name through the lambda below, so it has to be unique in its
    // table and hold only letters, digits and underscores.
    const char* name;
    int pc_color;
    int index;
    Rgb shown;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// NearestCase; without it a failure would print the struct's raw bytes.
void PrintTo(const NearestCase& c, std::ostream* out) {
    *out << c.name;
}

class NearestExtendedColor : public ::testing::TestWithParam<NearestCase> {};

// Checks both directions: the colour must lead to the index, and the index must give the value the
// terminal shows for it, which can differ from the palette's own.
TEST_P(NearestExtendedColor, IsTheCubesOrTheGreysClosest) {
    const NearestCase& c = GetParam();
    EXPECT_EQ(nearest_extended_color(kPcPalette[static_cast<std::size_t>(c.pc_color)]), c.index);
    EXPECT_EQ(extended_color_value(c.index), c.shown);
}

// A cube index is 16 + 36 * red + 6 * green + blue, with the levels numbered 0 to 5. Yellow is
// 255, 255, 85, so its levels are 5, 5 and 1, as 85 lies closest to 95: 16 + 180 + 30 + 1 = 227. A
// grey index is 232 + (value - 8) / 10, so 0x58, or 88, is 240.
INSTANTIATE_TEST_SUITE_P(
    PcColors, NearestExtendedColor,
    ::testing::Values(NearestCase{"Black", 0, 16, {0x00, 0x00, 0x00}},
                      NearestCase{"Blue", 1, 19, {0x00, 0x00, 0xAF}},
                      NearestCase{"Green", 2, 34, {0x00, 0xAF, 0x00}},
                      NearestCase{"Cyan", 3, 37, {0x00, 0xAF, 0xAF}},
                      NearestCase{"Red", 4, 124, {0xAF, 0x00, 0x00}},
                      NearestCase{"Magenta", 5, 127, {0xAF, 0x00, 0xAF}},
                      NearestCase{"Brown", 6, 130, {0xAF, 0x5F, 0x00}},
                      NearestCase{"LightGreyIsAGrey", 7, 248, {0xA8, 0xA8, 0xA8}},
                      NearestCase{"DarkGreyIsAGrey", 8, 240, {0x58, 0x58, 0x58}},
                      NearestCase{"LightBlue", 9, 63, {0x5F, 0x5F, 0xFF}},
                      NearestCase{"LightGreen", 10, 83, {0x5F, 0xFF, 0x5F}},
                      NearestCase{"LightCyan", 11, 87, {0x5F, 0xFF, 0xFF}},
                      NearestCase{"LightRed", 12, 203, {0xFF, 0x5F, 0x5F}},
                      NearestCase{"LightMagenta", 13, 207, {0xFF, 0x5F, 0xFF}},
                      NearestCase{"Yellow", 14, 227, {0xFF, 0xFF, 0x5F}},
                      NearestCase{"BrightWhite", 15, 231, {0xFF, 0xFF, 0xFF}}),
    [](const auto& test) { return std::string(test.param.name); });

// Indices 0 to 15 follow the user's theme, so their real colours are unknown and a nearest match
// among them would mean nothing; 16 is the first fixed one.
TEST(NearestExtendedColor, NeverPicksOneOfTheThemesSixteen) {
    // Steps of 15 reach both ends, as 17 * 15 = 255, which gives 18 * 18 = 324 colours with green
    // held at 0x80.
    for (int red = 0; red < 256; red += 15) {
        for (int blue = 0; blue < 256; blue += 15) {
            const Rgb color{static_cast<std::uint8_t>(red), 0x80, static_cast<std::uint8_t>(blue)};
            EXPECT_GE(nearest_extended_color(color), 16);
        }
    }
}

// The SGR sequence for the yellow on blue of the frames (attribute 0x1E) and the others.
struct PenCase {
    const char* name;
    // Empty when the terminal's present pen is unknown; the sequence then has to start with the
    // reset, 0.
    std::optional<std::uint8_t> from;
    // The low four bits are the foreground, the next three the background, and the top bit is
    // blinking: 0x9E is foreground 14 on background 1, blinking.
    std::uint8_t to;
    ColorDepth depth;
    PenAttributes attributes;
    std::string sequence;
};

void PrintTo(const PenCase& c, std::ostream* out) {
    *out << c.name;
}

class PenChange : public ::testing::TestWithParam<PenCase> {};

TEST_P(PenChange, SetsWhatDiffersAndResetsWhatIsDropped) {
    const PenCase& c = GetParam();
    EXPECT_EQ(pen_change(c.from, c.to, c.depth, c.attributes), c.sequence);
}

// Value-initialised, so it takes the defaults of PenAttributes; the cases with it expect bold,
// blinking and reverse to be sent.
constexpr PenAttributes kAll{};
constexpr PenAttributes kNoBlink{true, false, true};

// For 0x1E at sixteen colours, foreground 14 is bright yellow, 90 + 3, and background 1 is blue,
// 40 + 4, because the terminal numbers blue 4 where the PC has 1. At eight colours the brightness
// has to come from bold, hence 1;33. Dropping bold or blinking goes through 0, which also clears
// the colours, so both are sent again: 0x17 after 0x1E is 0;37;44 although the background stays
// blue.
INSTANTIATE_TEST_SUITE_P(
    Depths, PenChange,
    ::testing::Values(
        PenCase{"DirectFromUnknown", std::nullopt, 0x1E, ColorDepth::Direct, kAll,
                "\x1b[0;38;2;255;255;85;48;2;0;0;170m"},
        PenCase{"ExtendedFromUnknown", std::nullopt, 0x1E, ColorDepth::Extended, kAll,
                "\x1b[0;38;5;227;48;5;19m"},
        PenCase{"SixteenFromUnknown", std::nullopt, 0x1E, ColorDepth::Sixteen, kAll,
                "\x1b[0;93;44m"},
        PenCase{"EightMakesBrightBold", std::nullopt, 0x1E, ColorDepth::Eight, kAll,
                "\x1b[0;1;33;44m"},
        PenCase{"NoColorsBoldAndReversed", std::nullopt, 0x1E, ColorDepth::None, kAll,
                "\x1b[0;1;7m"},
        PenCase{"OnlyTheForegroundChanges", 0x1E, 0x1B, ColorDepth::Extended, kAll,
                "\x1b[38;5;87m"},
        PenCase{"OnlyTheBackgroundChanges", 0x1E, 0x0E, ColorDepth::Sixteen, kAll, "\x1b[40m"},
        PenCase{"TheSamePenSendsNothing", 0x1E, 0x1E, ColorDepth::Direct, kAll, ""},
        PenCase{"BoldDroppedMeansAReset", 0x1E, 0x17, ColorDepth::Eight, kAll, "\x1b[0;37;44m"},
        PenCase{"BoldAdded", 0x17, 0x1E, ColorDepth::Eight, kAll, "\x1b[1;33m"},
        PenCase{"BlinkingAdded", 0x1E, 0x9E, ColorDepth::Sixteen, kAll, "\x1b[5m"},
        PenCase{"BlinkingDroppedMeansAReset", 0x9E, 0x1E, ColorDepth::Sixteen, kAll,
                "\x1b[0;93;44m"},
        PenCase{"NoBlinkingWhereTheTerminalHasNone", 0x1E, 0x9E, ColorDepth::Sixteen, kNoBlink, ""},
        PenCase{"ABlackBackgroundIsNotReversed", std::nullopt, 0x07, ColorDepth::None, kAll,
                "\x1b[0m"}),
    [](const auto& test) { return std::string(test.param.name); });

struct DepthCase {
    const char* name;
    int colors;
    bool direct;
    const char* colorterm;
    const char* setting;
    ColorDepth depth;
};

void PrintTo(const DepthCase& c, std::ostream* out) {
    *out << c.name;
}

class DepthChoice : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DepthChoice, FollowsTheDescriptionColortermAndTheSetting) {
    const DepthCase& c = GetParam();
    EXPECT_EQ(color_depth_for(c.colors, c.direct, c.colorterm, c.setting), c.depth);
}

// The setting outranks the rest: "theme" brings a direct-colour terminal down to Sixteen, yet it
// is a ceiling and not a demand, so eight colours stay eight. COLORTERM lifts 256 colours to
// Direct but leaves eight alone. With 88 colours the indices above 15 are laid out differently
// from the 256-colour cube, so only the sixteen are used.
INSTANTIATE_TEST_SUITE_P(
    Terminals, DepthChoice,
    ::testing::Values(
        DepthCase{"XtermDirect", 0x1000000, true, "", "", ColorDepth::Direct},
        DepthCase{"Colorterm24BitOn256", 256, false, "24bit", "", ColorDepth::Direct},
        DepthCase{"ColortermTruecolorOn256", 256, false, "truecolor", "", ColorDepth::Direct},
        DepthCase{"ColortermIgnoredOnEightColors", 8, false, "truecolor", "", ColorDepth::Eight},
        DepthCase{"Xterm256", 256, false, "", "", ColorDepth::Extended},
        DepthCase{"Xterm88HasTheAnsiSixteen", 88, false, "", "", ColorDepth::Sixteen},
        DepthCase{"XtermEight", 8, false, "", "", ColorDepth::Eight},
        DepthCase{"Vt100", 0, false, "", "", ColorDepth::None},
        DepthCase{"ThemeOn256", 256, false, "", "theme", ColorDepth::Sixteen},
        DepthCase{"ThemeOnDirect", 0x1000000, true, "truecolor", "theme", ColorDepth::Sixteen},
        DepthCase{"ThemeLeavesEightAlone", 8, false, "", "theme", ColorDepth::Eight},
        DepthCase{"AnotherSettingIsThePalette", 256, false, "", "pc", ColorDepth::Extended}),
    [](const auto& test) { return std::string(test.param.name); });

// Where COLORTERM, inherited from the terminal outside, speaks for the one TERM names.
struct ColortermCase {
    const char* name;
    const char* term;
    bool description_direct;
    bool counts;
};

void PrintTo(const ColortermCase& c, std::ostream* out) {
    *out << c.name;
}

class ColortermChoice : public ::testing::TestWithParam<ColortermCase> {};

TEST_P(ColortermChoice, CountsOutsideAMultiplexerOrWhereItsDescriptionSaysSo) {
    const ColortermCase& c = GetParam();
    EXPECT_EQ(colorterm_counts(c.term, c.description_direct), c.counts);
}

// Inside screen or tmux, COLORTERM still describes the outer terminal, so it does not count unless
// the multiplexer's own description has direct colour. The name screen.xterm-256color mentions
// xterm but is still screen's. An empty TERM names no multiplexer, so the variable counts.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ColortermChoice,
    ::testing::Values(ColortermCase{"Xterm", "xterm-256color", false, true},
                      ColortermCase{"Screen", "screen-256color", false, false},
                      ColortermCase{"ScreenInXterm", "screen.xterm-256color", false, false},
                      ColortermCase{"Tmux", "tmux-256color", false, false},
                      ColortermCase{"TmuxWithRgb", "tmux-256color", true, true},
                      ColortermCase{"NoTerm", "", false, true}),
    [](const auto& test) { return std::string(test.param.name); });

struct SgrCase {
    const char* name;
    const char* sequence;
    std::optional<std::string> parameters;
};

void PrintTo(const SgrCase& c, std::ostream* out) {
    *out << c.name;
}

class SgrParameters : public ::testing::TestWithParam<SgrCase> {};

TEST_P(SgrParameters, AreTakenOnlyFromAnSgrSequence) {
    const SgrCase& c = GetParam();
    EXPECT_EQ(sgr_parameters(c.sequence), c.parameters);
}

// The parameters come back as written, colons included. The string must be exactly one finished
// sequence: a second one, a ? marker or a final letter other than m gives an empty optional, and
// so does the bare reset, which has no parameters to take.
INSTANTIATE_TEST_SUITE_P(
    Forms, SgrParameters,
    ::testing::Values(SgrCase{"Ansi", "\x1b[31m", "31"},
                      SgrCase{"Indexed", "\x1b[38;5;1m", "38;5;1"},
                      SgrCase{"DirectWithColons", "\x1b[38:2::0:0:9m", "38:2::0:0:9"},
                      SgrCase{"WithAnAttribute", "\x1b[31;22m", "31;22"},
                      SgrCase{"Nothing", "", std::nullopt},
                      SgrCase{"TheResetIsNoColour", "\x1b[m", std::nullopt},
                      SgrCase{"Unfinished", "\x1b[31", std::nullopt},
                      SgrCase{"PrivateMarker", "\x1b[?31m", std::nullopt},
                      SgrCase{"AnotherSequence", "\x1b[31;1H", std::nullopt},
                      SgrCase{"TwoSequences", "\x1b[31m\x1b[1m", std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// Codes made the way a description's setaf and setab make them from a colour number.
ColorCodes codes_from(std::string (*foreground)(int), std::string (*background)(int),
                      ColorDepth depth) {
    ColorCodes codes;
    // Sixteen foregrounds but eight backgrounds: the attribute's top bit is blinking, so a
    // background is never above 7.
    for (int color = 0; color < 16; ++color) {
        // The number is dereferenced unchecked, so depth must be one that numbers all sixteen
        // colours; both tables below pass Sixteen. PC colour 14 becomes 11 there and PC colour 1
        // becomes 4.
        codes.foreground[static_cast<std::size_t>(color)] =
            foreground(*terminal_color_number(color, depth));
    }
    for (int color = 0; color < 8; ++color) {
        codes.background[static_cast<std::size_t>(color)] =
            background(*terminal_color_number(color, depth));
    }
    return codes;
}

// rxvt-unicode: every colour by its index.
const ColorCodes kIndexedCodes =
    codes_from([](int n) { return "38;5;" + std::to_string(n); },
               [](int n) { return "48;5;" + std::to_string(n); }, ColorDepth::Sixteen);
// linux-16color: the bright colours through bold and blinking, the others switch them off.
const ColorCodes kConsoleCodes =
    codes_from([](int n) { return "3" + std::to_string(n % 8) + (n < 8 ? ";22" : ";1"); },
               [](int n) { return "4" + std::to_string(n % 8) + (n < 8 ? ";25" : ";5"); },
               ColorDepth::Sixteen);

struct CodedPenCase {
    const char* name;
    std::optional<std::uint8_t> from;
    std::uint8_t to;
    const ColorCodes* codes;
    std::string sequence;
};

void PrintTo(const CodedPenCase& c, std::ostream* out) {
    *out << c.name;
}

class PenInTheDescriptionsCodes : public ::testing::TestWithParam<CodedPenCase> {};

TEST_P(PenInTheDescriptionsCodes, SelectsTheColoursAndKeepsTheAttributes) {
    const CodedPenCase& c = GetParam();
    EXPECT_EQ(pen_change(c.from, c.to, ColorDepth::Sixteen, {}, c.codes), c.sequence);
}

// With the console's codes, 14 becomes 11, and 11 % 8 = 3 gives 33;1, while blue gives 44;25. The
// 25 in a background code switches blinking off, so a blinking cell needs 5 sent once more after
// the colours, even when only the background changes, as from 0x9E to 0xAE: 42;25;5.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, PenInTheDescriptionsCodes,
    ::testing::Values(CodedPenCase{"IndexedFromUnknown", std::nullopt, 0x1E, &kIndexedCodes,
                                   "\x1b[0;38;5;11;48;5;4m"},
                      CodedPenCase{"IndexedForeground", 0x1E, 0x1B, &kIndexedCodes,
                                   "\x1b[38;5;14m"},
                      CodedPenCase{"ConsoleFromUnknown", std::nullopt, 0x1E, &kConsoleCodes,
                                   "\x1b[0;33;1;44;25m"},
                      CodedPenCase{"ConsoleBlinkingIsSetAgainAfterTheColours", std::nullopt, 0x9E,
                                   &kConsoleCodes, "\x1b[0;5;33;1;44;25;5m"},
                      CodedPenCase{"ConsoleBackgroundOfABlinkingCell", 0x9E, 0xAE, &kConsoleCodes,
                                   "\x1b[42;25;5m"},
                      CodedPenCase{"ConsoleSamePen", 0x1E, 0x1E, &kConsoleCodes, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(StandardColorCodes, AreTheCodesThePenUsesWithoutADescription) {
    for (const ColorDepth depth : {ColorDepth::None, ColorDepth::Eight, ColorDepth::Sixteen,
                                   ColorDepth::Extended, ColorDepth::Direct}) {
        // Bright yellow on blue, black on cyan, blinking bright white on blue and light grey on
        // black, so bright, plain, blinking and black-background pens are covered.
        for (const std::uint8_t to : {0x1E, 0x30, 0x9F, 0x07}) {
            // Starting from an unknown pen puts both colours into the sequence where the depth has
            // colours, so a difference in either half of the table shows.
            EXPECT_EQ(pen_change(std::nullopt, to, depth, {}, &standard_color_codes(depth)),
                      pen_change(std::nullopt, to, depth));
        }
    }
}

}  // namespace
}  // namespace primola
