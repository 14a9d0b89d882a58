// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/failure.h"
#include "tests/support/failure_code.h"

namespace primola {
namespace {

// Drives a text screen of 25 rows by 80 columns through its public calls and compares cells,
// cursor, attribute byte, bell count and echoed bytes with expected values. Most tests place the
// cursor with move_cursor, make a call or two and look at what changed; those that must see
// scrolling or overwriting start from lettered_screen. Rows and columns count from 1, and a cursor
// column of 81 means a pending advance: the row is full, but the cursor has not yet gone to the
// next one. Tables of cases feed the parameterized tests, each table type with its own PrintTo and
// name function. Each test builds its own Screen, so their order does not matter.
std::string blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// A screen with every row filled by its own letter, to see what moved.
Screen lettered_screen() {
    Screen screen;
    for (int row = 1; row <= Screen::kRows; ++row) {
        screen.move_cursor(row, 1, {}, {}, {});
        // Row 1 gets 'A', row 24 'X' and row 25 'Y'. Eighty characters fill the row exactly and
        // leave a pending advance, which the next move_cursor cancels, so filling row 24 scrolls
        // nothing.
        screen.write_text(std::string(80, static_cast<char>('A' + row - 1)), false);
    }
    return screen;
}

TEST(ScreenLineAdvance, OnRow24ScrollsRows1To24AndLeavesRow25) {
    Screen screen = lettered_screen();
    screen.set_color(14, 1);
    screen.move_cursor(24, 10, {}, {}, {});
    // An empty text with the flag set is a bare line advance: it shows no character but scrolls.
    screen.write_text("", true);
    EXPECT_EQ(screen.row_text(1), std::string(80, 'B'));
    EXPECT_EQ(screen.row_text(23), std::string(80, 'X'));
    EXPECT_EQ(screen.row_text(24), blanks(80));
    // The row that scrolls in takes the current colours, not those of the old row: background 1 *
    // 16 + foreground 14 = 0x1E.
    EXPECT_EQ(screen.cell(24, 1).attribute, 0x1E);
    EXPECT_EQ(screen.row_text(25), std::string(80, 'Y'));
    EXPECT_EQ(screen.cursor_row(), 24);
    EXPECT_EQ(screen.cursor_column(), 1);
}

// Row 25 lies outside the scrolled area, so an advance from it cannot go further down: rows 1 to
// 24 scroll and the cursor comes back to row 24.
TEST(ScreenLineAdvance, FromRow25ScrollsTheTextAreaAndLandsOnRow24) {
    Screen screen = lettered_screen();
    screen.move_cursor(25, 5, {}, {}, {});
    screen.line_advance();
    EXPECT_EQ(screen.row_text(24), blanks(80));
    EXPECT_EQ(screen.row_text(25), std::string(80, 'Y'));
    EXPECT_EQ(screen.cursor_row(), 24);
}

TEST(ScreenPendingAdvance, Column80OfRow24WaitsForTheNextCharacter) {
    Screen screen = lettered_screen();
    screen.move_cursor(24, 80, {}, {}, {});
    screen.write_char('*');
    EXPECT_TRUE(screen.in_pending_advance());
    EXPECT_EQ(screen.row_text(1), std::string(80, 'A'));  // nothing scrolled
    // The waiting advance is carried out before '+' is placed. It scrolls the row ending in '*' up
    // to row 23, and '+' then lands in column 1 of the empty row 24.
    screen.write_char('+');
    EXPECT_EQ(screen.row_text(1), std::string(80, 'B'));
    EXPECT_EQ(screen.row_text(23), std::string(79, 'X') + "*");
    EXPECT_EQ(screen.row_text(24), "+" + blanks(79));
    EXPECT_EQ(screen.cursor_column(), 2);
}

TEST(ScreenPendingAdvance, AMoveCancelsIt) {
    Screen screen;
    screen.move_cursor(3, 80, {}, {}, {});
    screen.write_char('x');
    // Only the visibility is given here. Row and column stay as they were, yet the call still ends
    // the pending advance, so the column reads 80 and not 81.
    screen.move_cursor({}, {}, 1, {}, {});
    EXPECT_EQ(screen.cursor_column(), 80);
    EXPECT_EQ(screen.cursor_row(), 3);
}

struct RoomCase {
    int start_column;
    int length;
    int row_after;
    int column_after;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of its type.
void PrintTo(const RoomCase& c, std::ostream* out) {
    *out << c.length << (c.length == 1 ? " character" : " characters") << " from row 5 column "
         << c.start_column << " -> row " << c.row_after << " column " << c.column_after;
}

// GoogleTest takes only letters, digits and underscores in these names and wants each one unique
// within the suite, so two cases may not share both column and length.
std::string room_case_name(const ::testing::TestParamInfo<RoomCase>& info) {
    return "Column" + std::to_string(info.param.start_column) + "Length" +
           std::to_string(info.param.length);
}

class ScreenWriteTextRoom : public ::testing::TestWithParam<RoomCase> {};

// A text fits when start column + length - 1 is at most 80. From 61, 20 characters end at 80 and
// stay; from 70 they would end at 89, so the whole text goes to row 6 and leaves the cursor in
// column 21. From column 1 a move would gain nothing: 100 characters put 80 on row 5 and 20 on row
// 6.
TEST_P(ScreenWriteTextRoom, MovesToTheNextRowOnlyWhenTheTextDoesNotFit) {
    const RoomCase c = GetParam();
    Screen screen;
    screen.move_cursor(5, c.start_column, {}, {}, {});
    screen.write_text(std::string(static_cast<std::size_t>(c.length), 'x'), false);
    EXPECT_EQ(screen.cursor_row(), c.row_after);
    EXPECT_EQ(screen.cursor_column(), c.column_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenWriteTextRoom,
    ::testing::Values(RoomCase{70, 20, 6, 21},  // no room: starts on row 6
                      RoomCase{61, 20, 5, 81},  // fits exactly: pending advance
                      RoomCase{1, 100, 6, 21},  // from column 1: wraps in place
                      RoomCase{80, 1, 5, 81}, RoomCase{80, 2, 6, 3}),
    room_case_name);

TEST(ScreenWriteText, InThePendingAdvanceAnyTextStartsOnTheNextRow) {
    Screen screen;
    screen.move_cursor(2, 80, {}, {}, {});
    screen.write_char('a');
    screen.write_text("b", false);
    EXPECT_EQ(screen.cell(3, 1).code, 'b');
}

// The target is start_column + n, less 80 when it passes the row's end, and then it lies on the
// next row. For column 50 and n = 40 the target is 90 - 80 = 10, so only columns 1 to 9 of row 6
// are blanked and the rest of row 5 keeps its letters.
struct BlanksCase {
    int start_column;
    int n;
    int blanks_written;
    int row_after;
    int column_after;
};

void PrintTo(const BlanksCase& c, std::ostream* out) {
    *out << c.n << " blanks from row 5 column " << c.start_column << " -> " << c.blanks_written
         << " written, row " << c.row_after << " column " << c.column_after;
}

std::string blanks_case_name(const ::testing::TestParamInfo<BlanksCase>& info) {
    // A minus sign is not allowed in a test name, so -3 becomes "Minus3".
    const int n = info.param.n;
    return "Column" + std::to_string(info.param.start_column) + "Blanks" +
           (n < 0 ? "Minus" + std::to_string(-n) : std::to_string(n));
}

class ScreenWriteBlanks : public ::testing::TestWithParam<BlanksCase> {};

TEST_P(ScreenWriteBlanks, WritesUpToTheTargetColumn) {
    const BlanksCase c = GetParam();
    Screen screen = lettered_screen();
    screen.move_cursor(5, c.start_column, {}, {}, {});
    screen.write_blanks(c.n);
    EXPECT_EQ(screen.cursor_row(), c.row_after);
    EXPECT_EQ(screen.cursor_column(), c.column_after);
    int written = 0;
    // The lettered rows hold no blanks of their own, so each one found was written by the call.
    // Row 6 is counted too, for targets that wrap.
    for (int row = 5; row <= 6; ++row) {
        for (int column = 1; column <= 80; ++column)
            written += screen.cell(row, column).code == ' ';
    }
    EXPECT_EQ(written, c.blanks_written);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenWriteBlanks,
                         ::testing::Values(BlanksCase{26, 40, 40, 5, 66},
                                           BlanksCase{75, 6, 0, 6, 1},  // target 81 wraps to 1
                                           BlanksCase{75, 5, 5, 5, 80},
                                           BlanksCase{10, -3, 0, 5, 10},  // negative counts as 0
                                           BlanksCase{50, 40, 9, 6, 10},  // target 90 -> column 10
                                           BlanksCase{3, 76, 76, 5, 79}),
                         blanks_case_name);

TEST(ScreenControlCodes, ActInsteadOfShowing) {
    Screen screen = lettered_screen();
    screen.set_color(0, 1);
    screen.move_cursor(5, 3, {}, {}, {});
    // The literal is split because 'b' is a hex digit and would otherwise be read as part of the
    // \x07 escape. The 'E' after \x08 below needs the same split.
    screen.write_text(
        "a\x07"
        "b\tc\x08",
        false);
    EXPECT_EQ(screen.take_bells(), 1);
    // From column 3, 'a' and 'b' take columns 3 and 4, the bell takes none, the tab blanks 5 to 8,
    // 'c' goes to 9 and code 8 is shown as a character in 10.
    EXPECT_EQ(screen.row_text(5).substr(0, 12), "EEab" + blanks(4) +
                                                    "c\x08"
                                                    "EE");
    EXPECT_EQ(screen.cursor_column(), 11);

    screen.move_cursor(7, 9, {}, {}, {});
    screen.write_char('\t');  // at least one blank, on to column 17
    EXPECT_EQ(screen.cursor_column(), 17);

    // Code 12 clears like clear_screen: rows 1 to 24 go blank in the current background, row 25
    // stays.
    screen.write_char(12);
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.row_text(24), blanks(80));
    EXPECT_EQ(screen.cell(24, 80).attribute, 0x10);
    EXPECT_EQ(screen.row_text(25), std::string(80, 'Y'));
}

struct MoveCase {
    int row;
    int column;
    std::uint8_t code;
    int row_after;
    int column_after;
};

// The default keeps names distinct for codes without a word of their own.
std::string cursor_code_name(std::uint8_t code) {
    switch (code) {
        case 11:
            return "Home";
        case 28:
            return "Right";
        case 29:
            return "Left";
        case 30:
            return "Up";
        case 31:
            return "Down";
        default:
            return "Code" + std::to_string(code);
    }
}

// The code is widened to int because a std::uint8_t would be printed as a character.
void PrintTo(const MoveCase& c, std::ostream* out) {
    *out << "code " << int{c.code} << " (" << cursor_code_name(c.code) << ") at row " << c.row
         << " column " << c.column << " -> row " << c.row_after << " column " << c.column_after;
}

std::string move_case_name(const ::testing::TestParamInfo<MoveCase>& info) {
    return cursor_code_name(info.param.code) + "FromRow" + std::to_string(info.param.row) +
           "Column" + std::to_string(info.param.column);
}

class ScreenCursorCodes : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ScreenCursorCodes, MoveWithinTheirLimits) {
    const MoveCase c = GetParam();
    Screen screen;
    screen.move_cursor(c.row, c.column, {}, {}, {});
    screen.write_char(c.code);
    EXPECT_EQ(screen.cursor_row(), c.row_after);
    EXPECT_EQ(screen.cursor_column(), c.column_after);
}

// Right from column 80 and left from column 1 go on to the neighbouring row, but no case crosses
// between rows 24 and 25 or leaves the screen; there the cursor stays put.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenCursorCodes,
                         ::testing::Values(MoveCase{5, 80, 28, 6, 1}, MoveCase{24, 80, 28, 24, 80},
                                           MoveCase{25, 80, 28, 25, 80}, MoveCase{5, 1, 29, 4, 80},
                                           MoveCase{1, 1, 29, 1, 1}, MoveCase{25, 1, 29, 25, 1},
                                           MoveCase{1, 7, 30, 1, 7}, MoveCase{25, 7, 30, 25, 7},
                                           MoveCase{2, 7, 30, 1, 7}, MoveCase{24, 7, 31, 24, 7},
                                           MoveCase{23, 7, 31, 24, 7}, MoveCase{9, 9, 11, 1, 1}),
                         move_case_name);

TEST(ScreenClear, PaintsRows1To24InTheCurrentBackground) {
    Screen screen = lettered_screen();
    // The cursor is made visible first, so that the last check shows clearing does not hide it.
    screen.move_cursor(10, 10, 1, {}, {});
    screen.set_color(0, 1);
    screen.clear_screen();
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(screen.row_text(row), blanks(80));
        EXPECT_EQ(screen.cell(row, 40).attribute, 0x10);
    }
    EXPECT_EQ(screen.row_text(25), std::string(80, 'Y'));
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_TRUE(screen.cursor_visible());
}

TEST(ScreenColors, AttributeByteFromForegroundAndBackground) {
    EXPECT_EQ(make_attribute(7, 0), 0x07);
    EXPECT_EQ(make_attribute(14, 1), 0x1E);
    EXPECT_EQ(make_attribute(0, 11), 0x30);  // background 11 shows as cyan
    // A foreground of 16 or more sets the top bit: 0x80 + 1 * 16 + 14 = 0x9E.
    EXPECT_EQ(make_attribute(16 + 14, 1), 0x9E);
    // Only backgrounds below 8 come back unchanged, since 11 is stored as 11 - 8 = 3.
    for (const auto& [foreground, background] : {std::pair{7, 0}, {30, 1}, {0, 3}, {15, 7}}) {
        EXPECT_EQ(foreground_of(make_attribute(foreground, background)), foreground);
        EXPECT_EQ(background_of(make_attribute(foreground, background)), background);
    }
    Screen screen;
    screen.set_color(15, std::nullopt);
    // An empty argument keeps that half of the attribute, so the foreground 15 survives and gives
    // 0x1F.
    screen.set_color(std::nullopt, 1);
    EXPECT_EQ(screen.attribute(), 0x1F);
}

TEST(ScreenIllegalCalls, RaiseFailure5AndChangeNothing) {
    Screen screen;
    screen.move_cursor(4, 4, {}, {}, {});
    const auto expect_illegal = [](const std::function<void()>& call) {
        EXPECT_EQ(test_support::failure_code_of(call), test_support::kIllegalFunctionCall);
    };
    expect_illegal([&] { screen.set_color(32, {}); });
    expect_illegal([&] { screen.set_color({}, 16); });
    expect_illegal([&] { screen.set_color(-1, {}); });
    expect_illegal([&] { screen.move_cursor(26, 1, {}, {}, {}); });
    expect_illegal([&] { screen.move_cursor(0, 1, {}, {}, {}); });
    expect_illegal([&] { screen.move_cursor(1, 81, {}, {}, {}); });
    // From here on row and column are good and a later argument is not. The cursor must still be
    // at 4, 4 afterwards, so all arguments have to be checked before any takes effect.
    expect_illegal([&] { screen.move_cursor(1, 1, 2, {}, {}); });
    expect_illegal([&] { screen.move_cursor(1, 1, {}, 32, {}); });
    // A last scan line without a first one is refused.
    expect_illegal([&] { screen.move_cursor(1, 1, {}, {}, 7); });
    EXPECT_EQ(screen.cursor_row(), 4);
    EXPECT_EQ(screen.cursor_column(), 4);
    EXPECT_EQ(screen.attribute(), 0x07);
}

TEST(ScreenCursorShape, LastScanLineDefaultsToTheFirst) {
    Screen screen;
    screen.move_cursor({}, {}, {}, 4, 7);
    EXPECT_EQ(screen.cursor_shape(), (CursorShape{4, 7}));
    screen.move_cursor({}, {}, {}, 0, {});
    EXPECT_EQ(screen.cursor_shape(), (CursorShape{0, 0}));
}

TEST(ScreenEcho, CollectsEveryCodeWrittenWithALineFeedAfterCarriageReturn) {
    Screen screen;
    screen.write_text("ab", false);
    screen.set_echo(true);
    // A tab is collected as its own code, not as the blanks it writes. The "ab" from before
    // set_echo is absent, and taking the bytes empties the store.
    screen.write_text("c\t", true);
    EXPECT_EQ(screen.take_echo_bytes(), "c\t\r\n");
    EXPECT_EQ(screen.take_echo_bytes(), "");
}

}  // namespace
}  // namespace primola
