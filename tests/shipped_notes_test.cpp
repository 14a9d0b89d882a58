// SPDX-License-Identifier: GPL-3.0-or-later
// The studio's notes files as the ready-to-run folder has them: in CP437 with CR LF, and laid
// out for the viewer's frame and the printer's sheets; in UTF-8, as a studio's copies are, the
// same text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "notes/notes_file.h"
#include "notes/notes_text.h"
#include "platform/notes_file_source.h"
#include "tests/support/memory_backend.h"

namespace primola::notes {
namespace {

const std::filesystem::path kSuite = PRIMOLA_SUITE_DIR;

std::string bytes_of(const std::string& name) {
    std::ifstream in(kSuite / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every line end a CR LF, and accented letters as single CP437 bytes, not UTF-8.
void expect_cp437_with_cr_lf(const std::string& name) {
    const std::string bytes = bytes_of(name);
    ASSERT_FALSE(bytes.empty()) << name;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << name << " at " << i;
        }
        if (bytes[i] == '\r') {
            ASSERT_EQ(bytes[i + 1], '\n') << name << " at " << i;
        }
    }
    EXPECT_TRUE(bytes.ends_with("\r\n")) << name;
    EXPECT_NE(bytes.find('\x8A'), std::string::npos) << name << " has no è in CP437";
    EXPECT_FALSE(utf8_to_cp437(bytes).has_value()) << name << " is still UTF-8";
}

TEST(ShippedNotes, AreInCp437WithCrLf) {
    expect_cp437_with_cr_lf("QUIRNO");
    expect_cp437_with_cr_lf("TESTO01.prg");
}

TEST(ShippedNotes, ScreenTextFillsThirteenPagesThatFitTheFrame) {
    test_support::MemoryBackend backend;
    Console console(backend);
    const NotesText text = load_notes_text(console, test_support::RecordingHost(kSuite));
    EXPECT_EQ(text.slots[kNotesPages * kPageLines + 1], kEndMarker);
    for (int page = 1; page <= kNotesPages; ++page) {
        EXPECT_NE(text.page_line(page, 1).find("Pag. " + std::to_string(page)), std::string::npos)
            << "the heading of page " << page;
        // Lines 2 and 20 lie on the frame's separators.
        EXPECT_EQ(text.page_line(page, 2), "") << page;
        EXPECT_EQ(text.page_line(page, 20), "") << page;
        for (int line = 1; line <= kPageLines; ++line)
            EXPECT_LE(text.page_line(page, line).size(), 71u) << page << ' ' << line;
    }
}

TEST(ShippedNotes, IndexNamesEveryPageByItsHeading) {
    test_support::MemoryBackend backend;
    Console console(backend);
    const NotesText text = load_notes_text(console, test_support::RecordingHost(kSuite));
    std::string index;
    for (int line = 1; line <= kPageLines; ++line)
        index += text.page_line(kIndexPage, line) + "\n";
    for (int page = 1; page < kIndexPage; ++page) {
        const Text& heading = text.page_line(page, 1);
        const std::string title = heading.substr(2, heading.find("  ", 2) - 2);
        EXPECT_NE(index.find(title), std::string::npos) << title;
    }
}

TEST(ShippedNotes, PrintTextFillsTwoOrThreeSheetsWithoutWrapping) {
    TextFile file(open_notes_file(kSuite / "TESTO01.prg"));
    std::vector<Text> lines;
    while (!at_end_of_file(file))
        lines.push_back(read_text_line(file));
    EXPECT_GT(lines.size(), 60u);
    EXPECT_LE(lines.size(), 180u);
    for (const Text& line : lines)
        EXPECT_LE(line.size(), 80u) << line;
    EXPECT_FALSE(lines.back().empty());
}

// The studio's copies are the same texts in UTF-8 with line feeds: the viewer reads them to the
// same CP437 slots and lines, so the pages and the printed bytes are the same.
TEST(ShippedNotes, InUtf8ReadAsTheSameTextAsInCp437) {
    const std::filesystem::path utf8 = PRIMOLA_NOTES_SOURCE_DIR;
    test_support::MemoryBackend backend;
    Console console(backend);
    EXPECT_EQ(load_notes_text(console, test_support::RecordingHost(utf8)).slots,
              load_notes_text(console, test_support::RecordingHost(kSuite)).slots);
    TextFile from_utf8(open_notes_file(utf8 / "TESTO01.prg"));
    TextFile from_cp437(open_notes_file(kSuite / "TESTO01.prg"));
    int lines = 0;
    while (!at_end_of_file(from_cp437)) {
        ASSERT_FALSE(at_end_of_file(from_utf8)) << "after line " << lines;
        ++lines;
        EXPECT_EQ(read_text_line(from_utf8), read_text_line(from_cp437)) << lines;
    }
    EXPECT_TRUE(at_end_of_file(from_utf8));
    EXPECT_GT(lines, 60);
}

}  // namespace
}  // namespace primola::notes
