// SPDX-License-Identifier: GPL-3.0-or-later
#include "menu/menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/key_codes.h"
#include "harness/temp_dir.h"
#include "tests/support/memory_backend.h"
#include "tests/support/page_colors.h"
#include "tests/support/page_rows.h"
#include "tests/support/readable_cases.h"
#include "tests/support/script_program.h"

namespace primola::menu {
namespace {

using primola::harness::cp437;
using primola::harness::TempDir;
using primola::test_support::bar_row;
using primola::test_support::framed_row;
using primola::test_support::kBlackOnCyan;
using primola::test_support::kLightCyanOnBlue;
using primola::test_support::kYellowOnBlack;
using primola::test_support::kYellowOnBlue;
using primola::test_support::MemoryBackend;
using primola::test_support::ProgramEnded;
using primola::test_support::ProgramReplaced;
using primola::test_support::RecordingHost;
using primola::test_support::ScriptExhausted;

// Drives the menu with scripted keys and checks what it draws, which entry it highlights and how
// it ends. Tests queue their keys in the in-memory backend first, because nothing can be typed
// once run_menu has control. The ways out of the menu arrive as exceptions, which the fixture
// turns into short strings to compare. Screens are then read from the backend's record of past
// waits, or from the console where the menu ended without waiting again. Entries count from 1 and
// the page opens on entry 2, so every expected position is worked out from there.
class MenuTest : public ::testing::Test {
  protected:
    // Runs the menu until the scripted keys run out; returns how it ended.
    std::string run() {
        // The outcomes tested here leave run_menu by an exception; "returned" stands for a plain
        // return, which no test expects.
        try {
            run_menu(program);
        } catch (const ScriptExhausted&) {
            return "waiting";
        } catch (const ProgramEnded& ended) {
            return "ended " + std::to_string(ended.status);
        } catch (const ProgramReplaced& replaced) {
            // The folder is a temporary one, so the file name alone is reported and can be
            // compared with a fixed string.
            return "started " + replaced.file.filename().string();
        }
        return "returned";
    }

    // Which entry the operator saw highlighted at the last wait.
    int highlighted() const {
        // Needs an earlier run() that reached at least one wait, since back() on an empty record
        // is undefined. A result of 0 means that no entry carries the arrow.
        const Screen& screen = backend.seen.back();
        int found = 0;
        for (std::size_t i = 0; i < kEntries.size(); ++i) {
            const int row = kEntries[i].row;
            // The highlighted entry starts with "-> " and the others with blanks, so the first
            // cell tells them apart. Its colour must agree with the arrow.
            if (screen.cell(row, kEntryColumn).code == '-') {
                EXPECT_EQ(found, 0) << "two entries highlighted";
                found = static_cast<int>(i) + 1;
                EXPECT_EQ(screen.cell(row, kEntryColumn).attribute, kYellowOnBlack);
            } else {
                EXPECT_EQ(screen.cell(row, kEntryColumn).attribute, kBlackOnCyan);
            }
        }
        return found;
    }

    // The host is given this same folder, so an entry whose file is not put here cannot be started
    // and the menu page comes back instead.
    void install_program(const std::string& file) {
        test_support::write_script_program(dir.path() / file);
    }

    // Members are built in this order and destroyed in reverse: host needs the folder's path,
    // console the backend, and program both console and host.
    TempDir dir;
    MemoryBackend backend;
    RecordingHost host{dir.path()};
    Console console{backend};
    Program program{"PRIMOLA", console, host};
};

TEST_F(MenuTest, DrawsTheFramedPageWithEntry2Highlighted) {
    EXPECT_EQ(run(), "waiting");
    const Screen& screen = backend.seen.back();
    EXPECT_EQ(screen.row_text(1), bar_row('\xC9', '\xBB'));
    EXPECT_EQ(screen.row_text(2), framed_row({{17, " ARMENTIS * Studio Consulenza Nutrizionale"}}));
    EXPECT_EQ(screen.row_text(3), framed_row({{19, " Dott. Aldo Brivonte  Medico Chirurgo "}}));
    EXPECT_EQ(screen.row_text(4),
              framed_row({{14, "Via Olmo 14 - Arvena (XY.) * Tel. 555101 - 555202"}}));
    EXPECT_EQ(screen.row_text(5), framed_row({}));
    EXPECT_EQ(screen.row_text(6), framed_row({{33, " ***** "}}));
    EXPECT_EQ(screen.row_text(8), framed_row({{31, " I L  B M I "}}));
    EXPECT_EQ(screen.row_text(10), framed_row({{4, std::string(kCreditLine)}}));
    EXPECT_EQ(screen.row_text(11), bar_row('\xCC', '\xB9'));
    EXPECT_EQ(screen.row_text(12), framed_row({}));
    EXPECT_EQ(screen.row_text(13), framed_row({{25, "   NOTE SUL B M I"}}));
    EXPECT_EQ(screen.row_text(15), framed_row({{25, "-> IL B M I"}}));
    EXPECT_EQ(screen.row_text(17), framed_row({{25, "   LE CALORIE DI UN GIORNO"}}));
    for (int row : {14, 16, 18, 19, 20, 21})
        EXPECT_EQ(screen.row_text(row), framed_row({}));
    EXPECT_EQ(screen.row_text(22), bar_row('\xCC', '\xB9'));
    // cp437 turns each box glyph of the UTF-8 literal into one byte. The text is then 26 cells
    // wide, columns 6 to 31, and the second one fills 55 to 68; the colour checks below test these
    // edges.
    EXPECT_EQ(screen.row_text(23),
              framed_row({{6, cp437(" Scelta con FRECCE e <──┘ ")}, {55, " ESC = USCITA "}}));
    EXPECT_EQ(screen.row_text(24), bar_row('\xC8', '\xBC'));
    // Starting in column 4, 73 characters end in column 76, inside the frame.
    EXPECT_EQ(kCreditLine.size(), 73u);

    // Colours: page 14 on 1 everywhere but the help texts and the entries.
    EXPECT_EQ(screen.cell(1, 1).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(24, 80).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(23, 5).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(23, 6).attribute, kLightCyanOnBlue);
    EXPECT_EQ(screen.cell(23, 31).attribute, kLightCyanOnBlue);
    EXPECT_EQ(screen.cell(23, 32).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(23, 55).attribute, kLightCyanOnBlue);
    EXPECT_EQ(screen.cell(23, 68).attribute, kLightCyanOnBlue);
    // The coloured band of an entry runs from column 25 to 54 whatever the length of its text,
    // which here ends in column 41.
    EXPECT_EQ(screen.cell(13, 24).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(13, 54).attribute, kBlackOnCyan);
    EXPECT_EQ(screen.cell(13, 55).attribute, kYellowOnBlue);
    EXPECT_EQ(screen.cell(15, 54).attribute, kYellowOnBlack);
    EXPECT_EQ(highlighted(), 2);
    // The cursor is hidden, yet its position and shape are still part of the screen's state and
    // are checked too.
    EXPECT_FALSE(screen.cursor_visible());
    EXPECT_EQ(screen.cursor_row(), 20);
    EXPECT_EQ(screen.cursor_column(), 10);
    EXPECT_EQ(screen.cursor_shape(), (CursorShape{4, 7}));
}

struct MoveCase {
    // Becomes part of the test's name, so it must be unique and hold just letters, digits and
    // underscores.
    std::string name;
    std::vector<int> moves;  // +1 down, -1 up
    int highlighted;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type.
void PrintTo(const MoveCase& c, std::ostream* out) {
    for (int move : c.moves)
        *out << (move > 0 ? "Down " : "Up ");
    *out << "-> entry " << c.highlighted;
}

class MenuMoves : public MenuTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MenuMoves, ArrowsMoveTheHighlightWithWrapAround) {
    for (int move : GetParam().moves)
        move > 0 ? backend.down() : backend.up();
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(highlighted(), GetParam().highlighted);
}

// Moves count from entry 2 of three: two Ups go 2, 1, 3 and three Downs go 3, 1, 2, back to the
// start.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuMoves,
    ::testing::Values(MoveCase{"UpTo1", {-1}, 1}, MoveCase{"UpFrom1To3", {-1, -1}, 3},
                      MoveCase{"DownTo3", {+1}, 3}, MoveCase{"DownFrom3To1", {+1, +1}, 1},
                      MoveCase{"ThreeDowns", {+1, +1, +1}, 2}, MoveCase{"UpThenDown", {-1, +1}, 2}),
    [](const auto& test) { return test.param.name; });

TEST_F(MenuTest, KeysTypedAheadAreTakenInOrder) {
    // VELT.EXE belongs to entry 2 and is the one file installed. Were a Down lost, Enter would
    // fall on entry 1, whose program is missing, and the run would end as "waiting".
    for (int i = 0; i < 3; ++i)
        backend.type_ahead({KeyEvent::Kind::Extended, scan::kDown});
    backend.type_ahead({KeyEvent::Kind::Character, '\r'});
    install_program("VELT.EXE");
    EXPECT_EQ(run(), "started VELT.EXE");  // 3, 1, then 2
}

TEST_F(MenuTest, OtherKeysChangeNothingOnTheScreen) {
    // In ASCII, H is 72 and P is 80, the PC scan codes of Up and Down, so this also checks that a
    // character is not mistaken for an extended key of equal value.
    backend.type("HhPp x\t\x08\x03");
    for (std::uint8_t scan : {75, 77, 59, 71, 0})
        backend.type_key({KeyEvent::Kind::Extended, scan});
    backend.type_key({KeyEvent::Kind::Break});
    backend.type_key({KeyEvent::Kind::Pause});
    backend.type_key({KeyEvent::Kind::EchoToggle});
    EXPECT_EQ(run(), "waiting");
    // With a single recorded screen the loop would compare it with itself and prove nothing.
    ASSERT_GT(backend.seen.size(), 1u);
    for (const Screen& screen : backend.seen) {
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(screen.row_text(row), backend.seen.front().row_text(row)) << "row " << row;
        }
    }
    EXPECT_FALSE(console.screen().echo());
}

TEST_F(MenuTest, EscClearsTheScreenInGreyOnBlackAndEndsWithStatus0) {
    // Moves off the opening entry first, so Esc is tried from entry 3.
    backend.down();
    backend.type("\x1b");
    EXPECT_EQ(run(), "ended 0");
    // The menu does not wait again after clearing, so the backend's last record would still show
    // the page; the console holds the final state.
    const Screen& screen = console.screen();
    for (int row = 1; row <= 24; ++row) {
        EXPECT_EQ(screen.row_text(row), std::string(80, ' '));
        EXPECT_EQ(screen.cell(row, 1).attribute, 0x07);
    }
}

struct EnterCase {
    int downs;
    std::string program_file;
};

// The keys typed: Down as often as the case says, then Enter.
std::string enter_keys(const EnterCase& c, const char* between) {
    // Two downs give "Down Down Enter" with a blank between, for messages, and "DownDownEnter"
    // with an empty string, for test names.
    std::string keys;
    for (int i = 0; i < c.downs; ++i)
        keys += std::string("Down") + between;
    return keys + "Enter";
}

void PrintTo(const EnterCase& c, std::ostream* out) {
    *out << enter_keys(c, " ") << " -> " << c.program_file;
}

std::string enter_case_name(const ::testing::TestParamInfo<EnterCase>& info) {
    return enter_keys(info.param, "") + "_Starts_" +
           primola::test_support::spelled_name(info.param.program_file);
}

class MenuEnter : public MenuTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(MenuEnter, StartsTheProgramBehindTheHighlight) {
    // All three are installed, so a wrong choice shows up as the wrong program's name rather than
    // as a return to the page.
    for (const char* file : {"QUIRNO.EXE", "VELT.EXE", "CALORIE.EXE"})
        install_program(file);
    for (int i = 0; i < GetParam().downs; ++i)
        backend.down();
    backend.type("\r");
    EXPECT_EQ(run(), "started " + GetParam().program_file);
}

// From entry 2, two Downs wrap to entry 1, none stays, and one reaches entry 3.
INSTANTIATE_TEST_SUITE_P(Cases, MenuEnter,
                         ::testing::Values(EnterCase{2, "QUIRNO.EXE"}, EnterCase{0, "VELT.EXE"},
                                           EnterCase{1, "CALORIE.EXE"}),
                         enter_case_name);

// Enter and a whole entry typed at once: what follows the Enter goes to the program started.
TEST_F(MenuTest, KeysTypedAfterEnterGoToTheProgramStarted) {
    install_program("VELT.EXE");
    for (const char ch : std::string("\rMario\r"))
        backend.type_ahead({KeyEvent::Kind::Character, static_cast<std::uint8_t>(ch)});
    backend.type_ahead({KeyEvent::Kind::Extended, scan::kDown});
    std::vector<KeyEvent> handed_on;
    // Calls run_menu directly because run() keeps just the file name of ProgramReplaced and would
    // lose the keys handed on.
    try {
        run_menu(program);
    } catch (const ProgramReplaced& replaced) {
        handed_on = replaced.typed_ahead;
    }
    std::string typed;
    // An extended key has no character of its own, so '@', which is not among the typed
    // characters, marks its place in the sequence.
    for (const KeyEvent& key : handed_on)
        typed += key.kind == KeyEvent::Kind::Extended ? '@' : static_cast<char>(key.code);
    EXPECT_EQ(typed, "Mario\r@");
}

TEST_F(MenuTest, AProgramThatCannotStartBringsThePageBackWithEntry2) {
    // Down leads to entry 3, so finding entry 2 highlighted afterwards shows that the page was
    // started afresh, not merely redrawn.
    backend.down();
    backend.type("\r");  // CALORIE.EXE is missing
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(highlighted(), 2);
    // Up from entry 2 reaches entry 1, whose program is not installed either.
    backend.up();
    backend.type("\r");  // and again: the recovery stays armed
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(highlighted(), 2);
}

}  // namespace
}  // namespace primola::menu
