// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/line_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/line_editor.h"
#include "tests/support/memory_backend.h"
#include "tests/support/page_colors.h"
#include "tests/support/readable_cases.h"

namespace primola {
namespace {

using namespace std::string_literals;
using primola::harness::cp437;
using primola::test_support::key_script;
using primola::test_support::kLightCyanOnBlue;
using primola::test_support::kYellowOnBlue;
using primola::test_support::MemoryBackend;
using primola::test_support::quoted_bytes;

// Builds the two-character text of an extended key: code 0, then the scan code. Scan codes above
// 127, such as 133 for F11, may turn negative in a char, and type_script casts them back through
// std::uint8_t to get 133 again.
Text extended(int scan) {
    return Text{'\0', static_cast<char>(scan)};
}

const Text kEnter = "\r";
const Text kBackspace = "\b";
const Text kTab = "\t";
const Text kEsc = "\x1b";
// From here the key texts begin with code 0, so scripts have to join them as Text with +. Read as
// a C string, such a key would end before its first character.
const Text kLeft = extended(75);
const Text kRight = extended(77);
const Text kHome = extended(71);
const Text kEnd = extended(79);
const Text kIns = extended(82);
const Text kDel = extended(83);
const Text kCtrlLeft = extended(115);
const Text kCtrlRight = extended(116);
const Text kCtrlEnd = extended(117);
const Text kUp = extended(72);
const Text kDown = extended(80);
const Text kPageUp = extended(73);
const Text kAltX = extended(45);
const Text kF1 = extended(59);
const Text kF10 = extended(68);
const Text kF11 = extended(133);
const Text kF12 = extended(134);

// The cursor shape the tests expect at a wait while insert mode is on.
constexpr CursorShape kBlock{0, 7};

// A script of key texts: code 0 and the character after it are one extended key.
std::vector<Text> key_texts(std::string_view script) {
    std::vector<Text> keys;
    // The script "ab" + kLeft holds the codes 'a', 'b', 0 and 75 and gives three keys. A code 0
    // with nothing after it fails the length check and becomes a key of one character.
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '\0' && i + 1 < script.size()) {
            // substr reads from the old i and the postfix increment then passes over the scan
            // code, so the loop's own ++i lands on the next key.
            keys.push_back(Text(script.substr(i++, 2)));
        } else {
            keys.emplace_back(1, script[i]);
        }
    }
    return keys;
}

// Queues the script as key events, split by key_texts exactly as for the editor run, so one
// EditCase can drive both LineEditing tests.
void type_script(MemoryBackend& backend, std::string_view script) {
    for (const Text& key : key_texts(script)) {
        if (key[0] == '\0') {
            backend.type_key({KeyEvent::Kind::Extended, static_cast<std::uint8_t>(key[1])});
        } else {
            backend.type_key({KeyEvent::Kind::Character, static_cast<std::uint8_t>(key[0])});
        }
    }
}

// Letters without commas, quotes or blanks, so that the line is its own item.
Text letters(int count) {
    // The alphabet repeats every 26 letters while a row holds 80, so a full row starts two letters
    // after the row above it (80 % 26 = 2). A row that is missing or out of place therefore shows
    // in a comparison.
    Text text;
    for (int i = 0; i < count; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

void expect_cursor(const Screen& screen, int row, int column) {
    EXPECT_EQ(screen.cursor_row(), row);
    EXPECT_EQ(screen.cursor_column(), column);
}

// ---------------------------------------------------------------------------------------------
// The item of a line

struct ItemCase {
    // Becomes part of the GoogleTest test name, so it must be unique within its suite and made of
    // letters, digits or underscores.
    std::string name;
    Text line;
    std::optional<Text> item;  // nothing: "Redo from start"
};

// GoogleTest finds PrintTo by the namespace of its argument, so it has to stay in the namespace of
// ItemCase for a failure to print the case in readable form.
void PrintTo(const ItemCase& c, std::ostream* out) {
    *out << quoted_bytes(c.line) << " -> " << (c.item ? quoted_bytes(*c.item) : "Redo from start");
}

class LineItem : public ::testing::TestWithParam<ItemCase> {};

// Comparing the optionals keeps a refused line apart from an empty item: "" gives an empty text,
// while "," gives nothing.
TEST_P(LineItem, TakesOneItemOrRefusesTheLine) {
    EXPECT_EQ(line_item(GetParam().line), GetParam().item);
}

// The two ends of a plain item are trimmed by different rules: blanks, tabs and line feeds are
// skipped before it, but only blanks are dropped after it, so "ab\t" keeps its tab. A quote opens
// a quoted item only as the first character after the skipped ones; inside it commas and blanks
// are text, and after its closing quote only blanks, tabs and line feeds may follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineItem,
    ::testing::Values(ItemCase{"Empty", "", ""}, ItemCase{"BlanksOnly", "    ", ""},
                      ItemCase{"SeparatorsOnly", " \t\n ", ""}, ItemCase{"Plain", "7", "7"},
                      ItemCase{"BlanksAroundAreDropped", " 7  ", "7"},
                      ItemCase{"LeadingTabsAndLineFeedsAreSkipped", "\t\n 12", "12"},
                      ItemCase{"InnerBlanksStay", "  ab  cd  ", "ab  cd"},
                      ItemCase{"TrailingTabStays", "ab\t", "ab\t"},
                      ItemCase{"QuoteInsideAPlainItemIsText", "ab\"c\"", "ab\"c\""},
                      ItemCase{"CommaRefused", "a,b", std::nullopt},
                      ItemCase{"TrailingCommaRefused", "66,", std::nullopt},
                      ItemCase{"LoneCommaRefused", ",", std::nullopt},
                      ItemCase{"Quoted", "\"M\"", "M"},
                      ItemCase{"QuotedAfterBlanks", "  \"M\"", "M"},
                      ItemCase{"QuotedKeepsBlanksAndCommas", "\" a, b \"", " a, b "},
                      ItemCase{"EmptyQuotes", "\"\"", ""},
                      ItemCase{"BlanksTabsLineFeedsAfterTheClosingQuote", "\"ab\" \t\n ", "ab"},
                      ItemCase{"TextAfterTheClosingQuoteRefused", "\"ab\" x", std::nullopt},
                      ItemCase{"CommaAfterTheClosingQuoteRefused", "\"ab\",", std::nullopt},
                      ItemCase{"SecondQuotedItemRefused", "\"a\"\"b\"", std::nullopt},
                      ItemCase{"UnclosedQuoteRunsToTheEnd", "\"ab", "ab"},
                      ItemCase{"UnclosedQuoteKeepsTrailingBlanks", "\"ab, ", "ab, "}),
    [](const auto& test) { return test.param.name; });

// ---------------------------------------------------------------------------------------------
// The editing keys, in the editor alone and echoed on the screen

struct EditCase {
    std::string name;
    Text keys;  // Enter follows in the echoed run
    Text line;
    // Offset from the line's start, counted from 0. An offset equal to the line's length, such as
    // 3 for "abc", is the place just past its end.
    int cursor;
    bool insert = false;
    // How many keys are refused: counted as KeyOutcome::Refused in the editor run and as bells of
    // the backend in the echoed run.
    int bells = 0;
    // A case whose line gets shorter has to give this, because erased characters leave blanks on
    // the screen: "abc" and Backspace leave the line "ab" but the cells "ab ".
    Text shown = {};  // the cells from the line's start, when they differ from the line
};

void PrintTo(const EditCase& c, std::ostream* out) {
    *out << key_script(c.keys) << " -> " << quoted_bytes(c.line) << ", cursor " << c.cursor;
    if (c.insert) *out << ", insert";
    if (c.bells != 0) *out << ", " << c.bells << (c.bells == 1 ? " bell" : " bells");
}

// The longest line the editor takes. It must be defined before kEditCases, as must the key texts,
// because the objects of one source file are initialized in the order of their definitions.
const Text k255 = letters(255);

// Two cases worked through. TabOverwrites: Home and Right put the cursor at 1, and Tab goes on to
// 8, so seven blanks replace "bcdefgh" and "ij" stays. KeysWithoutAFunctionRingTheBell: four
// extended keys and the codes 1, 10 and 31 make seven bells, yet insert mode stays on, so X still
// goes in between a and b. Near the limit, Tab from 247 needs only 248, while from 250 it would
// need 256 and is refused.
const EditCase kEditCases[] = {
    {"Typing", "abc", "abc", 3},
    {"OverwriteReplacesUnderTheCursor", "abc" + kHome + "X", "Xbc", 1},
    {"InsertModeInserts", "abc" + kHome + kIns + "XY", "XYabc", 2, true},
    {"InsTwiceIsOverwriteAgain", "abc" + kHome + kIns + kIns + "X", "Xbc", 1},
    {"BackspaceAtTheEnd", "abc" + kBackspace, "ab", 2, false, 0, "ab "},
    {"BackspaceInTheMiddle", "abc" + kLeft + kBackspace, "ac", 1, false, 0, "ac "},
    {"BackspaceAtTheStartTakesTheCharacterUnderTheCursor", "abc" + kHome + kBackspace, "bc", 0,
     false, 0, "bc "},
    {"BackspaceOnAnEmptyLine", kBackspace, "", 0},
    {"BackspaceKeepsInsertMode", "abc" + kLeft + kIns + kBackspace + "X", "aXc", 2, true},
    {"DelTakesTheCharacterUnderTheCursor", "abc" + kHome + kDel, "bc", 0, false, 0, "bc "},
    {"DelAtTheEndDoesNothing", "abc" + kDel, "abc", 3},
    {"LeftAndRight", "abc" + kLeft + kLeft + kRight + "X", "abX", 3},
    {"LeftStopsAtTheStart", "ab" + kHome + kLeft + "X", "Xb", 1},
    {"RightAtTheEndAddsABlank", "ab" + kRight + kRight + "c", "ab  c", 5},
    {"HomeAndEnd", "abc" + kHome + kEnd + "d", "abcd", 4},
    {"CtrlLeftGoesToPreviousWordStarts", "one two  three" + kCtrlLeft + kCtrlLeft, "one two  three",
     4},
    {"CtrlLeftFromInsideAWordGoesToItsStart", "one two  three" + kLeft + kCtrlLeft,
     "one two  three", 9},
    {"CtrlLeftStopsAtTheStart", "one two" + kCtrlLeft + kCtrlLeft + kCtrlLeft, "one two", 0},
    {"CtrlRightGoesToNextWordStarts", "one two  three" + kHome + kCtrlRight + kCtrlRight,
     "one two  three", 9},
    {"CtrlRightFromInsideAWord", "one two" + kHome + kRight + kCtrlRight, "one two", 4},
    {"CtrlRightAfterTheLastWordGoesToTheEnd", "one two  " + kHome + kCtrlRight + kCtrlRight,
     "one two  ", 9},
    {"CtrlEndErasesToTheEnd", "abcdef" + kLeft + kLeft + kLeft + kCtrlEnd, "abc", 3, false, 0,
     "abc   "},
    {"EscErasesTheLine", "abc" + kLeft + kEsc, "", 0, false, 0, "   "},
    {"TypingAfterEsc", "abc" + kEsc + "x", "x", 1, false, 0, "x  "},
    {"TabToTheNextMultipleOfEight", "ab" + kTab, "ab      ", 8},
    {"TabFromAMultipleOfEight", "abcdefgh" + kTab, "abcdefgh        ", 16},
    {"TabOverwrites", "abcdefghij" + kHome + kRight + kTab, "a       ij", 8},
    {"TabInsertsInInsertMode", "abc" + kHome + kRight + kIns + kTab, "a       bc", 8, true},
    {"CursorKeysSwitchInsertOff", "abc" + kHome + kIns + kRight + "X", "aXc", 2},
    {"EscSwitchesInsertOff", "abc" + kIns + kEsc + "xy" + kHome + "z", "zy", 1, false, 0, "zy "},
    {"CtrlEndSwitchesInsertOff", "abc" + kHome + kIns + kCtrlEnd + "xy" + kHome + "z", "zy", 1,
     false, 0, "zy "},
    {"FunctionKeysDoNothing", "ab" + kLeft + kIns + kF1 + kF10 + kF11 + kF12 + "X", "aXb", 2, true},
    {"KeysWithoutAFunctionRingTheBell",
     "ab" + kLeft + kIns + kUp + kDown + kPageUp + kAltX + "\x01\n\x1f" + "X", "aXb", 2, true, 7},
    {"DelRingsTheBell",
     "ab\x7f"
     "c",
     "abc", 3, false, 1},
    {"CodesAbove127AreText", "\x8a\xe1\xff", "\x8a\xe1\xff", 3},
    {"FullLineRefusesACharacter", k255 + "!", k255, 255, false, 1},
    {"FullLineRefusesRight", k255 + kRight, k255, 255, false, 1},
    {"FullLineRefusesAnInsertion", k255 + kHome + kIns + "!", k255, 0, true, 1},
    {"FullLineStillTakesOverwriting", k255 + kHome + "!", "!" + k255.substr(1), 1},
    {"TabThatWouldPassTheLimitChangesNothing", letters(250) + kTab, letters(250), 250, false, 1},
    {"TabThatReachesTheLimitExactly", letters(247) + kTab + kBackspace + kTab, letters(247) + " ",
     248},
    {"TabOverwritingAFullLine", k255 + kHome + kTab, "        " + k255.substr(8), 8},
    {"InsertedTabThatWouldPassTheLimitChangesNothing", letters(254) + kHome + kIns + kTab,
     letters(254), 0, true, 1},
};

class LineEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditing, EditorEndsWithLineCursorAndMode) {
    const EditCase& c = GetParam();
    LineEditor editor;
    int refused = 0;
    for (const Text& key : key_texts(c.keys)) {
        const KeyResult result = editor.take_key(key);
        // The script holds no Enter, so no key may end the line here; type_script gets the Enter
        // in the echoed run only.
        EXPECT_NE(result.outcome, KeyOutcome::Ended);
        if (result.outcome == KeyOutcome::Refused) ++refused;
    }
    EXPECT_EQ(editor.line(), c.line);
    EXPECT_EQ(editor.cursor(), c.cursor);
    EXPECT_EQ(editor.insert_mode(), c.insert);
    EXPECT_EQ(refused, c.bells);
}

// The prompt "> " at row 10, column 5, in 11 on 1 over a screen cleared in 7 on 0: the line
// starts in column 7, and every cell it ever held shows in the input colours.
TEST_P(LineEditing, EchoShowsTheLineAndInputLineReturnsItsItem) {
    const EditCase& c = GetParam();
    MemoryBackend backend;
    Console console{backend};
    console.clear_screen();
    // The input colours are set after the clear, so the cells that the prompt and the line wrote
    // differ in attribute from the untouched ones.
    console.set_color(11, 1);
    console.move_cursor(10, 5, CursorVisibility::Shown);
    type_script(backend, c.keys + kEnter);

    const Text item = input_line(console, "> ");

    // The line may hold more than its item: after "ab" and Tab it is "ab" with six blanks, and the
    // item is "ab". A case whose line is refused does not fit this table, since value() would
    // throw, and input_line would ask again after the script's only Enter.
    EXPECT_EQ(item, line_item(c.line).value());
    EXPECT_EQ(backend.bells, c.bells);
    // The expected screen is built by plain writing of the prompt and the cells, without any
    // editing. Comparing all its rows and attributes also catches a stray write outside the line.
    Screen expected;
    expected.clear_screen();
    expected.set_color(11, 1);
    expected.move_cursor(10, 5, 1, std::nullopt, std::nullopt);
    for (char ch : "> " + (c.shown.empty() ? c.line : c.shown))
        expected.write_char(static_cast<std::uint8_t>(ch));
    // The backend keeps one screen for each wait for a key, taken before that key is handled, so
    // seen[n] shows the effect of the first n keys. The last one therefore shows the finished line
    // before Enter.
    const Screen& waiting = backend.seen.back();
    for (int row = 1; row <= Screen::kRows; ++row) {
        EXPECT_EQ(waiting.row_text(row), expected.row_text(row)) << "row " << row;
        EXPECT_EQ(test_support::row_attributes(waiting, row),
                  test_support::row_attributes(expected, row))
            << "row " << row;
    }
    // The line starts in column 7, which is offset 6 of row 10. A cursor of 255 gives offset 261,
    // hence row 13, column 22. A line of 74 characters would fill row 10 to column 80 and wait
    // there in the pending advance, which this sum does not cover.
    const int cursor_offset = 6 + c.cursor;
    expect_cursor(waiting, 10 + cursor_offset / 80, cursor_offset % 80 + 1);
    EXPECT_TRUE(waiting.cursor_visible());
    EXPECT_EQ(waiting.cursor_shape(), c.insert ? kBlock : CursorShape{});
    // Enter: from the end of the line to column 1 of the next row.
    expect_cursor(console.screen(), 11 + (6 + text_length(c.line)) / 80, 1);
    // Enter gives the default shape back even when it is pressed in insert mode.
    EXPECT_EQ(console.screen().cursor_shape(), CursorShape{});
}

INSTANTIATE_TEST_SUITE_P(Cases, LineEditing, ::testing::ValuesIn(kEditCases),
                         [](const auto& test) { return test.param.name; });

// ---------------------------------------------------------------------------------------------
// What a key writes: the screen echo to the printer receives every code written, in order.

struct EchoCase {
    std::string name;
    Text keys;
    Text written;  // after the prompt, before Enter's line advance
};

void PrintTo(const EchoCase& c, std::ostream* out) {
    *out << key_script(c.keys) << " -> " << quoted_bytes(c.written);
}

class EchoWrites : public ::testing::TestWithParam<EchoCase> {};

TEST_P(EchoWrites, OnlyWhatChanged) {
    MemoryBackend backend;
    Console console{backend};
    Text echoed;
    console.set_echo_sink([&](std::string_view bytes) { echoed += bytes; });
    console.clear_screen();
    console.move_cursor(10, 5, CursorVisibility::Shown);
    // The echo is switched on only after the clear and the cursor move, so the text collected
    // starts with the prompt.
    console.screen().set_echo(true);
    type_script(backend, GetParam().keys + kEnter);

    input_line(console, "> ");
    console.flush();

    // The final "\r\n" is Enter's line advance. Since the whole sequence is compared, rewriting
    // cells that did not change would fail the test even though the screen looked right.
    EXPECT_EQ(echoed, "> " + GetParam().written + "\r\n");
}

// The expected text is a log of writes, not the final line. With the cursor on c of "abcd",
// inserting X writes "Xcd" after the typed "abcd", while Del writes "d" and one blank over the old
// end.
INSTANTIATE_TEST_SUITE_P(
    Cases, EchoWrites,
    ::testing::Values(
        EchoCase{"TypingWritesEachCharacterOnce", "abc", "abc"},
        EchoCase{"OverwriteWritesOneCharacter", "abcd" + kLeft + kLeft + "X", "abcdX"},
        EchoCase{"InsertionWritesTheRest", "abcd" + kLeft + kLeft + kIns + "X", "abcdXcd"},
        EchoCase{"DeletionWritesTheRestAndOneBlank", "abcd" + kLeft + kLeft + kDel, "abcdd "},
        EchoCase{"BackspaceAtTheEndWritesOneBlank", "abcd" + kBackspace, "abcd "},
        EchoCase{"EscBlanksTheLine", "abcd" + kEsc, "abcd    "},
        EchoCase{"CtrlEndBlanksTheRest", "abcd" + kLeft + kLeft + kCtrlEnd, "abcd  "},
        EchoCase{"TabOverwritesWithBlanks", "abcd" + kHome + kTab, "abcd        "},
        EchoCase{"RightAtTheEndWritesOneBlank", "ab" + kRight, "ab "},
        EchoCase{"MovesAndInsWriteNothing",
                 "ab cd" + kHome + kCtrlRight + kEnd + kCtrlLeft + kLeft + kRight + kIns + kF1,
                 "ab cd"},
        EchoCase{"BellWritesOnlyTheBellCode", "ab" + kUp + kIns + "\x02", "ab\a\a"}),
    [](const auto& test) { return test.param.name; });

// ---------------------------------------------------------------------------------------------
// The line across rows: wrapping, scrolling and the pending advance

// The pager's command line: the prompt from row 23, column 51, so typing starts in column 77,
// over a page in 14 on 1 whose first row is marked.
class LineOnTheBottomRows : public ::testing::Test {
  protected:
    // The page colour is set before the clear so that the blank cells take it too. The word "top"
    // disappears from row 1 at the first scroll, which lets the tests tell whether one has
    // happened.
    void SetUp() override {
        console.set_color(14, 1);
        console.clear_screen();
        console.write_text("top");
        console.set_color(11, 1);
        console.move_cursor(23, 51, CursorVisibility::Shown);
    }

    Text input() { return input_line(console, prompt); }

    // Must be declared before console: members are initialized in the order of declaration, and
    // console is built from it.
    MemoryBackend backend;
    Console console{backend};
    // In code page 437 each character is one byte, so the prompt's 26 bytes fill the 26 cells from
    // column 51 to 76 and can be compared with row_text directly.
    const Text prompt = cp437(" M  e <──┘ = Torna a MENU ");
};

TEST_F(LineOnTheBottomRows, WrapsOntoRow24AndScrollsOnlyWhenARowBelowIsNeeded) {
    // Four characters fit in columns 77 to 80 of row 23 and 80 more fill row 24 exactly, so the
    // next one is the first to need a scroll.
    const Text typed = letters(84);
    type_script(backend, typed + kLeft + kEnd + "!" + kHome + kEnter);

    EXPECT_EQ(input(), typed + "!");

    // One wait for each key: 84 letters, Left, End, "!", Home and Enter. It is an ASSERT because
    // the checks below index up to seen[88].
    ASSERT_EQ(backend.seen.size(), 89u);
    // Four characters fill row 23: the cursor waits in the pending advance.
    EXPECT_EQ(backend.seen[4].row_text(23).substr(50), prompt + "abcd");
    EXPECT_TRUE(backend.seen[4].in_pending_advance());
    EXPECT_EQ(backend.seen[4].cursor_row(), 23);
    expect_cursor(backend.seen[5], 24, 2);
    EXPECT_EQ(backend.seen[5].row_text(24).substr(0, 1), "e");
    // 84 characters fill row 24 up to column 80: still no scroll.
    for (int wait : {84, 86}) {  // after the last character; after Left and End
        const Screen& screen = backend.seen[wait];
        EXPECT_EQ(screen.row_text(1).substr(0, 3), "top") << wait;
        EXPECT_EQ(screen.row_text(24), typed.substr(4)) << wait;
        EXPECT_TRUE(screen.in_pending_advance()) << wait;
        EXPECT_EQ(screen.cursor_row(), 24) << wait;
    }
    // Left out of the pending advance goes onto the last character, which stands in column 80, and
    // the wait is no longer pending.
    expect_cursor(backend.seen[85], 24, 80);
    // The 85th character scrolls rows 1-24 up by one; Home finds the start one row up.
    const Screen& scrolled = backend.seen[87];
    EXPECT_EQ(scrolled.row_text(22).substr(50), prompt + "abcd");
    EXPECT_EQ(scrolled.row_text(23), typed.substr(4));
    EXPECT_EQ(scrolled.row_text(24), "!" + Text(79, ' '));
    EXPECT_EQ(scrolled.cell(24, 1).attribute, kLightCyanOnBlue);
    EXPECT_EQ(scrolled.cell(24, 2).attribute, kLightCyanOnBlue);  // the scroll's blank row
    expect_cursor(scrolled, 24, 2);
    expect_cursor(backend.seen[88], 22, 77);
    // Enter from Home: the line advance is made from the line's end on row 24, so it scrolls.
    EXPECT_EQ(console.screen().row_text(21).substr(50), prompt + "abcd");
    EXPECT_EQ(console.screen().row_text(23).substr(0, 1), "!");
    expect_cursor(console.screen(), 24, 1);
}

TEST_F(LineOnTheBottomRows, LongestLineScrollsThreeTimesAndRefusesMore) {
    // 255 characters are 4 + 80 + 80 + 80 + 11, five rows in all. The 85th, 165th and 245th each
    // need a new row at the bottom, so the prompt climbs from row 23 to row 20.
    const Text typed = letters(255);
    type_script(backend, typed + "!" + kHome + "Z" + kEnter);

    EXPECT_EQ(input(), "Z" + typed.substr(1));

    ASSERT_EQ(backend.seen.size(), 259u);
    // Taken after the refused "!" as well, so the rows and the cursor below also show that the
    // refusal changed nothing.
    const Screen& full = backend.seen[256];
    EXPECT_EQ(full.row_text(20).substr(50), prompt + typed.substr(0, 4));
    EXPECT_EQ(full.row_text(21), typed.substr(4, 80));
    EXPECT_EQ(full.row_text(22), typed.substr(84, 80));
    EXPECT_EQ(full.row_text(23), typed.substr(164, 80));
    EXPECT_EQ(full.row_text(24), typed.substr(244) + Text(69, ' '));
    expect_cursor(full, 24, 12);
    EXPECT_EQ(backend.bells, 1);
    EXPECT_EQ(backend.seen[258].cell(20, 77).code, 'Z');
    expect_cursor(backend.seen[258], 20, 78);
}

// A prompt that ends in column 80 of row 24 leaves the line to begin on the next row.
TEST_F(LineOnTheBottomRows, PromptEndingInColumn80OfRow24) {
    // The ten characters of the prompt fill columns 71 to 80.
    console.move_cursor(24, 71);
    type_script(backend, kIns + "ab" + kBackspace + kBackspace + kEnter);

    EXPECT_EQ(input_line(console, "0123456789"), "");

    ASSERT_EQ(backend.seen.size(), 6u);
    for (int wait : {0, 1}) {  // before any key; after Ins, whose shape change ended it
        EXPECT_TRUE(backend.seen[wait].in_pending_advance()) << wait;
        EXPECT_EQ(backend.seen[wait].cursor_row(), 24) << wait;
        EXPECT_EQ(backend.seen[wait].row_text(24).substr(70), "0123456789") << wait;
    }
    EXPECT_EQ(backend.seen[1].cursor_shape(), kBlock);
    EXPECT_EQ(backend.seen[3].row_text(23).substr(70), "0123456789");
    EXPECT_EQ(backend.seen[3].row_text(24).substr(0, 3), "ab ");
    expect_cursor(backend.seen[3], 24, 3);
    // The empty line waits after the prompt again.
    EXPECT_EQ(backend.seen[5].row_text(24).substr(0, 2), "  ");
    EXPECT_TRUE(backend.seen[5].in_pending_advance());
    EXPECT_EQ(backend.seen[5].cursor_row(), 23);
    EXPECT_EQ(backend.seen[5].row_text(23).substr(70), "0123456789");
    // The cursor waited on row 23, so Enter's advance lands on row 24 without another scroll and
    // the prompt stays on row 23.
    expect_cursor(console.screen(), 24, 1);
    EXPECT_EQ(console.screen().row_text(23).substr(70), "0123456789");
}

// Getting back to the pending advance rewrites the cell in column 80 in its own colours.
TEST_F(LineOnTheBottomRows, EmptyPromptAfterTheCallersTextInColumn80) {
    console.set_color(14, 1);
    console.move_cursor(10, 78);
    console.write_text("XYZ", false);
    console.set_color(11, 1);
    type_script(backend, kIns + "a" + kBackspace + kEnter);

    EXPECT_EQ(input_line(console, ""), "");

    const Screen& waiting = backend.seen[3];
    EXPECT_EQ(backend.seen[2].cell(11, 1).code, 'a');
    EXPECT_TRUE(waiting.in_pending_advance());
    EXPECT_EQ(waiting.cursor_row(), 10);
    EXPECT_EQ(waiting.cell(10, 80), (Cell{'Z', kYellowOnBlue}));
    EXPECT_EQ(waiting.cell(11, 1), (Cell{' ', kLightCyanOnBlue}));
    // Rewriting the Z in its own yellow must not leave that colour set: whatever is typed next has
    // to come out in the input colours.
    EXPECT_EQ(waiting.attribute(), kLightCyanOnBlue);
    expect_cursor(console.screen(), 11, 1);
}

// Row 25 never scrolls: the line's first row stays there and the rest comes on row 24.
TEST_F(LineOnTheBottomRows, LineBegunOnRow25) {
    // Columns 70 to 80 take 11 of the 15 letters, and the other four go to row 24 after rows 1 to
    // 24 have scrolled.
    console.move_cursor(25, 70);
    const Text typed = letters(15);
    type_script(backend, typed + kHome + "Z" + kEnd + kEnter);

    EXPECT_EQ(input_line(console, ""), "Z" + typed.substr(1));

    const Screen& wrapped = backend.seen[15];
    EXPECT_EQ(wrapped.row_text(25).substr(69), typed.substr(0, 11));
    EXPECT_EQ(wrapped.row_text(24).substr(0, 5), typed.substr(11) + " ");
    EXPECT_EQ(wrapped.row_text(1).substr(0, 3), "   ");  // "top" scrolled away
    expect_cursor(wrapped, 24, 5);
    // After Home and "Z": the line's start is still found on row 25, below the rest of the line,
    // and End then goes back up to row 24.
    EXPECT_EQ(backend.seen[17].cell(25, 70).code, 'Z');
    expect_cursor(backend.seen[18], 24, 5);
}

// ---------------------------------------------------------------------------------------------
// Redo from start

struct RedoCase {
    std::string name;
    int question_row;        // where the question is asked
    // From row 23, Enter moves to row 24, and the advances before and after the message each
    // scroll once. The first question thus ends on row 21 and the new one stands on row 24, three
    // rows below it as in mid-screen.
    int question_row_later;  // where it stands when the second answer is typed
};

void PrintTo(const RedoCase& c, std::ostream* out) {
    *out << "asked on row " << c.question_row << ", on row " << c.question_row_later
         << " when answered again";
}

class RedoFromStart : public ::testing::TestWithParam<RedoCase> {};

TEST_P(RedoFromStart, TwoLineAdvancesAroundTheMessageThenThePromptAgain) {
    const RedoCase& c = GetParam();
    const Text question = cp437("Digitare lunghezza foglio (66 o 72) e <──┘  ");
    MemoryBackend backend;
    Console console{backend};
    console.clear_screen();
    console.set_color(11, 1);
    console.move_cursor(c.question_row, 4, CursorVisibility::Shown);
    // The comma makes the first line a refused one; the blanks around 72 are dropped from the item
    // but stay on the screen.
    backend.type("6,6\r 72 \r");

    EXPECT_EQ(input_line(console, question), "72");

    ASSERT_EQ(backend.seen.size(), 9u);
    // The wait after "6", ",", "6" and Enter, when the message and the second prompt are already
    // written.
    const Screen& again = backend.seen[4];
    const int row = c.question_row_later;
    EXPECT_EQ(again.row_text(row), "   " + question + "6,6" + Text(30, ' '));
    EXPECT_EQ(again.row_text(row + 1), Text(80, ' '));
    EXPECT_EQ(again.row_text(row + 2), "Redo from start" + Text(65, ' '));
    EXPECT_EQ(again.cell(row + 2, 1).attribute, kLightCyanOnBlue);
    // The first question began in column 4, but the repeated one follows a line advance and so
    // begins in column 1. Its 44 characters leave the cursor in column 45.
    EXPECT_EQ(again.row_text(row + 3).substr(0, 44), question);
    expect_cursor(again, row + 3, 45);
    EXPECT_EQ(backend.seen[8].row_text(row + 3).substr(44, 4), " 72 ");
}

INSTANTIATE_TEST_SUITE_P(Cases, RedoFromStart,
                         ::testing::Values(RedoCase{"MidScreen", 10, 10},
                                           RedoCase{"OnRow23ScrollsTwice", 23, 21}),
                         [](const auto& test) { return test.param.name; });

// ---------------------------------------------------------------------------------------------
// Cursor shape and break

TEST(LineInputCursor, BlockInInsertModeTheCallersShapeOtherwise) {
    MemoryBackend backend;
    Console console{backend};
    console.clear_screen();
    console.move_cursor(10, 5, CursorVisibility::Shown);
    // A shape that is neither the default nor the block, so a reset to the default could not pass
    // for giving the caller's shape back.
    console.set_cursor_shape(CursorShape{3, 5});
    type_script(backend, "ab" + kIns + "X" + kLeft + kIns + kEnter);

    EXPECT_EQ(input_line(console, "> "), "abX");

    constexpr CursorShape kCallers{3, 5};
    // One shape for each wait: before any key, then after a, b, Ins, X, Left and the second Ins.
    // Left brings the caller's shape back because cursor keys switch insert mode off.
    const std::vector<CursorShape> shapes{kCallers, kCallers, kCallers, kBlock,
                                          kBlock,   kCallers, kBlock};
    ASSERT_EQ(backend.seen.size(), shapes.size());
    for (std::size_t wait = 0; wait < shapes.size(); ++wait) {
        EXPECT_EQ(backend.seen[wait].cursor_shape(), shapes[wait]) << wait;
        EXPECT_TRUE(backend.seen[wait].cursor_visible()) << wait;
    }
    EXPECT_EQ(console.screen().cursor_shape(), kCallers);
}

struct BreakCase {
    std::string name;
    Text keys;  // typed before the break key
    Text shown;
};

void PrintTo(const BreakCase& c, std::ostream* out) {
    *out << "Ctrl+C after " << key_script(c.keys) << " -> row 1 starts " << quoted_bytes(c.shown);
}

class LineInputBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineInputBreak, CtrlCStopsTheProgram) {
    MemoryBackend backend;
    Console console{backend};
    console.clear_screen();
    type_script(backend, GetParam().keys);
    backend.type_key({KeyEvent::Kind::Break});
    // These keys stand after the break, so if it were ignored the input would end normally and the
    // missing BreakStop would fail the test.
    backend.type("x\r");

    EXPECT_THROW(input_line(console, "> "), BreakStop);
    // The last wait is the one the break key answered, so this is the screen as the user left it.
    EXPECT_EQ(backend.seen.back().row_text(1).substr(0, 5), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineInputBreak,
                         ::testing::Values(BreakCase{"AtTheFirstWait", "", ">    "},
                                           BreakCase{"InInsertMode", "ab" + kIns, "> ab "}),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace primola
