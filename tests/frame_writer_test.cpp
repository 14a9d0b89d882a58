// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/frame_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/xterm_traits.h"

namespace primola {
namespace {

using test_support::xterm_traits;

// A blank screen drawn whole: cleared, every row erased to its end in light grey on black, the
// cursor home.
std::string blank_screen() {
    // The colors are set once and hold for all rows. Row 1 needs no position because the clearing
    // before it leaves the cursor home; row 2 gives "\x1b[2H\x1b[K".
    std::string bytes = "\x1b[0;37;40m\x1b[K";
    for (int row = 2; row <= Screen::kRows; ++row)
        bytes += "\x1b[" + std::to_string(row) + "H\x1b[K";
    return bytes + "\x1b[H";
}

// The first frame of a blank screen: the cursor hidden before and its style set after.
std::string blank_first_frame() {
    return "\x1b(B\x1b[m\x1b[H\x1b[2J\x1b[?25l" + blank_screen() + "\x1b[3 q";
}

// The writer keeps state between frames: the cells, colors, cursor position and cursor style it
// last sent. The tests therefore expect only the difference to the blank screen, and SetUp has to
// draw that first.
class FrameWriterTest : public ::testing::Test {
  protected:
    // The blank screen drawn, so that what follows is a change.
    void SetUp() override { ASSERT_EQ(writer.frame(screen), blank_first_frame()); }

    Screen screen;
    FrameWriter writer{xterm_traits(), 25, 80};
};

TEST_F(FrameWriterTest, SendsNothingWhenNothingChanged) {
    EXPECT_EQ(writer.frame(screen), "");
}

TEST_F(FrameWriterTest, SendsAChangedCellWithItsPosition) {
    screen.set_color(15, 1);
    screen.move_cursor(10, 18, {}, {}, {});
    screen.write_text("M", false);
    // Color 15 becomes 97, the bright white foreground, and background 1 becomes 44, as blue is 1
    // in the screen's numbering but 4 in the terminal's. No position follows the M, since both
    // cursors already stand in column 19.
    EXPECT_EQ(writer.frame(screen), "\x1b[10;18H\x1b[97;44mM");
}

TEST_F(FrameWriterTest, StepsBackWithABackSpaceAndShowsTheCursorAfterTheDrawing) {
    screen.move_cursor(10, 18, 1, {}, {});
    screen.write_text("Ab", false);
    screen.move_cursor({}, 19, {}, {}, {});
    EXPECT_EQ(writer.frame(screen), "\x1b[10;18HAb\b\x1b[?25h");
}

TEST_F(FrameWriterTest, HidesTheCursorBeforeTheDrawing) {
    screen.move_cursor(3, 3, 1, {}, {});
    // This frame shows the cursor at (3, 3), so the next has something to hide and needs no
    // position before the x.
    writer.frame(screen);
    screen.move_cursor({}, {}, 0, {}, {});
    screen.write_text("x", false);
    EXPECT_EQ(writer.frame(screen), "\x1b[?25lx");
}

TEST_F(FrameWriterTest, ErasesARunOfBlanksInThePen) {
    screen.set_color(15, 1);
    screen.move_cursor(5, 10, {}, {}, {});
    screen.write_blanks(20);
    // Erasing with X does not move the terminal's cursor, so a position must follow: 10 + 20 =
    // column 30.
    EXPECT_EQ(writer.frame(screen), "\x1b[5;10H\x1b[97;44m\x1b[20X\x1b[5;30H");
}

TEST_F(FrameWriterTest, WritesAShortRunOfBlanksRatherThanErasingIt) {
    screen.set_color(15, 1);
    screen.move_cursor(5, 10, {}, {}, {});
    screen.write_blanks(3);
    // Three blanks are shorter than the four bytes of "\x1b[3X", and they move the cursor along as
    // well.
    EXPECT_EQ(writer.frame(screen), "\x1b[5;10H\x1b[97;44m   ");
}

TEST_F(FrameWriterTest, WritesAnUnchangedCellAgainRatherThanJumpingOverIt) {
    screen.move_cursor(3, 1, {}, {}, {});
    screen.write_text("AB", false);
    screen.move_cursor(3, 4, {}, {}, {});
    screen.write_text("C", false);
    // The blank in column 3 costs one byte, a jump to column 4 six.
    EXPECT_EQ(writer.frame(screen), "\x1b[3HAB C");
}

TEST_F(FrameWriterTest, GivesTheCursorTheShapeOfTheModel) {
    screen.move_cursor(1, 1, 1, {}, {});
    EXPECT_EQ(writer.frame(screen), "\x1b[?25h");
    screen.move_cursor({}, {}, {}, kFullBlockCursor.first, kFullBlockCursor.last);
    EXPECT_EQ(writer.frame(screen), "\x1b[1 q");
    screen.move_cursor({}, {}, {}, kHalfBlockCursor.first, kHalfBlockCursor.last);
    // The terminal's style codes have no half block, so it shares the full block's shape and
    // nothing is sent.
    EXPECT_EQ(writer.frame(screen), "");
    screen.move_cursor({}, {}, {}, kUnderlineCursor.first, kUnderlineCursor.last);
    EXPECT_EQ(writer.frame(screen), "\x1b[3 q");
}

TEST_F(FrameWriterTest, DrawsTheWholeScreenAgainAfterAResize) {
    // Even an unchanged size forces a full redraw. The cursor's hiding and style are not sent
    // again, unlike after forget.
    writer.resize(25, 80);
    EXPECT_EQ(writer.frame(screen), "\x1b(B\x1b[m\x1b[H\x1b[2J" + blank_screen());
}

// After someone else had the terminal, such as the user's shell while the program was stopped.
TEST_F(FrameWriterTest, AfterForgettingDrawsTheWholeScreenAndTheCursorAgain) {
    writer.forget();
    EXPECT_EQ(writer.frame(screen), blank_first_frame());
}

TEST_F(FrameWriterTest, WrapsTheMessageToTheWindowAndDrawsTheWholeScreenAfterIt) {
    writer.resize(10, 20);
    // "Il terminale è" takes 14 columns, and " troppo" would make it 21, one more than the window
    // has.
    EXPECT_EQ(writer.message("Il terminale è troppo piccolo"),
              "\x1b(B\x1b[m\x1b[H\x1b[2J\x1b[HIl terminale è\x1b[2Htroppo piccolo");
    writer.resize(25, 80);
    EXPECT_TRUE(writer.frame(screen).starts_with("\x1b(B\x1b[m\x1b[H\x1b[2J\x1b[0;37;40m"));
}

TEST(FrameWriter, LeavesTheBottomRightCellAloneWhereAGlyphThereScrolls) {
    TerminalTraits traits = xterm_traits();
    traits.last_cell_scrolls = true;
    FrameWriter writer(traits, 25, 80);
    Screen screen;
    screen.move_cursor(25, 79, {}, {}, {});
    screen.write_text("XY", false);
    const std::string bytes = writer.frame(screen);
    EXPECT_NE(bytes.find("\x1b[25;79HX"), std::string::npos);
    EXPECT_EQ(bytes.find('Y'), std::string::npos);
}

TEST(FrameWriter, InAWiderWindowErasesOnlyTheEightyColumns) {
    FrameWriter writer(xterm_traits(), 25, 100);
    const std::string bytes = writer.frame(Screen());
    // "\x1b[K" would erase up to column 100, beyond the screen, so the count of 80 is given
    // instead.
    EXPECT_EQ(bytes.find("\x1b[K"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[2H\x1b[80X"), std::string::npos);
}

TEST(FrameWriter, WithoutErasingInColorsWritesTheBlanks) {
    TerminalTraits traits = xterm_traits();
    // On such a terminal erased cells do not take the current background, so blanks have to be
    // written out as characters.
    traits.erase_keeps_colors = false;
    FrameWriter writer(traits, 25, 80);
    const std::string bytes = writer.frame(Screen());
    EXPECT_EQ(bytes.find("\x1b[K"), std::string::npos);
    EXPECT_NE(bytes.find("\x1b[2H" + std::string(80, ' ')), std::string::npos);
}

TEST(FrameWriter, WithoutColorsSendsAttributesOnly) {
    TerminalTraits traits = xterm_traits();
    traits.depth = ColorDepth::None;
    FrameWriter writer(traits, 25, 80);
    Screen screen;
    screen.set_color(14, 1);
    screen.write_text("A", false);
    const std::string bytes = writer.frame(screen);
    // Yellow on blue comes out as bold and reverse, codes 1 and 7, and the blanks after it go back
    // to plain with 0.
    EXPECT_NE(bytes.find("\x1b[0;1;7mA\x1b[0m"), std::string::npos);
    for (const char* color : {"37", "40", "93", "44"})
        EXPECT_EQ(bytes.find(color), std::string::npos) << color;
}

}  // namespace
}  // namespace primola
