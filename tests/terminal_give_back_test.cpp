// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes that give the user's terminal back, for the programs and the launcher alike, from
// the terminal descriptions' own strings.
#include "core/terminal_give_back.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace primola {
namespace {

// xterm-256color's strings, as its description spells them.
const GiveBackCodes kXterm{"\x1b[?1l\x1b>", "\x1b(B\x1b[m", "\x1b[H\x1b[2J", "\x1b[?25h",
                           "\x1b[?1049l\x1b[23;0;0t"};
// The linux console: no alternate screen, no cursor styles.
const GiveBackCodes kLinuxConsole{"", "\x1b[m\x0f", "\x1b[H\x1b[J", "\x1b[?25h\x1b[?0c", ""};

struct GiveBackCase {
    const char* name;
    GiveBackCodes codes;
    const char* cursor_style;
    std::optional<WindowSize> own_window;
    std::string expected;
};

void PrintTo(const GiveBackCase& c, std::ostream* out) {
    *out << c.name;
}

class TerminalGiveBack : public ::testing::TestWithParam<GiveBackCase> {};

// The window's size is asked for on the main screen; the colours are reset last, after the
// screen left brings back the pen it had; without an alternate screen the page is cleared in
// the terminal's own colours.
TEST_P(TerminalGiveBack, UndoesEveryModeInOrder) {
    const GiveBackCase& c = GetParam();
    EXPECT_EQ(terminal_give_back(c.codes, c.cursor_style, c.own_window), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalGiveBack,
    ::testing::Values(
        GiveBackCase{"AlternateScreenAndStyle", kXterm, "\x1b[6 q", std::nullopt,
                     "\x1b[?1l\x1b>\x1b[6 q\x1b[?25h\x1b[?1049l\x1b[23;0;0t\x1b[?25h\x1b(B\x1b[m"},
        GiveBackCase{"AWindowGrownForTheScreen", kXterm, "\x1b[0 q", WindowSize{24, 80},
                     "\x1b[?1l\x1b>\x1b[0 q\x1b[?25h\x1b[?1049l\x1b[23;0;0t\x1b[?25h"
                     "\x1b[8;24;80t\x1b(B\x1b[m"},
        GiveBackCase{"NoAlternateScreenNoStyle", kLinuxConsole, "", std::nullopt,
                     "\x1b[?25h\x1b[?0c\x1b[m\x0f\x1b[H\x1b[J"}),
    [](const auto& test) { return std::string(test.param.name); });

struct PaddingCase {
    const char* described;
    const char* sent;
};

class WithoutPadding : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(WithoutPadding, LeavesTheCodesAlone) {
    EXPECT_EQ(without_padding(GetParam().described), GetParam().sent) << GetParam().described;
}

INSTANTIATE_TEST_SUITE_P(
    Strings, WithoutPadding,
    ::testing::Values(PaddingCase{"\x1b[H\x1b[2J$<50>", "\x1b[H\x1b[2J"},
                      PaddingCase{"$<2*/>\x1b[m$<5>x", "\x1b[mx"},
                      PaddingCase{"\x1b[?5h$<100/>\x1b[?5l", "\x1b[?5h\x1b[?5l"},
                      PaddingCase{"price $< 5", "price $< 5"}, PaddingCase{"", ""}));

struct VisibilityCase {
    const char* name;
    const char* civis;
    const char* cnorm;
    const char* hide;
    const char* show;
};

void PrintTo(const VisibilityCase& c, std::ostream* out) {
    *out << c.name;
}

class CursorVisibilityCodes : public ::testing::TestWithParam<VisibilityCase> {};

// DECTCEM alone keeps the user's blinking and the console's cursor size as they are.
TEST_P(CursorVisibilityCodes, AreDectcemAloneWhereBothHoldIt) {
    const VisibilityCodes codes = visibility_codes(GetParam().civis, GetParam().cnorm);
    EXPECT_EQ(codes.hide, GetParam().hide);
    EXPECT_EQ(codes.show, GetParam().show);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptions, CursorVisibilityCodes,
    ::testing::Values(VisibilityCase{"XtermsSteadyCursor", "\x1b[?25l", "\x1b[?12l\x1b[?25h",
                                     "\x1b[?25l", "\x1b[?25h"},
                      VisibilityCase{"TheConsolesCursorSize", "\x1b[?25l\x1b[?1c",
                                     "\x1b[?25h\x1b[?0c", "\x1b[?25l", "\x1b[?25h"},
                      VisibilityCase{"OnlyOneWithDectcem", "\x1b[?1c", "\x1b[?25h", "\x1b[?1c",
                                     "\x1b[?25h"},
                      VisibilityCase{"NoneAtAll", "", "", "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace primola
