// SPDX-License-Identifier: GPL-3.0-or-later
// The real PRIMOLA.EXE in a pseudo-terminal: what the studio sees is what is checked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/cp437.h"
#include "harness/pty_terminal.h"
#include "harness/temp_dir.h"
#include "tests/support/script_program.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

using primola::harness::TempDir;

// The bar is built in a loop because each "═" is several bytes in UTF-8, so the repeating
// constructor of std::string, which takes a single char, cannot make it. One blank, the corner, 76
// bars, the other corner and one blank give the 80 columns that page_drawn compares.
const std::string kFrameTop = " ╔" + [] {
    std::string bar;
    for (int i = 0; i < 76; ++i)
        bar += "═";
    return bar;
}() + "╗ ";

// Gives each test a directory of its own that starts with nothing but the menu in it. A test
// decides what Enter finds there by adding a program or leaving it out.
class MenuInTerminal : public ::testing::Test {
  protected:
    // Only a link is made, so a test can remove PRIMOLA.EXE from its directory without touching
    // the suite's own file.
    MenuInTerminal() {
        std::filesystem::create_symlink(std::filesystem::path(PRIMOLA_SUITE_DIR) / "PRIMOLA.EXE",
                                        dir.path() / "PRIMOLA.EXE");
    }

    // Returns without waiting for any output. Callers wait for the first page before they send
    // keys or read cells, otherwise they would look at a screen that is still empty.
    std::unique_ptr<PtyTerminal> start(std::vector<std::pair<std::string, std::string>> env = {},
                                       int rows = 25, int cols = 80) {
        PtyOptions options;
        options.program = (dir.path() / "PRIMOLA.EXE").string();
        options.cwd = dir.path().string();
        options.env = std::move(env);
        options.rows = rows;
        options.cols = cols;
        auto terminal = std::make_unique<PtyTerminal>(options);
        return terminal;
    }

    // Looks at the top border, the arrow on entry 2 and the bottom right corner, so a page that is
    // still being painted does not pass. Because the arrow must be on entry 2, this holds only for
    // the menu's starting state and turns false once an arrow key moves the highlight.
    static bool page_drawn(const PtyTerminal& t) {
        return t.text_at(1, 1, 80) == kFrameTop && t.text_at(15, 25, 11) == "-> IL B M I" &&
               t.text_at(24, 79, 1) == "╝";
    }

    // Entries 1, 2 and 3 sit on rows 13, 15 and 17. The result is 0 when no row carries the arrow,
    // which can be the case for a moment during a redraw.
    static int highlighted(const PtyTerminal& t) {
        for (int entry = 1; entry <= 3; ++entry) {
            if (t.text_at(11 + 2 * entry, 25, 2) == "->") return entry;
        }
        return 0;
    }

    // The arrow is at the left end of the bar and column 54 lies far to its right. Asking for both
    // keeps a row that has its arrow but not yet its black background from counting as
    // highlighted.
    static bool highlight_is(const PtyTerminal& t, int entry) {
        return highlighted(t) == entry && t.cell(11 + 2 * entry, 54).bg == kPaletteBlack;
    }

    void install_script(const std::string& file, const std::string& body) {
        test_support::write_script_program(dir.path() / file, body);
    }

    // The terminals are locals of the test bodies, so they are destroyed before this directory is.
    TempDir dir;
};

TEST_F(MenuInTerminal, ShowsThePageInItsGlyphsAndColors) {
    auto t = start();
    ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
    // With true, row_text leaves out trailing blanks: the expected row ends at column 79, and an
    // empty row compares equal to "".
    EXPECT_EQ(t->row_text(2, true),
              " ║               ARMENTIS * Studio Consulenza Nutrizionale                    ║");
    EXPECT_EQ(t->text_at(11, 1, 3), " ╠═");
    EXPECT_EQ(t->row_text(23, true),
              " ║    Scelta con FRECCE e <──┘                         ESC = USCITA           ║");
    // Column 1 is the blank margin, so the frame's first glyph is in column 2.
    const CellView frame = t->cell(1, 2);
    EXPECT_EQ(frame.fg, kPaletteYellow);
    EXPECT_EQ(frame.bg, kPaletteBlue);
    EXPECT_EQ(t->cell(23, 10).fg, kPaletteLightCyan);
    const CellView plain = t->cell(13, 30);
    EXPECT_EQ(plain.fg, kPaletteBlack);
    EXPECT_EQ(plain.bg, kPaletteCyan);
    const CellView chosen = t->cell(15, 25);
    EXPECT_EQ(chosen.fg, kPaletteYellow);
    EXPECT_EQ(chosen.bg, kPaletteBlack);
    EXPECT_EQ(t->cell(12, 1).bg, kPaletteBlue);  // the clear paints the whole screen blue
    EXPECT_FALSE(t->cursor().visible);
    // The menu's cursor shape, scan lines 4 to 7, as the terminal's block cursor.
    EXPECT_TRUE(t->wait_until(
        [](const PtyTerminal& s) { return s.raw_output().find("\x1b[1 q") != std::string::npos; }));
}

TEST_F(MenuInTerminal, ArrowsMoveTheHighlightAndEscEndsWithTheTerminalCooked) {
    auto t = start();
    ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
    t->send("\x1b[B");
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return highlight_is(s, 3); }))
        << t->dump();
    // Down on the last entry wraps round to the first, and the Up that follows wraps back from 1
    // to 3.
    t->send("\x1b[B");
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return highlight_is(s, 1); }))
        << t->dump();
    t->send("\x1bOA");  // the application-mode form of Up
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return highlight_is(s, 3); }))
        << t->dump();
    // A lone escape byte is also how the arrow sequences begin, so the program has to decide that
    // nothing more is coming before it can take this as the ESC key.
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    EXPECT_TRUE(t->cooked());
    EXPECT_TRUE(t->cursor().visible);
    EXPECT_EQ(t->row_text(1, true), "") << "the user's own screen is back";
    // libvterm's own cursor, a blinking block, as it answered the question at the start.
    ASSERT_FALSE(t->cursor_styles_sent().empty());
    EXPECT_EQ(t->cursor_styles_sent().back(), 1) << "the cursor style is given back";
    EXPECT_EQ(t->cursor().form, CursorForm::Block);
    EXPECT_TRUE(t->cursor().blinking);
}

TEST_F(MenuInTerminal, IgnoresOtherKeysAndStrayBytesWithoutDelayingTheNext) {
    auto t = start();
    ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
    // Letters, Ctrl+C, Ctrl+S, Ctrl+P, F1, an unknown sequence, invalid UTF-8, then Down.
    t->send("HhPp\x03\x13\x10\x1bOP\x1b[99;99z\xff\xc3");
    // The last byte sent before this, \xc3, opens a two-byte UTF-8 character that never completes.
    // The escape that starts Down must not be taken as its second byte, or the key would be lost.
    t->send("\x1b[B");
    // One Down from entry 2 gives 3. Had one of the earlier bytes moved the highlight as well, it
    // would end up elsewhere.
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return highlight_is(s, 3); }, 2s))
        << t->dump();
    // With the highlight on entry 3 page_drawn is false, so the second half decides: the arrow of
    // entry 2 must have been blanked.
    EXPECT_TRUE(page_drawn(*t) || t->text_at(15, 25, 2) == "  ");
    // An empty result means the menu is still running, so the Ctrl+C byte did not end it.
    EXPECT_FALSE(t->wait_exit(100ms).has_value());
}

TEST_F(MenuInTerminal, AMissingProgramBringsBackEntry2) {
    auto t = start();
    ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
    t->send("\x1b[B");
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return highlight_is(s, 3); }))
        << t->dump();
    t->send("\r");  // CALORIE.EXE is not there
    // Entry 3 was the one chosen, so a menu that merely stayed where it was would not pass.
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return highlight_is(s, 2); }))
        << t->dump();
    EXPECT_FALSE(t->wait_exit(100ms).has_value());
}

// A program that is not one of the suite's finds the terminal in the user's line mode with its
// signal keys, nothing of the suite's hand-over in its environment, and no arguments.
TEST_F(MenuInTerminal, EnterHandsOverToAnotherProgramAsTheUserWouldStartIt) {
    // The escaped blank after -echo matters: stty also prints settings such as -echonl, which
    // would match without it. MODO-SUITE therefore appears only when both line mode and echo are
    // off. The last echo prints the script's path and its argument count, which is why the test
    // looks for "VELT.EXE 0".
    install_script(
        "VELT.EXE",
        "modes=$(stty -a)\n"
        "case \"$modes\" in *-icanon*-echo\\ *) echo MODO-SUITE ;; *) echo MODO-NORMALE ;; esac\n"
        "case \"$modes\" in *-isig*) echo SENZA-SEGNALI ;; esac\n"
        "test -n \"$PRIMOLA_HAND_OVER\" && echo CONSEGNA\n"
        "echo VELT-AVVIATO \"$0\" \"$#\"\n"
        "stty sane\n");
    auto t = start();
    ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
    t->send("\r");
    EXPECT_EQ(t->wait_exit(5s), 0);
    const std::string screen = t->screen_text();
    for (const char* said : {"MODO-NORMALE", "VELT.EXE 0"})
        EXPECT_NE(screen.find(said), std::string::npos) << said << "\n" << t->dump();
    for (const char* unsaid : {"MODO-SUITE", "SENZA-SEGNALI", "CONSEGNA"})
        EXPECT_EQ(screen.find(unsaid), std::string::npos) << unsaid << "\n" << t->dump();
}

TEST_F(MenuInTerminal, AProgramThatFailsToLoadEndsWithTheRunTimeError) {
    // An executable header the check accepts, with nothing behind it that could run.
    const auto path = dir.path() / "VELT.EXE";
    // 64 bytes is the size of a 64-bit ELF header. All fields not set below stay zero, among them
    // the machine type and the number of program headers.
    std::string header(64, '\0');
    // The literal is split after \x7f because E is a hexadecimal digit and would be read as part
    // of the escape. The bytes after ELF say 64-bit, little-endian, version 1.
    header.replace(0, 7,
                   "\x7f"
                   "ELF\x02\x01\x01");
    // Offset 16 is the low byte of the ELF file type, and 2 marks an executable.
    header[16] = 2;
    std::ofstream(path, std::ios::binary) << header;
    ::chmod(path.c_str(), 0755);
    auto t = start();
    ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
    t->send("\r");
    EXPECT_EQ(t->wait_exit(5s), 255);
    const std::string screen = t->screen_text();
    EXPECT_NE(screen.find("run-time error R6006"), std::string::npos) << t->dump();
    EXPECT_NE(screen.find("- bad format on exec"), std::string::npos) << t->dump();
    EXPECT_TRUE(t->cooked());
}

TEST_F(MenuInTerminal, ASignalOrACrashLeavesTheTerminalAsItWas) {
    // Each signal ends the process, so every round starts a new one. SIGINT sent this way must end
    // the menu, although the Ctrl+C byte typed at the keyboard is ignored.
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGSEGV}) {
        auto t = start();
        ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
        ::kill(t->pid(), signal_number);
        // For example SIGTERM, 15, must be seen as 143.
        EXPECT_EQ(t->wait_exit(5s), 128 + signal_number);
        EXPECT_TRUE(t->cooked()) << "signal " << signal_number;
        EXPECT_TRUE(t->cursor().visible) << "signal " << signal_number;
        EXPECT_EQ(t->row_text(1, true), "")
            << "still on the suite's screen after " << signal_number;
    }
}

TEST_F(MenuInTerminal, EndsAtOnceWhenTheTerminalGoesAway) {
    auto t = start();
    ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
    t->close_master();
    // Any exit status will do here; what counts is that the process does not live on without its
    // terminal.
    EXPECT_TRUE(t->wait_exit(2s).has_value());
}

TEST_F(MenuInTerminal, ATooSmallTerminalShowsAMessageUntilItIsLargeEnough) {
    auto t = start({}, 20, 70);
    ASSERT_TRUE(t->wait_for_text(1, "troppo piccolo")) << t->dump();
    t->resize(25, 80);
    ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
    // One row short of the page is already too small. The larger size after it must still draw the
    // page from row 1, column 1, since page_drawn reads fixed cells.
    t->resize(24, 80);
    ASSERT_TRUE(t->wait_for_text(1, "troppo piccolo")) << t->dump();
    t->resize(30, 100);
    ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
}

struct TerminalType {
    std::string term;
    // True where the terminal is expected to get a bright colour as its dark counterpart, 8 lower
    // in the palette, together with bold.
    bool bold_for_bright;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TerminalType.
void PrintTo(const TerminalType& type, std::ostream* out) {
    *out << "TERM=" << type.term << (type.bold_for_bright ? ", bright colours through bold" : "");
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from MenuInTerminal.
class MenuOnTerminalTypes : public MenuInTerminal,
                            public ::testing::WithParamInterface<TerminalType> {};

TEST_P(MenuOnTerminalTypes, ShowTheGlyphsAndTheColors) {
    auto t = start({{"TERM", GetParam().term}});
    ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
    const CellView frame = t->cell(1, 2);
    if (GetParam().bold_for_bright) {
        EXPECT_EQ(frame.fg, kPaletteYellow - 8);
        EXPECT_TRUE(frame.bold);
    } else {
        EXPECT_EQ(frame.fg, kPaletteYellow);
    }
    EXPECT_EQ(frame.bg, kPaletteBlue);
    EXPECT_EQ(t->cell(13, 30).bg, kPaletteCyan);
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
    EXPECT_TRUE(t->cooked());
}

INSTANTIATE_TEST_SUITE_P(Types, MenuOnTerminalTypes,
                         ::testing::Values(TerminalType{"xterm-256color", false},
                                           TerminalType{"xterm", true}, TerminalType{"linux", true},
                                           TerminalType{"tmux-256color", false},
                                           TerminalType{"screen", true}),
                         [](const auto& type) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "xterm-256color" becomes "xterm_256color". Names must
                             // also stay distinct after the replacement.
                             std::string name = type.param.term;
                             for (char& ch : name)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

class HandOverInTerminal : public MenuInTerminal {
  protected:
    HandOverInTerminal() {
        std::filesystem::create_symlink(STAND_IN_PROGRAM, dir.path() / "VELT.EXE");
    }

    static bool stand_in_drawn(const PtyTerminal& t) {
        return t.text_at(3, 10, 18) == "PROGRAMMA DI PROVA" && t.cursor().visible;
    }

    // The menu, Enter on entry 2, the stand-in's page.
    std::unique_ptr<PtyTerminal> start_stand_in() {
        // The checks here are EXPECT because ASSERT returns without a value and cannot be used in
        // a function that returns the terminal. After a failure the calling test therefore carries
        // on.
        auto t = start();
        EXPECT_TRUE(t->wait_until(page_drawn)) << t->dump();
        t->send("\r");
        EXPECT_TRUE(t->wait_until(stand_in_drawn)) << t->dump();
        return t;
    }
};

TEST_F(HandOverInTerminal, TheMenuAndAProgramHandOverBothWays) {
    auto t = start_stand_in();
    EXPECT_EQ(t->cell(3, 10).bg, kPaletteBlue);
    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
    t->send("\r");
    ASSERT_TRUE(t->wait_until(stand_in_drawn)) << t->dump();
    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(page_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
}

TEST_F(HandOverInTerminal, AnUnhandledFailureIsReportedAndStaysReadableAfterTheEnd) {
    auto t = start_stand_in();
    t->send("f");
    ASSERT_TRUE(t->wait_for_text(8, "Press any key to return to system")) << t->dump();
    EXPECT_EQ(t->row_text(6, true), "Device unavailable in module VELT     at address 0003:0010");
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 255);
    EXPECT_TRUE(t->cooked());
    // The added newlines let the match begin on the first line or end on the last. The text must
    // fill whole lines, with the blank line between them kept.
    EXPECT_NE(("\n" + t->screen_text() + "\n")
                  .find("\nDevice unavailable in module VELT     at address 0003:0010\n\n"
                        "Press any key to return to system\n"),
              std::string::npos)
        << t->dump();
}

TEST_F(HandOverInTerminal, ACrashThatRunsOutOfStackStillLeavesTheTerminalAsItWas) {
    auto t = start_stand_in();
    t->send("r");
    // A signal handler cannot run on a stack that is used up, so giving the terminal back must not
    // depend on the ordinary stack.
    EXPECT_EQ(t->wait_exit(10s), 128 + SIGSEGV);
    EXPECT_TRUE(t->cooked());
    EXPECT_TRUE(t->cursor().visible);
    EXPECT_EQ(t->row_text(3, true), "") << "still on the suite's screen";
}

// The report of an internal error is written once the terminal is given back: on the main
// screen, where it stays readable, not on the suite's screen that the way out leaves.
TEST_F(HandOverInTerminal, AnInternalErrorIsReportedOnTheMainScreen) {
    auto t = start_stand_in();
    t->send("x");
    EXPECT_EQ(t->wait_exit(10s), 128 + SIGABRT);
    EXPECT_TRUE(t->cooked());
    const std::string& sent = t->raw_output();
    const std::size_t report = sent.find("errore interno: prova di errore");
    ASSERT_NE(report, std::string::npos) << t->dump();
    // Searches backwards from the report for the nearest switch away from the alternate screen.
    // The check after it makes sure that the alternate screen is not entered again later.
    const std::size_t left = sent.rfind("\x1b[?1049l", report);
    ASSERT_NE(left, std::string::npos) << "written before the suite's screen was left";
    EXPECT_EQ(sent.find("\x1b[?1049h", left), std::string::npos);
    EXPECT_NE(t->screen_text().find("errore interno: prova di errore"), std::string::npos)
        << t->dump();
}

TEST_F(HandOverInTerminal, CtrlCStopsTheProgramWithBreakAndStatus0) {
    auto t = start_stand_in();
    // 97 is the code of "a". Seeing it first proves that the program is reading keys when Ctrl+C
    // arrives.
    t->send("a");
    ASSERT_TRUE(t->wait_for_text(7, "TASTO 97")) << t->dump();
    t->send("\x03");
    ASSERT_TRUE(t->wait_for_text(6, "Press any key to return to system")) << t->dump();
    EXPECT_EQ(t->text_at(5, 10, 7), "*Break*");
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 0);
    EXPECT_TRUE(t->cooked());
}

TEST_F(HandOverInTerminal, CtrlSPausesUntilTheNextKeyWhichItSwallows) {
    auto t = start_stand_in();
    // Ctrl+S must reach the program as a plain byte. If the terminal line's own flow control took
    // it, output would stop and nothing more would appear. Here "b" ends the pause and "c", code
    // 99, is reported.
    t->send("\x13");
    t->send("b");
    t->send("c");
    ASSERT_TRUE(t->wait_for_text(7, "TASTO 99")) << t->dump();
}

TEST_F(HandOverInTerminal, EveryCodeShowsItsGlyphAndNoneReachesTheTerminalRaw) {
    auto t = start_stand_in();
    t->send("g");
    // The codes stand 32 to a row from row 10, so this cell is code 254: row 10 + 7, column 1 +
    // 30. It is the last one with a visible glyph, as 255 is a blank.
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
        return s.cell(17, 31).glyph == U'\u25A0';
    })) << t->dump();
    for (int code = 0; code < 256; ++code) {
        // These codes act on the screen instead of drawing a glyph, so their cells must stay
        // blank.
        const bool acts = code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
        const char32_t expected = acts ? U' ' : cp437_glyph(static_cast<std::uint8_t>(code));
        EXPECT_EQ(t->cell(10 + code / 32, 1 + code % 32).glyph, expected) << "code " << code;
    }
    EXPECT_EQ(t->cell(10, 23).glyph, U'\u25AC');  // the field placeholder, code 22
    EXPECT_EQ(t->cell(10, 28).glyph, U'\u2190');  // code 27 as an arrow, never an escape
    ASSERT_TRUE(t->wait_for_text(18, "LAMPEGGIA")) << t->dump();
    EXPECT_TRUE(t->cell(18, 1).blink);
    EXPECT_EQ(t->cell(18, 1).fg, kPaletteYellow);
    // The row above must not have picked up the blink attribute.
    EXPECT_FALSE(t->cell(17, 1).blink);
}

TEST_F(HandOverInTerminal, AccentedLettersArriveAsTheirCodes) {
    auto t = start_stand_in();
    // The letter is sent as two UTF-8 bytes and must come out as one key with its code page 437
    // value, 138.
    t->send("è");
    ASSERT_TRUE(t->wait_for_text(7, "TASTO 138")) << t->dump();
    t->send("°");
    ASSERT_TRUE(t->wait_for_text(7, "TASTO 248")) << t->dump();
}

TEST_F(HandOverInTerminal, AMissingMenuEndsTheProgramWithFileNotFound) {
    auto t = start_stand_in();
    std::filesystem::remove(dir.path() / "PRIMOLA.EXE");
    t->send("\x1b");
    ASSERT_TRUE(t->wait_for_text(4, "Press any key to return to system")) << t->dump();
    EXPECT_EQ(t->row_text(2, true), "File not found in module VELT     at address 0002:0010");
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 255);
}

TEST_F(MenuInTerminal, ATerminalThatCannotDrawAPageIsRefusedWithAMessage) {
    // The first type has a description but no cursor movement, the second is a name without a
    // description. Both must be refused in the same way.
    for (const char* term : {"dumb", "no-such-terminal"}) {
        auto t = start({{"TERM", term}});
        EXPECT_EQ(t->wait_exit(5s), 255) << term;
        EXPECT_NE(t->screen_text().find("TERM=xterm-256color"), std::string::npos) << t->dump();
        EXPECT_TRUE(t->cooked());
    }
}

TEST_F(MenuInTerminal, WithoutATerminalItSaysSoAndEndsWith255) {
    // Runs through the shell instead of PtyTerminal, because all three standard streams must be
    // something other than a terminal. The error stream goes to a file in the test's directory so
    // it can be read afterwards.
    const std::string command =
        "cd '" + dir.path().string() + "' && ./PRIMOLA.EXE </dev/null >/dev/null 2>messaggio.txt";
    const int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only when WIFEXITED is true, hence the ASSERT.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    std::ifstream message(dir.path() / "messaggio.txt");
    // The extra parentheses round the first argument keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(message)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("terminale"), std::string::npos);
}

}  // namespace
}  // namespace primola::e2e
