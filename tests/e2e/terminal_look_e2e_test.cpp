// SPDX-License-Identifier: GPL-3.0-or-later
// The suite's colours and cursor as a terminal shows them: the PC palette in 256 and in direct
// colours, the ANSI colours where the terminal has no more, the PC's cursor shapes as blinking
// styles, and the user's own cursor style given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

// A PC colour, its nearest of the 256-colour cube and greys, and the colour of each.
struct PcColor {
    int index;     // of the 256
    int extended;  // 0xRRGGBB of that index
    int exact;     // the PC's own
};

// Cube colours count from 16 as 36 red + 6 green + blue, with levels 00, 5F, 87, AF, D7, FF.
// Blue's 19 is 16 + 3, so its blue level is AF; light cyan's 87 is 16 + 36 + 30 + 5, which gives
// 5FFFFF. A changed index needs its `extended` value worked out again.
constexpr PcColor kPcBlack{16, 0x000000, 0x000000};
constexpr PcColor kPcBlue{19, 0x0000AF, 0x0000AA};
constexpr PcColor kPcCyan{37, 0x00AFAF, 0x00AAAA};
// This one comes from the grey ramp, which starts at 232 with level 8 and climbs by 10: 248 gives
// 8 + 16 * 10 = 168, or 0xA8. That is 2 away from 0xAA, while the cube's AF is 5 away.
constexpr PcColor kPcGrey{248, 0xA8A8A8, 0xAAAAAA};
constexpr PcColor kPcLightCyan{87, 0x5FFFFF, 0x55FFFF};
constexpr PcColor kPcYellow{227, 0xFFFF5F, 0xFFFF55};
constexpr PcColor kPcBrightWhite{231, 0xFFFFFF, 0xFFFFFF};

// A cell of a page and the colours it is drawn in.
struct ColoredCell {
    // Goes into the failure trace, since the row and column alone do not tell which part of the
    // page is wrong.
    const char* what;
    // Rows and columns count from 1, as in the terminal's own addressing.
    int row;
    int col;
    PcColor foreground;
    PcColor background;
};

// One row of the palette test: the program to start, the condition that its page is complete, and
// the cells to look at after that.
struct ProgramPage {
    const char* name;
    const char* file;
    PtyTerminal::Predicate drawn;
    std::vector<ColoredCell> cells;
};

// Looks at two opposite corners, top left in columns 2 to 4 and bottom right in columns 77 to 79,
// so a page caught half drawn does not pass.
bool framed(const PtyTerminal& t) {
    return t.text_at(1, 2, 3) == "╔══" && t.text_at(24, 77, 3) == "══╝";
}

// The three calculator and notes pages ask for the frame as well as for the waiting cursor,
// because the cells are read once, straight after the condition holds. The coordinates follow each
// program's layout and must move with it.
const ProgramPage kPages[] = {
    {"PRIMOLA",
     "PRIMOLA.EXE",
     menu_drawn,
     {{"frame", 1, 2, kPcYellow, kPcBlue},
      {"background", 12, 1, kPcYellow, kPcBlue},
      {"help", 23, 10, kPcLightCyan, kPcBlue},
      {"entry", 13, 30, kPcBlack, kPcCyan},
      {"highlight", 15, 25, kPcYellow, kPcBlack}}},
    {"VELT",
     "VELT.EXE",
     [](const PtyTerminal& t) { return framed(t) && bmi_name_field_waits(t); },
     {{"frame", 1, 2, kPcYellow, kPcBlue},
      {"background", 5, 10, kPcYellow, kPcBlue},
      {"label", 10, 4, kPcBrightWhite, kPcBlue},
      {"help", 23, 5, kPcLightCyan, kPcBlue},
      {"field", 10, 18, kPcGrey, kPcBlack}}},
    {"CALORIE",
     "CALORIE.EXE",
     [](const PtyTerminal& t) { return framed(t) && calorie_name_field_waits(t); },
     {{"frame", 1, 2, kPcYellow, kPcBlue},
      {"label", 10, 4, kPcBrightWhite, kPcBlue},
      {"help", 23, 5, kPcLightCyan, kPcBlue},
      {"field", 10, 26, kPcGrey, kPcBlack}}},
    {"QUIRNO",
     "QUIRNO.EXE",
     [](const PtyTerminal& t) { return framed(t) && notes_command_waits(t); },
     {{"frame", 1, 2, kPcYellow, kPcBlue},
      {"title", 2, 8, kPcBrightWhite, kPcBlue},
      {"help", 22, 5, kPcLightCyan, kPcBlue}}},
};

// googletest finds this through the argument's namespace and uses it to print the parameter;
// without it a failure would show the struct in a generic form, such as its raw bytes. It has to
// stay in the namespace of the type.
void PrintTo(const ProgramPage& page, std::ostream* out) {
    *out << page.name;
}

// A terminal that draws more than the theme's sixteen colours.
struct RichTerminal {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    // True where the program is expected to send the PC's exact RGB values, false where it is
    // expected to choose an index of the 256.
    bool direct;
};

// The first two differ in COLORTERM alone, which is what moves xterm-256color from indexed to
// direct colours. The third gets there by its description, with no COLORTERM.
const RichTerminal kRichTerminals[] = {
    {"Xterm256", {{"TERM", "xterm-256color"}}, false},
    {"Colorterm", {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, true},
    {"XtermDirect", {{"TERM", "xterm-direct"}}, true},
};

void PrintTo(const RichTerminal& terminal, std::ostream* out) {
    *out << terminal.name;
}

// Shared ground of the tests below: a folder with the suite's programs and a way to start one of
// them in a terminal set up as the test needs. The test's local terminal is destroyed before the
// fixture, so the folder outlives the program running from it.
class SuiteLook : public ::testing::Test {
  protected:
    // `env` is taken by value because the printer setting is added to it; that setting sends
    // printed pages to a file in the test's folder. `cursor_style` is the style the terminal has
    // before the program starts, and `answers` says whether it replies when asked about its state.
    std::unique_ptr<PtyTerminal> start(const char* file,
                                       std::vector<std::pair<std::string, std::string>> env,
                                       int cursor_style = 0, bool answers = true) const {
        PtyOptions options;
        options.program = (folder.path() / file).string();
        options.cwd = folder.path().string();
        options.env = std::move(env);
        options.env.emplace_back("PRIMOLA_PRINTER", (folder.path() / "STAMPA.TXT").string());
        options.cursor_style = cursor_style;
        options.answers_status_requests = answers;
        return std::make_unique<PtyTerminal>(options);
    }

    // The programs start one another from this folder, so a test that hands over needs both ends
    // of the hand-over listed here.
    SuiteFolder folder{
        PRIMOLA_SUITE_DIR,
        {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE", "QUIRNO", "TESTO01.prg"}};
};

// Runs each page on each terminal: 4 pages by 3 terminals make 12 tests.
class PaletteOnRichTerminals
    : public SuiteLook,
      public ::testing::WithParamInterface<std::tuple<ProgramPage, RichTerminal>> {};

TEST_P(PaletteOnRichTerminals, DrawsThePcColoursOrTheirNearest) {
    const auto& [page, terminal] = GetParam();
    // A copy, since the parameter is const and shared by the tests that use it.
    auto env = terminal.env;
    env.emplace_back("PRIMOLA_COLORS", "");
    auto t = start(page.file, env);
    ASSERT_TRUE(t->wait_until(page.drawn)) << t->dump();
    for (const ColoredCell& cell : page.cells) {
        SCOPED_TRACE(cell.what);
        const CellView shown = t->cell(cell.row, cell.col);
        // A blue background is expected as the direct marker with 0x0000AA here, and as index 19
        // with 0x0000AF in the other branch. Checking both the kind of colour and its RGB value
        // catches a right shade reached by the wrong route.
        if (terminal.direct) {
            EXPECT_EQ(shown.fg, kDirectColor);
            EXPECT_EQ(shown.bg, kDirectColor);
            EXPECT_EQ(shown.fg_rgb, cell.foreground.exact);
            EXPECT_EQ(shown.bg_rgb, cell.background.exact);
        } else {
            EXPECT_EQ(shown.fg, cell.foreground.index);
            EXPECT_EQ(shown.bg, cell.background.index);
            EXPECT_EQ(shown.fg_rgb, cell.foreground.extended);
            EXPECT_EQ(shown.bg_rgb, cell.background.extended);
        }
        // With this many colours the bright ones have numbers or values of their own, so bold must
        // not be used to brighten them.
        EXPECT_FALSE(shown.bold);
    }
}

INSTANTIATE_TEST_SUITE_P(EachProgram, PaletteOnRichTerminals,
                         ::testing::Combine(::testing::ValuesIn(kPages),
                                            ::testing::ValuesIn(kRichTerminals)),
                         [](const auto& test) {
                             // Gives names such as PRIMOLA_Xterm256. googletest takes letters,
                             // digits and underscores here, and the names must be unique, so the
                             // `name` fields have to keep to that too.
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    std::get<1>(test.param).name;
                         });

// The theme's colours by their ANSI numbers: on sixteen as they are, on eight the bright ones
// bold, and wherever PRIMOLA_COLORS=theme asks for them.
struct ThemeTerminal {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    // Set for a terminal of eight colours, which has no numbers 8 to 15 and gets the bright half
    // as the dark colour plus bold.
    bool bright_through_bold;
};

// The last two rows pair a terminal capable of more with a request for the theme, and expect the
// ANSI numbers all the same: the request outranks what the terminal can do.
const ThemeTerminal kThemeTerminals[] = {
    {"Xterm16", {{"TERM", "xterm-16color"}, {"PRIMOLA_COLORS", ""}}, false},
    {"Xterm", {{"TERM", "xterm"}, {"PRIMOLA_COLORS", ""}}, true},
    {"ThemeAskedOnXterm256", {{"TERM", "xterm-256color"}, {"PRIMOLA_COLORS", "theme"}}, false},
    {"ThemeAskedOnDirect",
     {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"PRIMOLA_COLORS", "theme"}},
     false},
};

void PrintTo(const ThemeTerminal& terminal, std::ostream* out) {
    *out << terminal.name;
}

class ThemeColors : public SuiteLook, public ::testing::WithParamInterface<ThemeTerminal> {};

TEST_P(ThemeColors, AreTheAnsiNumbersOfTheMenusColours) {
    const ThemeTerminal& terminal = GetParam();
    auto t = start("PRIMOLA.EXE", terminal.env);
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    struct Expected {
        int row, col, fg, bg;
    };
    // The same frame, help and entry cells as in the PRIMOLA row of kPages; a change of the menu's
    // layout touches both places.
    for (const auto& [row, col, fg, bg] : {Expected{1, 2, kPaletteYellow, kPaletteBlue},
                                           Expected{23, 10, kPaletteLightCyan, kPaletteBlue},
                                           Expected{13, 30, kPaletteBlack, kPaletteCyan}}) {
        const CellView shown = t->cell(row, col);
        // On eight colours a number such as 11 is expected as 3 with bold, while a dark one such
        // as 4 stays 4 without it. Backgrounds get no such treatment, as those used here are all
        // dark.
        const bool bold = terminal.bright_through_bold && fg >= 8;
        EXPECT_EQ(shown.fg, bold ? fg - 8 : fg) << row << "," << col;
        EXPECT_EQ(shown.bold, bold) << row << "," << col;
        EXPECT_EQ(shown.bg, bg) << row << "," << col;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, ThemeColors, ::testing::ValuesIn(kThemeTerminals),
                         [](const auto& test) { return std::string(test.param.name); });

// A colour terminal of today by its own description, as Debian ships it: the menu in colour,
// direct colours only where the terminal can show them.
struct DescribedTerminal {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    // Whether the frame's colours must arrive as RGB values; when false they must be palette
    // numbers.
    bool direct;
};

// COLORTERM is believed for alacritty but not for screen or tmux, which sit between the program
// and the terminal that set it. The xterm-direct, foot and kitty rows expect direct colours from
// TERM alone.
const DescribedTerminal kDescribedTerminals[] = {
    {"RxvtUnicode", {{"TERM", "rxvt-unicode"}}, false},
    {"RxvtUnicode256", {{"TERM", "rxvt-unicode-256color"}}, false},
    {"Linux16", {{"TERM", "linux-16color"}}, false},
    {"Screen256", {{"TERM", "screen-256color"}}, false},
    {"ScreenUnderADirectColourTerminal",
     {{"TERM", "screen-256color"}, {"COLORTERM", "truecolor"}},
     false},
    {"Tmux256", {{"TERM", "tmux-256color"}}, false},
    {"TmuxUnderADirectColourTerminal", {{"TERM", "tmux-256color"}, {"COLORTERM", "24bit"}}, false},
    {"XtermDirect", {{"TERM", "xterm-direct"}}, true},
    {"Konsole256", {{"TERM", "konsole-256color"}}, false},
    {"Putty256", {{"TERM", "putty-256color"}}, false},
    {"St256", {{"TERM", "st-256color"}}, false},
    {"Alacritty", {{"TERM", "alacritty"}}, false},
    {"AlacrittyWithColorterm", {{"TERM", "alacritty"}, {"COLORTERM", "truecolor"}}, true},
    {"Foot", {{"TERM", "foot"}}, true},
    {"Kitty", {{"TERM", "xterm-kitty"}}, true},
};

void PrintTo(const DescribedTerminal& terminal, std::ostream* out) {
    *out << terminal.name;
}

class DescribedColors : public SuiteLook,
                        public ::testing::WithParamInterface<DescribedTerminal> {};

// These three take one byte each out of 0xRRGGBB: for 0x5FFFFF red is 0x5F, green and blue are
// 0xFF.
int red(int rgb) {
    return (rgb >> 16) & 0xFF;
}
int green(int rgb) {
    return (rgb >> 8) & 0xFF;
}
int blue(int rgb) {
    return rgb & 0xFF;
}

TEST_P(DescribedColors, DrawTheMenuInColour) {
    const DescribedTerminal& terminal = GetParam();
    auto env = terminal.env;
    env.emplace_back("PRIMOLA_COLORS", "");
    auto t = start("PRIMOLA.EXE", env);
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    const CellView frame = t->cell(1, 2);
    // Checked with ASSERT because a cell in the default colours has no colour of the program's to
    // compare, and the checks below would mean nothing.
    ASSERT_NE(frame.fg, kDefaultColor);
    ASSERT_NE(frame.bg, kDefaultColor);
    EXPECT_EQ(frame.fg == kDirectColor, terminal.direct);
    EXPECT_EQ(frame.bg == kDirectColor, terminal.direct);
    // Exact shades differ from one palette to another, so hues are told by which components lead.
    // Yellow has both red and green above blue: 0xFFFF5F passes with 255 against 95.
    EXPECT_GT(std::min(red(frame.fg_rgb), green(frame.fg_rgb)), blue(frame.fg_rgb)) << "yellow";
    EXPECT_GT(blue(frame.bg_rgb), std::max(red(frame.bg_rgb), green(frame.bg_rgb))) << "blue";
    const CellView entry = t->cell(13, 30);
    // Cyan is the mirror case, green and blue both above red: 0x00AFAF passes with 175 against 0.
    EXPECT_GT(std::min(green(entry.bg_rgb), blue(entry.bg_rgb)), red(entry.bg_rgb)) << "cyan";
}

INSTANTIATE_TEST_SUITE_P(Debian, DescribedColors, ::testing::ValuesIn(kDescribedTerminals),
                         [](const auto& test) { return std::string(test.param.name); });

// The user's own cursor before the suite: a steady underline, which the suite changes.
constexpr int kUsersSteadyUnderline = 4;

// Searches everything sent since the start, hand-overs included, so it belongs at the end of a
// test. It does not suit a test whose user has style 2, because giving that style back sends the
// very code refused here.
void expect_no_blinking_turned_off(const PtyTerminal& t) {
    const std::string& sent = t.raw_output();
    EXPECT_EQ(sent.find("\x1b[?12l"), std::string::npos) << "xterm's blinking switched off";
    EXPECT_EQ(sent.find("\x1b[2 q"), std::string::npos) << "a steady block";
}

// The mark that the run's first program has entered the alternate screen counts only with the
// value the suite gives it: any other, set by someone else, leaves the first program to enter it.
TEST_F(SuiteLook, AScreenMarkFromOutsideIsNoMark) {
    for (const char* value : {"0", "", "yes"}) {
        SCOPED_TRACE(std::string("PRIMOLA_SCREEN_ENTERED=") + value);
        auto t = start("PRIMOLA.EXE", {{"PRIMOLA_SCREEN_ENTERED", value}});
        ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
        // Looked for in the raw output, since the drawn screen looks the same with or without the
        // switch to the alternate screen.
        EXPECT_NE(t->raw_output().find("\x1b[?1049h"), std::string::npos) << "no alternate screen";
        t->send("\x1b");
        EXPECT_EQ(t->wait_exit(5s), 0);
        // Leaving the alternate screen brings back the normal one, where the menu's frame was not
        // drawn; a corner found here means the page went to the wrong screen.
        EXPECT_EQ(t->screen_text().find("╔"), std::string::npos) << t->dump();
    }
}

// The highest style a terminal tells, a steady bar, learnt by the menu and handed on through
// VELT and the menu again to the end.
TEST_F(SuiteLook, TheUsersSteadyBarComesBackAfterHandOvers) {
    // In the terminal's numbering of cursor styles 5 is a blinking bar and 6 a steady one.
    constexpr int kUsersSteadyBar = 6;
    auto t = start("PRIMOLA.EXE", {}, kUsersSteadyBar);
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    t->send("\r");
    ASSERT_TRUE(t->wait_until(bmi_name_field_waits)) << t->dump();
    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    // Stops the test here, because back() on an empty list is undefined.
    ASSERT_FALSE(t->cursor_styles_sent().empty());
    // The last style sent is the one that counts: the programs send styles of their own while they
    // run.
    EXPECT_EQ(t->cursor_styles_sent().back(), kUsersSteadyBar);
    EXPECT_EQ(t->cursor().form, CursorForm::Bar);
    EXPECT_FALSE(t->cursor().blinking);
}

TEST_F(SuiteLook, TheFieldCursorIsABlinkingUnderline) {
    auto t = start("VELT.EXE", {}, kUsersSteadyUnderline);
    ASSERT_TRUE(t->wait_until(bmi_name_field_waits)) << t->dump();
    EXPECT_EQ(t->cursor().form, CursorForm::Underline);
    EXPECT_TRUE(t->cursor().blinking);
    t->send("Mar");
    // The field starts at column 18, so three letters put the cursor at 21. Waiting for that makes
    // sure the style is read after the program has handled the keys, not before.
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return cursor_shown_at(s, 10, 21); }));
    EXPECT_EQ(t->cursor().form, CursorForm::Underline);
    EXPECT_TRUE(t->cursor().blinking);
    expect_no_blinking_turned_off(*t);
}

TEST_F(SuiteLook, InsertModeIsABlinkingBlock) {
    auto t = start("QUIRNO.EXE", {}, kUsersSteadyUnderline);
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return notes_command_waits(s); }))
        << t->dump();
    EXPECT_EQ(t->cursor().form, CursorForm::Underline);
    t->press(Key::Insert);
    // The key is handled some time after it is sent, so the change of shape is waited for; an
    // immediate check could still see the underline.
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
        return s.cursor().form == CursorForm::Block;
    })) << "no block for inserting";
    EXPECT_TRUE(t->cursor().blinking);
    EXPECT_TRUE(t->cursor().visible);
    t->press(Key::Insert);
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
        return s.cursor().form == CursorForm::Underline;
    })) << "the underline does not come back";
    EXPECT_TRUE(t->cursor().blinking);
    expect_no_blinking_turned_off(*t);
}

// One way for a program to end, from its first page on.
struct WayOut {
    // Also the test's name, and EveryWayOut compares it with "AFatalReport" to choose its folder,
    // so renaming that row means changing the comparison too.
    const char* name;
    const char* file;
    PtyTerminal::Predicate drawn;
    // A plain function pointer, so the lambdas in the table cannot capture anything. It brings the
    // program to its end but leaves waiting for the exit to the test.
    void (*leave)(PtyTerminal&);
    int status;
};

void press_escape(PtyTerminal& t) {
    t.send("\x1b");
}

// Each row starts from a drawn first page and names the exit status that must follow. With SIGTERM
// at 15 and SIGSEGV at 11, the two signal rows expect 143 and 139.
const WayOut kWaysOut[] = {
    {"TheEnd", "PRIMOLA.EXE", menu_drawn, press_escape, 0},
    {"AFatalReport", "VELT.EXE", bmi_name_field_waits,
     [](PtyTerminal& t) {
         // No menu to go back to: "File not found" and the key prompt.
         t.send("\x1b");
         // A failed ASSERT returns from this lambda alone; the test that called it goes on to wait
         // for the exit and reports that as well.
         ASSERT_TRUE(t.wait_until(key_prompt_shown)) << t.dump();
         answer_key_prompt(t);
     },
     255},
    {"TheBreakKey", "CALORIE.EXE", calorie_name_field_waits,
     [](PtyTerminal& t) {
         // Ctrl+C typed at the terminal, as opposed to a signal sent to the process. This way out
         // shows the key prompt too, but ends with 0, not 255.
         t.send("\x03");
         ASSERT_TRUE(t.wait_until(key_prompt_shown)) << t.dump();
         answer_key_prompt(t);
     },
     0},
    {"ASignal", "QUIRNO.EXE", [](const PtyTerminal& t) { return notes_command_waits(t); },
     [](PtyTerminal& t) {
         // Keys are taken in order: once the digit shows, so has the terminal's answer.
         t.send("1");
         ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) { return notes_command_waits(s, 78); }))
             << t.dump();
         ::kill(t.pid(), SIGTERM);
     },
     128 + SIGTERM},
    {"ACrash", "VELT.EXE", bmi_name_field_waits,
     [](PtyTerminal& t) {
         t.send("M");
         // The letter moves the cursor from column 18 to 19. As in the row above, seeing it
         // handled means that the terminal's earlier answer has been read, so the crash comes when
         // the user's style is known.
         ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) { return cursor_shown_at(s, 10, 19); }))
             << t.dump();
         ::kill(t.pid(), SIGSEGV);
     },
     128 + SIGSEGV},
    {"AHandOverThenTheEnd", "PRIMOLA.EXE", menu_drawn,
     [](PtyTerminal& t) {
         // Enter takes the menu's current entry, VELT; the first ESC goes back to the menu and the
         // second ends it, so three programs run in turn within one terminal.
         t.send("\r");
         ASSERT_TRUE(t.wait_until(bmi_name_field_waits)) << t.dump();
         t.send("\x1b");
         ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
         t.send("\x1b");
     },
     0},
};

void PrintTo(const WayOut& way, std::ostream* out) {
    *out << way.name;
}

// Has its own folder instead of SuiteLook's because the contents depend on the parameter.
// googletest sets the parameter before it builds the fixture, so GetParam() can be used in the
// member's initialiser.
class EveryWayOut : public ::testing::TestWithParam<WayOut> {
  protected:
    std::unique_ptr<PtyTerminal> start(bool answers) const {
        const WayOut& way = GetParam();
        PtyOptions options;
        options.program = (folder.path() / way.file).string();
        options.cwd = folder.path().string();
        options.cursor_style = kUsersSteadyUnderline;
        options.answers_status_requests = answers;
        auto t = std::make_unique<PtyTerminal>(options);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value; after a
        // failure the test still gets its terminal.
        EXPECT_TRUE(t->wait_until(way.drawn)) << t->dump();
        return t;
    }

    // The menu is there only for the ways out that go back to it.
    SuiteFolder folder = std::string(GetParam().name) == "AFatalReport"
                             ? SuiteFolder{PRIMOLA_SUITE_DIR, {"VELT.EXE"}}
                             : SuiteFolder{PRIMOLA_SUITE_DIR,
                                           {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE",
                                            "QUIRNO", "TESTO01.prg"}};
};

TEST_P(EveryWayOut, GivesTheUsersCursorStyleBack) {
    auto t = start(true);
    GetParam().leave(*t);
    EXPECT_EQ(t->wait_exit(10s), GetParam().status);
    ASSERT_FALSE(t->cursor_styles_sent().empty());
    // The programs set a blinking style for their own cursor, so the user's steady one has to be
    // the last sent, even after a signal or a crash.
    EXPECT_EQ(t->cursor_styles_sent().back(), kUsersSteadyUnderline);
    EXPECT_EQ(t->cursor().form, CursorForm::Underline);
    EXPECT_FALSE(t->cursor().blinking);
    EXPECT_TRUE(t->cursor().visible);
    expect_no_blinking_turned_off(*t);
    const std::string& sent = t->raw_output();
    // The standard request for the current cursor style, to which the terminal replies on the
    // program's input.
    const std::size_t asked = sent.find("\x1bP$q q\x1b\\");
    ASSERT_NE(asked, std::string::npos) << "the terminal is not asked";
    // Starts one past the first match so as not to find it again. For the hand-over row this
    // covers all three programs: the first one asks, and the later ones must use what it learnt.
    EXPECT_EQ(sent.find("\x1bP$q q\x1b\\", asked + 1), std::string::npos) << "asked twice";
}

TEST_P(EveryWayOut, WithoutAnAnswerGivesTheTerminalsOwnDefault) {
    auto t = start(false);
    GetParam().leave(*t);
    EXPECT_EQ(t->wait_exit(10s), GetParam().status);
    ASSERT_FALSE(t->cursor_styles_sent().empty());
    // Style 0 resets the cursor to the terminal's default, the best that can be done when the
    // user's own style is unknown. The resulting shape is not checked, since it is up to the
    // terminal.
    EXPECT_EQ(t->cursor_styles_sent().back(), 0);
    expect_no_blinking_turned_off(*t);
}

INSTANTIATE_TEST_SUITE_P(Ways, EveryWayOut, ::testing::ValuesIn(kWaysOut),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(SuiteLook, WithoutAnAlternateScreenTheEndLeavesItClearedInTheTerminalsColours) {
    // The linux description has no alternate screen, so there is no earlier page to return to and
    // the program has to wipe its own.
    auto t = start("PRIMOLA.EXE", {{"TERM", "linux"}});
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    EXPECT_TRUE(t->cooked());
    for (int row = 1; row <= t->rows(); ++row) {
        for (int col = 1; col <= t->cols(); ++col) {
            const CellView cell = t->cell(row, col);
            // ASSERT stops at the first bad cell; otherwise a page left on the screen would report
            // a failure for nearly every cell.
            ASSERT_EQ(cell.glyph, U' ') << row << "," << col << "\n" << t->dump();
            // The colours must be reset before the clearing: a terminal that erases with the
            // current background would otherwise be left full of the menu's blue.
            ASSERT_EQ(cell.bg, kDefaultColor) << row << "," << col;
        }
    }
    EXPECT_EQ(t->cursor().row, 1);
    EXPECT_EQ(t->cursor().col, 1);
}

TEST_F(SuiteLook, TheTooSmallMessageBreaksAtBlanks) {
    auto t = start("PRIMOLA.EXE", {});
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    t->resize(20, 60);
    ASSERT_TRUE(t->wait_for_text(1, "troppo piccolo")) << t->dump();
    // This row is 59 glyphs long; "servono" with its blank would make it 67, past the 60 columns,
    // so it moves whole to the next row.
    EXPECT_EQ(t->row_text(1, true), "Il terminale è troppo piccolo: ha 60 colonne e 20 righe, ne");
    EXPECT_EQ(t->row_text(2, true), "servono almeno 80 e 25. Ingrandire la finestra per");
    EXPECT_EQ(t->row_text(3, true), "continuare, o premere Ctrl+C e poi ESC per uscire.");
    t->resize(25, 25);
    // Waits for the new width on row 2, where the text wrapped at 60 columns had "servono almeno",
    // so the old drawing cannot be taken for the new one.
    ASSERT_TRUE(t->wait_for_text(2, "ha 25 colonne")) << t->dump();
    for (int row = 1; row <= 6; ++row) {
        const std::string text = t->row_text(row, true);
        EXPECT_FALSE(text.starts_with(" ")) << row << ": " << text;
        // Counts glyphs and not bytes, because "è" takes two bytes in UTF-8 but one column.
        EXPECT_LE(glyph_count(text), 25) << row << ": " << text;
    }
    // 21 glyphs; "piccolo:" and its blank would bring the row to 30, over the 25 columns.
    EXPECT_EQ(t->row_text(1, true), "Il terminale è troppo");
}

}  // namespace
}  // namespace primola::e2e
