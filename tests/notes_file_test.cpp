// SPDX-License-Identifier: GPL-3.0-or-later
// The notes files' readers: text items and lines from the bytes of a file, and the screen text
// loaded into its slots.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/system_reason.h"
#include "harness/temp_dir.h"
#include "notes/notes_file.h"
#include "notes/notes_text.h"
#include "platform/notes_file_source.h"
#include "tests/support/failure_code.h"
#include "tests/support/memory_backend.h"
#include "tests/support/readable_cases.h"

namespace primola::notes {
namespace {

using primola::harness::TempDir;
using primola::test_support::failure_code_of;
using primola::test_support::MemoryBackend;
using primola::test_support::quoted_bytes;
using primola::test_support::quoted_list;
using primola::test_support::RecordingHost;

// Checks the path from raw bytes to notes text, from single reads up to a whole load. The tables
// of cases feed bytes straight into a TextFile, so they show the reading rules without touching
// the disk. Other tests go through open_notes_file, to see how system errors are reported and how
// a large file is converted. The last group calls load_notes_text on a file named QUIRNO and looks
// at the slots it fills. Errors arrive as Failure exceptions, compared by code or by their detail
// text, and running out of input is one of them, so the helpers also use it to stop.
constexpr int kFileNotFound = 53;
constexpr int kInputPastEnd = 62;
constexpr int kPathFileAccessError = 75;

struct ReadCase {
    const char* name;
    // Bytes with a NUL need the constructor that takes a length, or the string would stop at the
    // NUL. A literal is split after \x1A when a hex digit such as c follows, since the escape
    // would swallow it.
    std::string bytes;
    std::vector<std::string> expected;  // what is read before the read that fails with 62
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << quoted_bytes(c.bytes) << " -> " << quoted_list(c.expected);
}

// Every item of the file, up to the read that finds nothing left.
std::vector<std::string> all_items(TextFile file) {
    // Blanks may remain with no item behind them, as in "a\r\n   ", so the loop relies on the
    // failing read rather than on an end-of-file test. Any other failure code is reported and ends
    // the loop as well.
    std::vector<std::string> items;
    for (;;) {
        try {
            items.push_back(read_text_item(file));
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), kInputPastEnd);
            return items;
        }
    }
}

// Takes its own copy of the file and reads while the end is not reached. One more read must then
// fail, which checks that at_end_of_file and read_text_line agree on where the end is.
std::vector<std::string> all_lines(TextFile file) {
    std::vector<std::string> lines;
    while (!at_end_of_file(file))
        lines.push_back(read_text_line(file));
    EXPECT_EQ(failure_code_of([&] { read_text_line(file); }), kInputPastEnd);
    return lines;
}

class TextItems : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextItems, AreReadByTheRules) {
    EXPECT_EQ(all_items(TextFile::from_bytes(GetParam().bytes)), GetParam().expected);
}

// A comma or a line end closes a plain item, so "a," before a line end gives "a" and an empty
// item. An over-long item is cut, and its rest is dropped up to the separator or closing quote
// that would have ended it. NULs are dropped but still counted: 40000 of them use up the length,
// so the "abc" behind them is lost. The encoding is settled for the text as a whole: one lone \x8A
// makes the UTF-8 "città" before it read as CP437, with two bytes for its last letter.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TextItems,
    ::testing::Values(
        ReadCase{"QuotesKeepCommasAndBlanks", "\"   uno, due \"\r\n", {"   uno, due "}},
        ReadCase{"PlainLineSplitsAtCommas", "   uno, due\r\n", {"uno", "due"}},
        ReadCase{"EndMarkerLosesItsBlanks", "   ***   \r\n****\r\n", {"***", "****"}},
        ReadCase{"EmptyAndBlankLinesAreEmptyItems", "a\r\n\r\n   \r\nb\r\n", {"a", "", "", "b"}},
        ReadCase{"LeadingTabsAndTrailingBlanksGo", "\t\tx\ty  \r\n", {"x\ty"}},
        ReadCase{"NulIsDropped", std::string("a\0b\r\n", 5), {"ab"}},
        ReadCase{"CommaAtLineEndLeavesAnEmptyItem", "a,\r\nb\r\n", {"a", "", "b"}},
        ReadCase{"CarriageReturnAloneEndsAnItem", "a\rb\r\n", {"a", "b"}},
        ReadCase{"LineFeedAloneEndsAnItem",
                 "uno\ndue, tre\n\"q\"\nfine",
                 {"uno", "due", "tre", "q", "fine"}},
        ReadCase{"QuotesHoldLineEnds", "\"a\r\nb\"\r\nc", {"a\r\nb", "c"}},
        ReadCase{"AfterTheClosingQuoteACommaGoes", "\"ab\"  ,cd\r\n", {"ab", "cd"}},
        ReadCase{"AfterTheClosingQuoteTextStartsTheNextItem", "\"ab\"cd\r\n", {"ab", "cd"}},
        ReadCase{"EndInsideQuotesEndsTheItem", "\"abc", {"abc"}},
        ReadCase{"EndInsideAPlainItemEndsTheItem", "abc  ", {"abc"}},
        ReadCase{"CtrlZIsTheEnd",
                 "a\r\nb\x1A"
                 "c\r\n",
                 {"a", "b"}},
        ReadCase{"BlanksBeforeTheEndAreNoItem", "a\r\n   ", {"a"}},
        ReadCase{"EmptyFileHasNoItem", "", {}},
        ReadCase{
            "ItemsRunPast255Characters", std::string(300, 'x') + "\r\n", {std::string(300, 'x')}},
        ReadCase{"OverLongItemIsCutAndTheRestDropped",
                 std::string(40000, 'a') + ",b",
                 {std::string(kMaxTextLength, 'a'), "b"}},
        ReadCase{"NulsCountTowardTheLongestItem", std::string(40000, '\0') + "abc\r\nb", {"", "b"}},
        ReadCase{"OverLongQuotedItemIsCutUpToItsQuote",
                 "\"" + std::string(40000, 'a') + ", b\r\n\",c",
                 {std::string(kMaxTextLength, 'a'), "c"}},
        ReadCase{"OverLongUtf8ItemIsCutByCharacters",
                 [] {
                     // Each "è" takes two bytes, so this is 80000 bytes but 40000 characters. A
                     // cut counted in bytes would leave about half of the expected length.
                     std::string bytes;
                     for (int i = 0; i < 40000; ++i)
                         bytes += "è";
                     return bytes + "\nb";
                 }(),
                 {std::string(kMaxTextLength, '\x8A'), "b"}},
        ReadCase{"CtrlZInTheDroppedRestIsTheEnd",
                 std::string(40000, 'a') + "\x1A,b",
                 {std::string(kMaxTextLength, 'a')}},
        ReadCase{"Cp437BytesStayAsTheyAre",
                 "\"perch\x82 \x8A cos\x8D\"\r\n",
                 {"perch\x82 \x8A cos\x8D"}},
        ReadCase{"Utf8IsConverted", "\"perché è così: 20°\"\n", {"perch\x82 \x8A cos\x8D: 20\xF8"}},
        ReadCase{"Utf8WithoutACp437CodeGivesAQuestionMark", "\"5 € – È\"\n", {"5 ? ? ?"}},
        ReadCase{"Cp437BoxGlyphsThatFormUtf8StayCp437",
                 "\"\xC9\xBB \xC4\xBF\"\r\n",
                 {"\xC9\xBB \xC4\xBF"}},
        ReadCase{"Utf8ThatNoNotesFileHoldsReadsAsCp437", "\"va ✓\"\n", {"va \xE2\x9C\x93"}},
        ReadCase{"Utf8MarkOfWindowsEditorsIsDropped", "\xEF\xBB\xBF\"città\"\r\n", {"citt\x85"}},
        ReadCase{"BrokenUtf8ReadsAsCp437", "\"città\"\r\n\"\x8A\"\r\n", {"citt\xC3\xA0", "\x8A"}}),
    [](const auto& test) { return test.param.name; });

class TextLines : public ::testing::TestWithParam<ReadCase> {};

TEST_P(TextLines, AreReadByTheRules) {
    EXPECT_EQ(all_lines(TextFile::from_bytes(GetParam().bytes)), GetParam().expected);
}

// Unlike items, lines keep their blanks, commas and quotes, and just a line end or the end of the
// text closes them. The rest of an over-long line is therefore dropped past its comma and quote,
// up to the line end. A final line end adds no empty line, while an empty line between others
// counts.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TextLines,
    ::testing::Values(
        ReadCase{
            "BlanksCommasAndQuotesStay", "  uno, \"due\"  \r\ntre", {"  uno, \"due\"  ", "tre"}},
        ReadCase{"LastLineEndIsNoExtraLine", "a\r\nb\r\n", {"a", "b"}},
        ReadCase{"EmptyLinesStay", "\r\n\r\nx\r\n", {"", "", "x"}},
        ReadCase{"LineFeedAloneEndsALine", "a\nb\n\nc", {"a", "b", "", "c"}},
        ReadCase{"NulIsDropped", std::string("a\0b\r\n", 5), {"ab"}},
        ReadCase{"CtrlZIsTheEnd",
                 "a\r\nb\x1A"
                 "c\r\n",
                 {"a", "b"}},
        ReadCase{"EmptyFileHasNoLine", "", {}}, ReadCase{"OnlyCtrlZHasNoLine", "\x1A", {}},
        ReadCase{"Utf8IsConverted", "Però è\n", {"Per\x95 \x8A"}},
        ReadCase{"NulsCountTowardTheLongestLine", std::string(40000, '\0') + "abc\r\nb", {"", "b"}},
        ReadCase{"OverLongLineIsCutAndTheRestDropped",
                 std::string(40000, 'a') + ", \"\r\nb",
                 {std::string(kMaxTextLength, 'a'), "b"}}),
    [](const auto& test) { return test.param.name; });

// Binary mode keeps line ends and control bytes as given. The temporary stream is closed at the
// end of the statement, so the file is complete when this returns.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(TextFileOpen, FailsAsTheSystemSays) {
    TempDir dir;
    // The same name is tried twice, first with nothing there and then as a folder, so this check
    // must come before the folder is created.
    EXPECT_EQ(failure_code_of([&] { TextFile(open_notes_file(dir.path() / "QUIRNO")); }),
              kFileNotFound);
    std::filesystem::create_directory(dir.path() / "QUIRNO");
    EXPECT_EQ(failure_code_of([&] { TextFile(open_notes_file(dir.path() / "QUIRNO")); }),
              kPathFileAccessError);
}

// A file that opens but cannot be read names itself and the system's reason: the kernel's
// memory file of a process reads as an error at its start.
TEST(TextFileRead, FailsWithTheSystemsReason) {
    const std::filesystem::path unreadable = "/proc/self/mem";
    try {
        TextFile file(open_notes_file(unreadable));
        // Asking for the first byte makes the file be read; the value itself does not matter, just
        // the failure.
        static_cast<void>(file.peek());
        ADD_FAILURE() << "the file was read";
    } catch (const Failure& failure) {
        // The code and detail also tell a failed read from a failed open, which would land in the
        // same handler.
        EXPECT_EQ(failure.code(), static_cast<std::uint16_t>(FailureCode::DeviceIoError));
        EXPECT_EQ(failure.detail(), unreadable.string() + ": " + system_reason(EIO));
    }
}

// The detail of a failure names the file by its whole path, however the program named it, so
// the operator finds the file that is missing or runs out.
struct NamedFailureCase {
    const char* name;
    // A name inside the test's temporary folder, not a path.
    const char* file;
    std::optional<std::string> bytes;  // none: no such file; empty: a folder in its place
    bool as_lines;                     // read as the print text, else as the screen text
    // The words expected after the whole path and ": ".
    std::string said;
};

void PrintTo(const NamedFailureCase& c, std::ostream* out) {
    *out << c.file << " -> " << c.said;
}

class NamedFailure : public ::testing::TestWithParam<NamedFailureCase> {};

TEST_P(NamedFailure, NamesTheFileByItsWholePath) {
    const NamedFailureCase& c = GetParam();
    TempDir dir;
    const std::filesystem::path whole = dir.path() / c.file;
    // An empty string asks for a folder and a non-empty one for a file; with no value neither line
    // acts and the name stays missing.
    if (c.bytes && c.bytes->empty()) std::filesystem::create_directory(whole);
    if (c.bytes && !c.bytes->empty()) write_file(whole, *c.bytes);
    // Named from the folder the test runs in, as a program names it from its own.
    const std::filesystem::path relative = std::filesystem::relative(whole);
    // If the name were already absolute, finding the whole path in the message would prove
    // nothing.
    ASSERT_TRUE(relative.is_relative());
    try {
        // A missing file or a folder fails here, so for those cases the way of reading below does
        // not matter.
        TextFile file(open_notes_file(relative));
        if (c.as_lines) {
            while (!at_end_of_file(file))
                read_text_line(file);
            // Reads once more after the last line to provoke the failure. For a lone Ctrl-Z the
            // loop above does not run at all and this is the first read.
            read_text_line(file);
        } else {
            // Left by the exception alone, so the ADD_FAILURE below is reached just from the
            // branch that reads lines.
            for (;;)
                read_text_item(file);
        }
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.detail(), whole.string() + ": " + c.said);
    }
}

// The marker case holds two good items, so it is the third read that fails and has to mention the
// missing *** line.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedFailure,
    ::testing::Values(NamedFailureCase{"Missing", "TESTO01.prg", std::nullopt, true,
                                       "file o cartella inesistente"},
                      NamedFailureCase{"AFolder", "QUIRNO", "", false, "non è un file di testo"},
                      NamedFailureCase{"ScreenTextWithoutItsMarker", "QUIRNO", "\"a\"\r\n\"b\"\r\n",
                                       false, "il testo finisce senza la riga ***"},
                      NamedFailureCase{"PrintTextOfACtrlZAlone", "TESTO01.prg", "\x1a", true,
                                       "il file non ha righe da stampare"}),
    [](const auto& test) { return std::string(test.param.name); });

// A file larger than one read, with characters of two bytes across every boundary.
TEST(TextFileOpen, ConvertsUtf8ReadPieceByPiece) {
    TempDir dir;
    std::string bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        // Zero to six leading x make lines of 43 to 49 bytes, so the two-byte characters start at
        // both odd and even offsets and a read boundary can fall inside one.
        std::string line = std::string(static_cast<std::size_t>(i % 7), 'x');
        std::string text = line;
        // line collects the UTF-8 input and text the expected CP437, where each two-byte "è"
        // becomes the single byte \x8A.
        for (int k = 0; k < 20; ++k) {
            line += "è";
            text += '\x8A';
        }
        bytes += "\"" + line + "\"\n";
        expected.push_back(text);
    }
    write_file(dir.path() / "big", bytes);
    EXPECT_EQ(all_items(TextFile(open_notes_file(dir.path() / "big"))), expected);
}

class LoadNotesText : public ::testing::Test {
  protected:
    // Opening the file for output replaces what it held, so one test can load several texts in
    // turn.
    NotesText load(const std::string& bytes) {
        write_file(dir.path() / "QUIRNO", bytes);
        return load_notes_text(console, RecordingHost(dir.path()));
    }
    // Numbering starts at 1 like the slots, so "riga 100" is expected in slot 100.
    static std::string quoted_lines(int count) {
        std::string bytes;
        for (int i = 1; i <= count; ++i)
            bytes += "\"riga " + std::to_string(i) + "\"\r\n";
        return bytes;
    }

    TempDir dir;
    MemoryBackend backend;
    Console console{backend};
};

TEST_F(LoadNotesText, StopsAtTheMarkerAndLeavesTheRestEmpty) {
    const NotesText text = load(quoted_lines(100) + "***\r\n\"dopo\"\r\n");
    // Slot 0 is not filled by loading; the first item goes to slot 1.
    EXPECT_EQ(text.slots[0], "");
    EXPECT_EQ(text.slots[100], "riga 100");
    EXPECT_EQ(text.page_line(6, 1), "***");
    for (int slot = 102; slot <= kNotesCapacity; ++slot)
        EXPECT_EQ(text.slots[static_cast<std::size_t>(slot)], "") << slot;
}

TEST_F(LoadNotesText, ReadsNoMoreThan262Items) {
    // There is no marker here, so loading stops because 262 items have been read, and that is no
    // failure.
    const NotesText text = load(quoted_lines(300));
    EXPECT_EQ(text.slots[262], "riga 262");
    EXPECT_EQ(text.page_line(13, 20), "riga 260");
}

TEST_F(LoadNotesText, FileEndingBeforeTheMarkerFails) {
    // One item short of 262: the last read finds nothing left and no marker came before it.
    EXPECT_EQ(failure_code_of([&] { load(quoted_lines(261)); }), kInputPastEnd);
    EXPECT_EQ(failure_code_of([&] { load(""); }), kInputPastEnd);
    // Four asterisks are an ordinary item, so reading goes on past them to the end of the file.
    EXPECT_EQ(failure_code_of([&] { load("\"a\"\r\n****\r\n"); }), kInputPastEnd);
}

// What follows the marker plays no part: the bytes it holds could not be UTF-8.
TEST_F(LoadNotesText, OnlyTheLoadedItemsDecideWhetherTheyAreUtf8) {
    const NotesText utf8 = load("\"città\"\r\n***\r\n\"\x8A \xC9\xBB\"\r\n");
    EXPECT_EQ(utf8.slots[1], "citt\x85");
    EXPECT_EQ(utf8.slots[2], "***");
    // The reverse case: \xC9\xBB would also be valid UTF-8 but stays as CP437 box glyphs, and the
    // UTF-8 word after the marker does not change that.
    const NotesText cp437 = load("\"\xC9\xBB\"\r\n***\r\n\"città\"\r\n");
    EXPECT_EQ(cp437.slots[1], "\xC9\xBB");
    // With no marker the whole file counts, and the load still fails for want of input.
    EXPECT_EQ(failure_code_of([&] { load("\"città\"\r\n"); }), kInputPastEnd);
}

// The mark is no text: the quote after it opens the first item, whose CP437 byte decides.
TEST_F(LoadNotesText, ByteOrderMarkLeavesTheFirstItemQuoted) {
    // The *** inside the quotes is part of the item, not the marker. If the mark hid the opening
    // quote, that line would end the text and the \x8A after it would no longer decide the
    // encoding.
    const NotesText cp437 = load("\xEF\xBB\xBF\"Primo\n***\n\x8A\",***\r\n");
    EXPECT_EQ(cp437.slots[1], "Primo\n***\n\x8A");
    EXPECT_EQ(cp437.slots[2], "***");
    // Here "è" is valid UTF-8 and is converted, so different input bytes give the same slot as
    // above.
    const NotesText utf8 = load("\xEF\xBB\xBF\"Primo\n***\nè\",***\r\n");
    EXPECT_EQ(utf8.slots[1], "Primo\n***\n\x8A");
}

TEST_F(LoadNotesText, MissingFileFails) {
    // Calls load_notes_text directly, because load() would first create the file.
    EXPECT_EQ(failure_code_of([&] { load_notes_text(console, RecordingHost(dir.path())); }),
              kFileNotFound);
}

}  // namespace
}  // namespace primola::notes
