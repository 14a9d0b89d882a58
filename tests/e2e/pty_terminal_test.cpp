// SPDX-License-Identifier: GPL-3.0-or-later
// The harness itself, driven by small shell programs whose output is known.
#include "harness/pty_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

// Each test runs a short script in a PtyTerminal, waits until the screen or raw output shows that
// the script has reached a known point, and then checks cells, cursor, terminal mode or exit
// status. The waits come first because the output arrives at its own pace, and a closing sleep
// keeps a script alive while the test looks. The last two tests turn to programs that cannot
// start, lose their terminal or ignore termination signals.
PtyOptions shell(std::string script, std::string program = "sh") {
    PtyOptions options;
    options.program = std::move(program);
    options.args = {"-c", std::move(script)};
    return options;
}

TEST(PtyTerminalTest, ReadsGlyphsColorsAndAttributesBack) {
    PtyTerminal terminal(
        shell("printf '\\033[?1049h\\033[2J\\033[3;5H\\033[93;44m╔═\\033[0m\\033[1;5;38;5;200mX"
              "\\033[0;7mR\\033[0m\\033[?25l'; sleep 30"));
    ASSERT_TRUE(terminal.wait_for_text(3, "╔═X")) << terminal.dump();

    EXPECT_EQ(terminal.text_at(3, 5, 4), "╔═XR");
    EXPECT_EQ(terminal.row_text(3, true), "    ╔═XR");
    // Without the trimming flag all 80 columns come back, and the size is in bytes: 78 single-byte
    // cells plus 2 * 3 is 84.
    EXPECT_EQ(terminal.row_text(3).size(), 80u + 2 * 2);  // two glyphs of three bytes
    CellView corner = terminal.cell(3, 5);
    EXPECT_EQ(corner.glyph, U'╔');
    // SGR 93 is a bright colour, so it reads back as palette index 8 + 3 = 11; the background 44
    // is plain index 4.
    EXPECT_EQ(corner.fg, 11);
    EXPECT_EQ(corner.bg, 4);
    EXPECT_FALSE(corner.bold);
    CellView marked = terminal.cell(3, 7);
    EXPECT_EQ(marked.fg, 200);
    EXPECT_EQ(marked.bg, kDefaultColor);
    EXPECT_TRUE(marked.bold);
    EXPECT_TRUE(marked.blink);
    EXPECT_TRUE(terminal.cell(3, 8).reverse);
    EXPECT_EQ(terminal.cell(1, 1).fg, kDefaultColor);

    // Hiding the cursor is the last thing the script prints, so everything before it has been
    // taken in by then.
    ASSERT_TRUE(terminal.wait_until([](const PtyTerminal& t) { return !t.cursor().visible; }));
    EXPECT_EQ(terminal.cursor().row, 3);
    // Four glyphs from column 5 fill columns 5 to 8, which leaves the cursor on 9.
    EXPECT_EQ(terminal.cursor().col, 9);
    EXPECT_GE(terminal.screen_wipes(), 1);
    EXPECT_THROW(terminal.cell(26, 1), std::out_of_range);
}

// The pty hands output over in pieces of its own choosing, sometimes in the middle of a glyph.
TEST(PtyTerminalTest, AGlyphCutBetweenTwoReadsIsOneGlyph) {
    // Octal 342 is the first of the three UTF-8 bytes of ═, and read holds the other two back
    // until Enter. Echo is off because an echoed line end would land in the middle of the glyph.
    PtyTerminal terminal(
        shell("stty -echo; printf 'x\\342'; read -r go; printf '\\225\\220.'; sleep 30"));
    ASSERT_TRUE(terminal.wait_until([](const PtyTerminal& t) { return t.raw_output() == "x\xe2"; }))
        << terminal.dump();
    terminal.send("\r");
    ASSERT_TRUE(terminal.wait_for_text(1, ".")) << terminal.dump();
    EXPECT_EQ(terminal.row_text(1, true), "x═.") << terminal.dump();
    EXPECT_EQ(terminal.cursor().col, 4);
}

TEST(PtyTerminalTest, KeysReachTheProgramAndItsLastOutputAndStatusComeBack) {
    PtyTerminal terminal(shell("IFS= read -r line; printf 'got:%s' \"$line\"; exit 3"));
    EXPECT_TRUE(terminal.cooked());
    terminal.send("abc\r");
    EXPECT_EQ(terminal.wait_exit(5s), 3);
    EXPECT_NE(terminal.screen_text().find("got:abc"), std::string::npos) << terminal.dump();
    EXPECT_GT(terminal.bytes_received(), 0u);
}

TEST(PtyTerminalTest, SeesRawModeAndAnswersCursorQueries) {
    // This needs bash for read's -s and -d options. The reply ESC [ 5 ; 7 R ends at the delimiter
    // R, and stripping through the bracket leaves 5;7.
    PtyTerminal terminal(
        shell("stty raw -echo; printf '\\033[5;7H\\033[6n'; IFS= read -rs -d R answer;"
              " printf '\\033[1;1Hpos=%s.' \"${answer#*[}\"; exec sleep 30",
              "bash"));
    ASSERT_TRUE(terminal.wait_for_text(1, "pos=5;7.")) << terminal.dump();
    EXPECT_FALSE(terminal.cooked());
}

TEST(PtyTerminalTest, ArrowKeysFollowTheCursorKeyMode) {
    PtyTerminal terminal(
        shell("stty raw -echo; IFS= read -rsn3 a; printf '\\033[?1h'; printf 'normal=%q.' \"$a\";"
              " IFS= read -rsn3 b; printf 'application=%q.' \"$b\"; sleep 30",
              "bash"));
    // A key pressed before raw mode is set would still be held for a whole line and echoed.
    ASSERT_TRUE(terminal.wait_until([](const PtyTerminal& t) { return !t.cooked(); }));
    terminal.press(Key::Up);
    // The script switches the cursor key mode before it prints this text, so seeing the text means
    // the next arrow is sent in application mode, as ESC O B.
    ASSERT_TRUE(terminal.wait_for_text(1, "normal=$'\\E[A'.")) << terminal.dump();
    terminal.press(Key::Down);
    ASSERT_TRUE(terminal.wait_for_text(1, "application=$'\\EOB'.")) << terminal.dump();
}

TEST(PtyTerminalTest, ResizeReachesTheProgramAndTheScreen) {
    PtyTerminal terminal(shell("stty size; read x; stty size; sleep 30"));
    ASSERT_TRUE(terminal.wait_for_text(1, "25 80")) << terminal.dump();
    terminal.resize(30, 100);
    terminal.send("\r");
    // The first size is on row 1 and the echoed Enter moves on from row 2, so the second size
    // lands on row 3.
    ASSERT_TRUE(terminal.wait_for_text(3, "30 100")) << terminal.dump();
    EXPECT_EQ(terminal.rows(), 30);
    EXPECT_EQ(terminal.row_text(30).size(), 100u);
}

TEST(PtyTerminalTest, EndsOfProgramsThatCannotRunOrLoseTheirTerminal) {
    PtyOptions nowhere;
    nowhere.program = "/nonexistent/PROGRAM.EXE";
    PtyTerminal missing(nowhere);
    EXPECT_EQ(missing.wait_exit(5s), 127);

    PtyTerminal hung_up(shell("printf up; sleep 30"));
    ASSERT_TRUE(hung_up.wait_for_text(1, "up"));
    EXPECT_FALSE(hung_up.wait_for_text(1, "never", 50ms));
    hung_up.close_master();
    // Closing the master side hangs up the terminal, and death by signal is reported the shell's
    // way: 128 + 1 = 129.
    EXPECT_EQ(hung_up.wait_exit(5s), 128 + SIGHUP);
}

TEST(PtyTerminalTest, LeavesNoProcessBehindAProgramThatIgnoresTermination) {
    pid_t pid;
    {
        // With TERM and HUP ignored, and a loop that carries on when read fails, neither a hang-up
        // nor SIGTERM ends this shell.
        PtyTerminal stubborn(shell("trap '' TERM HUP; printf up; while :; do read x; done"));
        ASSERT_TRUE(stubborn.wait_for_text(1, "up"));
        pid = stubborn.pid();
    }
    // ECHILD means that the destructor has already reaped the child, so not even a zombie is left.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_NE(::kill(pid, 0), 0) << "the program is still there";
}

}  // namespace
}  // namespace primola::e2e
