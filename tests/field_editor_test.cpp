// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/field_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/memory_backend.h"
#include "tests/support/page_colors.h"
#include "tests/support/readable_cases.h"

namespace primola {
namespace {

using namespace std::string_literals;
using primola::harness::cp437;
using primola::test_support::kYellowOnBlue;
using primola::test_support::MemoryBackend;
using primola::test_support::row_attributes;
using primola::test_support::ScriptExhausted;

// The screen counts rows and columns from 1. Column 30 leaves room on both sides, so a write
// outside the field lands on cells the tests compare.
constexpr int kRow = 12;
constexpr int kColumn = 30;
const Text kEnter = "\r";
const Text kEsc = "\x1b";

// Keeps every frame put on the terminal, not only those seen at a wait.
class RecordingBackend : public MemoryBackend {
  public:
    void present(Screen& screen, int rung) override {
        // The frame is copied before it is passed on, because the screen behind the reference goes
        // on changing with later writes.
        presented.push_back(screen);
        MemoryBackend::present(screen, rung);
    }
    std::vector<Screen> presented;
};

// The attributes named by one letter in the expected rows.
std::uint8_t attribute_of(char letter) {
    // Attributes hold the background in the high four bits and the foreground in the low four:
    // 0x0F is 15 on 0, the pair expect_finished looks for. An unknown letter fails the test
    // without ending it, so the comparison that follows still runs.
    switch (letter) {
        case 'g':
            return 0x07;  // placeholders: light grey on black
        case 'W':
            return 0x0F;  // the entry: bright white on black
        case 'p':
            return kYellowOnBlue;  // the caller's page
        default:
            ADD_FAILURE() << "no attribute letter " << letter;
            return 0;
    }
}

// The field row as it should look: codes from the field's first column on, each in the
// attribute its letter names; the rest of the row as the caller left it.
struct FieldRow {
    // A glyph such as ▬ takes several bytes here but one cell on the screen, so lengths are
    // compared only after cp437 has turned the string into codes. The rows run one cell past the
    // field, to cover the cell where an overlong key shows.
    std::string codes;  // UTF-8 glyphs, e.g. "17▬▬ "; code 0 written as \0
    std::string colors;
};

class FieldEditorTest : public ::testing::Test {
  protected:
    // The caller's page: yellow on blue, with a row of X in cyan on black through the field
    // row, so that every cell the editor writes shows.
    void SetUp() override {
        // The order matters. The X row covers columns 25 to 44, more than the widest field here
        // and its right neighbour. Yellow on blue is set again afterwards, because the editor
        // clears in the colors current on entry, and that is what the letter p stands for. The
        // copy in before comes last, so that it holds the finished page.
        console.set_color(14, 1);
        console.clear_screen();
        console.set_color(3, 0);
        console.move_cursor(kRow, kColumn - 5, CursorVisibility::Hidden);
        console.write_text(std::string(20, 'X'));
        console.set_color(14, 1);
        before = console.screen();
    }

    EditResult edit(int width, FieldKind kind) {
        return edit_field(console, Field{kRow, kColumn, width, kind});
    }

    // Builds the whole expected row from the one before the edit and lays the field over it, so a
    // stray write left or right of the field fails too. With "17▬▬ " five codes replace indexes 29
    // to 33, which are columns 30 to 34, and the X from column 35 on must still be there. The size
    // check comes first because the replacement and the attribute loop rely on one letter for each
    // cell; when it fails, only this helper returns and the test goes on.
    void expect_row(const Screen& screen, const FieldRow& row) const {
        const std::string codes = cp437(row.codes);
        ASSERT_EQ(codes.size(), row.colors.size());
        std::string expected_codes = before.row_text(kRow);
        std::vector<std::uint8_t> expected_attributes = row_attributes(before, kRow);
        expected_codes.replace(kColumn - 1, codes.size(), codes);
        for (std::size_t i = 0; i < row.colors.size(); ++i)
            expected_attributes[kColumn - 1 + i] = attribute_of(row.colors[i]);
        EXPECT_EQ(screen.row_text(kRow), expected_codes);
        EXPECT_EQ(row_attributes(screen, kRow), expected_attributes);
    }

    void expect_waiting_at(const Screen& screen, int column) const {
        EXPECT_TRUE(screen.cursor_visible());
        EXPECT_EQ(screen.cursor_row(), kRow);
        EXPECT_EQ(screen.cursor_column(), column);
    }

    // Checks what an edit leaves behind for its caller: a hidden cursor at the start of the next
    // line, bright white on black as current colors, and the other rows untouched. Those colors
    // carry over into whatever is written next, a second edit included.
    void expect_finished(const FieldRow& row) const {
        const Screen& screen = console.screen();
        expect_row(screen, row);
        EXPECT_FALSE(screen.cursor_visible());
        // Every write of the field row ends its line.
        EXPECT_EQ(screen.cursor_row(), kRow + 1);
        EXPECT_EQ(screen.cursor_column(), 1);
        EXPECT_EQ(screen.foreground(), 15);
        EXPECT_EQ(screen.background(), 0);
        for (int other = 1; other <= Screen::kRows; ++other) {
            if (other == kRow) continue;
            EXPECT_EQ(screen.row_text(other), before.row_text(other)) << "row " << other;
            EXPECT_EQ(row_attributes(screen, other), row_attributes(before, other));
        }
    }

    // The backend must stay declared before the console, which is built with a reference to it:
    // members are built in this order and destroyed in reverse.
    RecordingBackend backend;
    Console console{backend};
    Screen before;
};

TEST_F(FieldEditorTest, FirstPaintClearsInTheCallersColorsThenShowsGreyPlaceholders) {
    // No key is typed, so the first wait already runs out of script and throws. That leaves
    // exactly one seen screen, the first paint.
    EXPECT_THROW(edit(4, FieldKind::Numeric), ScriptExhausted);
    ASSERT_EQ(backend.seen.size(), 1u);
    expect_row(backend.seen[0], {"▬▬▬▬ ", "ggggp"});
    expect_waiting_at(backend.seen[0], kColumn);
}

// Types keys as the console's key texts: code 0 and the next character are an extended key.
// Returns the number of keys.
std::size_t type_key_texts(MemoryBackend& backend, std::string_view keys) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < keys.size(); ++i, ++count) {
        // An extended key takes two bytes but counts once: "a\0Hb\0;" is six bytes and four keys.
        // The inner increment skips the second byte, so a code 0 has to be followed by another
        // character.
        if (keys[i] == '\0') {
            backend.type_key({KeyEvent::Kind::Extended, static_cast<std::uint8_t>(keys[++i])});
        } else {
            backend.type_key({KeyEvent::Kind::Character, static_cast<std::uint8_t>(keys[i])});
        }
    }
    return count;
}

// One run of the editor and its expected result. All four row strings cover width + 1 cells, so a
// field of 4 has five codes and five letters.
struct EditCase {
    std::string name;
    int width;
    FieldKind kind;
    Text keys;  // the ending key is added by the test
    Text ending_key;
    Text text;
    std::string last_wait_codes;  // the row at the wait for the ending key
    std::string last_wait_colors;
    std::string finished_codes;
    std::string finished_colors;
};

// GoogleTest finds this overload by the type's namespace and uses it to show the case in failure
// messages.
void PrintTo(const EditCase& c, std::ostream* out) {
    *out << (c.kind == FieldKind::Numeric ? "numeric" : "text") << " field of " << c.width << ", "
         << test_support::key_script(c.keys + c.ending_key) << " -> "
         << test_support::quoted_bytes(c.text);
}

class FieldEditorEdits : public FieldEditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(FieldEditorEdits, ShowsTheEntryAndReturnsItWithTheEndingKey) {
    const EditCase& c = GetParam();
    const std::size_t key_count = type_key_texts(backend, c.keys);
    backend.type(c.ending_key);

    const EditResult result = edit(c.width, c.kind);

    EXPECT_EQ(result.text, c.text);
    EXPECT_EQ(result.key, c.ending_key);
    // The editor waits once for each key, refused ones included, and once more for the ending key.
    // More or fewer waits mean that a key was swallowed or read twice.
    ASSERT_EQ(backend.seen.size(), key_count + 1);
    expect_row(backend.seen.back(), {c.last_wait_codes, c.last_wait_colors});
    // The cursor waits right after the text: column 32 for "17", and column 34, just outside the
    // field, for a full field of 4.
    expect_waiting_at(backend.seen.back(), kColumn + text_length(c.text));
    expect_finished({c.finished_codes, c.finished_colors});
}

constexpr auto kNumeric = FieldKind::Numeric;
constexpr auto kCharacters = FieldKind::Characters;

// The letters show which cells were repainted. Typing turns only the typed cells white, so "17"
// gives WWgg, while a backspace repaints the whole field and gives WWWW even when nothing was left
// to delete. Ending the edit turns the remaining placeholders into white blanks. The fifth cell
// stays p unless an overlong key was shown there, as the 9 of "17509" is. Keys with a code 0
// inside need the s suffix, since a plain literal would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldEditorEdits,
    ::testing::Values(EditCase{"EnterOnEmpty", 4, kNumeric, "", kEnter, "", "▬▬▬▬ ", "ggggp",
                               "     ", "WWWWp"},
                      EditCase{"TypedTextInWhiteOverGreyPlaceholders", 4, kNumeric, "17", kEnter,
                               "17", "17▬▬ ", "WWggp", "17   ", "WWWWp"},
                      EditCase{"EscKeepsTheText", 6, kCharacters, "Ab", kEsc, "Ab", "Ab▬▬▬▬ ",
                               "WWggggp", "Ab     ", "WWWWWWp"},
                      EditCase{"BackspaceOnEmptyRepaintsPlaceholdersInWhite", 4, kNumeric, "\b",
                               kEnter, "", "▬▬▬▬ ", "WWWWp", "     ", "WWWWp"},
                      EditCase{"BackspaceRemovesTheLastCharacter", 4, kCharacters, "ab\bc", kEnter,
                               "ac", "ac▬▬ ", "WWWWp", "ac   ", "WWWWp"},
                      EditCase{"OverlongKeyIsCutOff", 4, kNumeric, "17509", kEnter, "1750", "1750 ",
                               "WWWWW", "1750 ", "WWWWW"},
                      EditCase{"FullFieldWaitsRightOfIt", 4, kNumeric, "1750", kEnter, "1750",
                               "1750 ", "WWWWp", "1750 ", "WWWWp"},
                      EditCase{"NumericTakesSignsAndPointsInAnyOrder", 7, kNumeric, "1-2..3",
                               kEnter, "1-2..3", "1-2..3▬ ", "WWWWWWgp", "1-2..3  ", "WWWWWWWp"},
                      EditCase{"NumericTakesTheDecimalCommaAsThePoint", 6, kNumeric, "62,5", kEnter,
                               "62.5", "62.5▬▬ ", "WWWWggp", "62.5   ", "WWWWWWp"},
                      EditCase{"TextKeepsTheComma", 6, kCharacters, "62,5", kEnter, "62,5",
                               "62,5▬▬ ", "WWWWggp", "62,5   ", "WWWWWWp"},
                      // Up arrow and F1 among the refused keys.
                      EditCase{"NumericRefusesLettersBlanksAndExtendedKeys", 4, kNumeric,
                               "a 5Z\t\0H\0;"s, kEnter, "5", "5▬▬▬ ", "Wgggp", "5    ", "WWWWp"},
                      // A name takes no control code: none moves the page or reaches a printer.
                      EditCase{"TextTakesBlanksButNoControlCharacters", 4, kCharacters,
                               " x\x01\x0c", kEsc, " x", " x▬▬ ", "WWggp", " x   ", "WWWWp"},
                      EditCase{"TextRefusesTab", 6, kCharacters, "a\t", kEnter, "a", "a▬▬▬▬▬ ",
                               "Wgggggp", "a      ", "WWWWWWp"},
                      EditCase{"TextRefusesExtendedKeys", 4, kCharacters, "a\0Hb\0;"s, kEnter, "ab",
                               "ab▬▬ ", "WWggp", "ab   ", "WWWWp"},
                      EditCase{"TextRefusesDel", 4, kCharacters, "a\x7f", kEnter, "a", "a▬▬▬ ",
                               "Wgggp", "a    ", "WWWWp"},
                      EditCase{"TextTakesLettersBeyondAscii", 4, kCharacters, "N\x8a\xf8", kEnter,
                               "N\x8a\xf8", "Nè°▬ ", "WWWgp", "Nè°  ", "WWWWp"}),
    [](const auto& test) { return test.param.name; });

TEST_F(FieldEditorTest, OverlongKeyShowsForAMomentRightOfTheField) {
    backend.type("17509");
    EXPECT_THROW(edit(4, FieldKind::Numeric), ScriptExhausted);
    ASSERT_GE(backend.presented.size(), 2u);
    // The fifth key, 9, stands in column 34 only until the next frame. By the next wait it is
    // blanked again, so the seen screens miss it and the test takes the second to last presented
    // frame.
    const Screen& flash = backend.presented[backend.presented.size() - 2];
    expect_row(flash, {"17509", "WWWWW"});
    EXPECT_FALSE(flash.cursor_visible());
    expect_row(backend.seen.back(), {"1750 ", "WWWWW"});
    expect_waiting_at(backend.seen.back(), kColumn + 4);
}

// Every C0 code and DEL, whatever the field: none is taken, none changes the screen.
TEST_F(FieldEditorTest, NoControlCodeReachesATextField) {
    std::string typed;
    for (int code = 0; code < 32; ++code) {
        // These three are left out because the editor acts on them: Enter and Esc end the edit,
        // and a backspace repaints the placeholders in white. That leaves 29 codes, and 30 keys
        // with DEL.
        if (code != control::kBackspace && code != control::kEnter && code != control::kEsc)
            typed += static_cast<char>(code);
    }
    typed += '\x7f';
    for (const char code : typed)
        backend.type_key({KeyEvent::Kind::Character, static_cast<std::uint8_t>(code)});
    backend.type("\r");
    EXPECT_EQ(edit(4, FieldKind::Characters).text, "");
    ASSERT_EQ(backend.seen.size(), typed.size() + 1);
    for (const Screen& screen : backend.seen) {
        expect_row(screen, {"▬▬▬▬ ", "ggggp"});
        expect_waiting_at(screen, kColumn);
    }
}

TEST_F(FieldEditorTest, RefusedKeysChangeNothingOnTheScreen) {
    type_key_texts(backend, "a Z\t\0H"s);
    EXPECT_THROW(edit(4, FieldKind::Numeric), ScriptExhausted);
    // Five refused keys, the last being the two bytes of the up arrow, and a sixth wait at which
    // the script runs out.
    ASSERT_EQ(backend.seen.size(), 6u);
    for (const Screen& screen : backend.seen) {
        expect_row(screen, {"▬▬▬▬ ", "ggggp"});
        expect_waiting_at(screen, kColumn);
    }
}

TEST_F(FieldEditorTest, ASecondEditStartsEmptyAndClearsInTheColorsLeftByTheFirst) {
    backend.type("12\r");
    ASSERT_EQ(edit(4, FieldKind::Numeric).text, "12");
    backend.type("\r");
    const EditResult second = edit(4, FieldKind::Numeric);
    EXPECT_EQ(second.text, "");
    // The cell right of the field is W instead of p, because the first edit left bright white on
    // black as the current colors and the second clears in them.
    expect_row(backend.seen.back(), {"▬▬▬▬ ", "ggggW"});
    expect_waiting_at(backend.seen.back(), kColumn);
}

TEST_F(FieldEditorTest, BreakWhileWaitingStopsTheProgram) {
    backend.type("1");
    backend.type_key({KeyEvent::Kind::Break});
    // These keys stand behind the break so that an editor which passed over it would read them and
    // return normally, and the expected exception would be missing.
    backend.type("2\r");
    EXPECT_THROW(edit(4, FieldKind::Numeric), BreakStop);
    expect_row(backend.seen.back(), {"1▬▬▬ ", "Wgggp"});
}

}  // namespace
}  // namespace primola
