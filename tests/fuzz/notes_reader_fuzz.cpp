// SPDX-License-Identifier: GPL-3.0-or-later
// The notes files' readers on any bytes: items and lines are read until the Failure 62 that
// marks the end, each within the length a text keeps and by the rules of its kind, every read
// uses up at least one character, a file on disk reads as the same bytes in memory do, and the
// screen text loads the items up to the marker or the 262nd, read as the part of the file that
// holds them is meant, or fails with 62 when they run out.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/failure.h"
#include "notes/notes_file.h"
#include "notes/notes_text.h"
#include "platform/notes_file_source.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/memory_backend.h"

namespace primola::fuzz {
namespace {

constexpr int kInputPastEndOfFile = 62;
constexpr char kEndOfFile = 26;
constexpr std::size_t kLongestStretched = 8;
constexpr std::size_t kStretchedSize = 40000;
constexpr std::uint32_t kStretchedOneIn = 16;

using notes::kMaxTextLength;
using notes::TextFile;
using test_support::RecordingHost;

struct Reading {
    std::vector<Text> texts;
};

bool holds_any_of(const Text& text, std::string_view codes) {
    return text.find_first_of(codes) != Text::npos;
}

// Reads past the end fail with 62 again and again, and the file says it is at its end.
template <typename Read>
void check_stays_at_end(TextFile& file, Read read) {
    FUZZ_CHECK(notes::at_end_of_file(file));
    for (int again = 0; again < 2; ++again) {
        try {
            read(file);
            FUZZ_CHECK(!"a read past the end gave a text");
        } catch (const Failure& failure) {
            FUZZ_CHECK(failure.code() == kInputPastEndOfFile);
        }
    }
}

Reading read_items(TextFile file, std::size_t size) {
    Reading reading;
    for (;;) {
        const bool at_end = notes::at_end_of_file(file);
        // The reader skips the same blanks first; what follows tells the item's kind.
        while (file.peek() == ' ')
            file.skip();
        const bool quoted = file.peek() == '"';
        Text item;
        try {
            item = notes::read_text_item(file);
        } catch (const Failure& failure) {
            FUZZ_CHECK(failure.code() == kInputPastEndOfFile);
            check_stays_at_end(file, notes::read_text_item);
            return reading;
        }
        FUZZ_CHECK(!at_end);
        FUZZ_CHECK(item.size() <= kMaxTextLength);
        FUZZ_CHECK(!holds_any_of(item, std::string_view(&kEndOfFile, 1)));
        if (quoted) {
            FUZZ_CHECK(!holds_any_of(item, "\""));
        } else {
            FUZZ_CHECK(!holds_any_of(item, std::string_view(",\r\n\0", 4)));
            FUZZ_CHECK(item.empty() || (item.front() != '\t' && item.back() != ' '));
        }
        reading.texts.push_back(std::move(item));
        FUZZ_CHECK(reading.texts.size() <= size);
    }
}

Reading read_lines(TextFile file, std::size_t size) {
    Reading reading;
    while (!notes::at_end_of_file(file)) {
        Text line = notes::read_text_line(file);
        FUZZ_CHECK(line.size() <= kMaxTextLength);
        FUZZ_CHECK(!holds_any_of(line, std::string_view("\r\n\0\x1A", 4)));
        reading.texts.push_back(std::move(line));
        FUZZ_CHECK(reading.texts.size() <= size);
    }
    check_stays_at_end(file, notes::read_text_line);
    return reading;
}

// The screen text's loading only asks the keyboard for the break key: none is ever pressed.
class QuietBackend : public Backend {
  public:
    void present(Screen&, int) override {}
    void read_keys(std::deque<KeyEvent>&, bool) override {}
    void pause(std::chrono::milliseconds) override {}
};

// One folder for the whole run, under TMPDIR, removed when the fuzzer ends.
class Folder {
  public:
    Folder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "notes-fuzz-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Nothing after a Ctrl-Z is read: the bytes up to it read the same.
void check_ends_at_ctrl_z(const std::string& bytes, const Reading& items, const Reading& lines) {
    const std::size_t end = bytes.find(kEndOfFile);
    if (end == std::string::npos) return;
    const std::string before_end = bytes.substr(0, end);
    FUZZ_CHECK(read_items(TextFile::from_bytes(before_end), end).texts == items.texts);
    FUZZ_CHECK(read_lines(TextFile::from_bytes(before_end), end).texts == lines.texts);
}

bool stretched_sample(const std::string& bytes) {
    std::uint32_t hash = 2166136261u;
    for (const char byte : bytes)
        hash = (hash ^ static_cast<std::uint8_t>(byte)) * 16777619u;
    return hash % kStretchedOneIn == 0;
}

// The start of the file that holds the screen text's items, up to the marker or the 262nd, as
// reading them byte by byte finds it: that part alone says whether they are UTF-8.
std::string loaded_part(const std::string& bytes) {
    TextFile file = TextFile::from_bytes(bytes, notes::Encoding::Cp437);
    try {
        for (int slot = 1; slot <= notes::kNotesCapacity; ++slot) {
            if (notes::read_text_item(file) == notes::kEndMarker) break;
        }
    } catch (const Failure&) {
    }
    return bytes.substr(0, file.bytes_read());
}

// The screen text holds the items of the file's loaded part, read as that part alone is meant.
void check_loaded_text(const Folder& folder, const std::vector<Text>& items) {
    QuietBackend backend;
    Console console(backend);
    std::size_t wanted = static_cast<std::size_t>(notes::kNotesCapacity);
    for (std::size_t i = 0; i < items.size() && i < wanted; ++i) {
        if (items[i] == notes::kEndMarker) wanted = i + 1;
    }
    try {
        const notes::NotesText text = notes::load_notes_text(console, RecordingHost(folder.path()));
        FUZZ_CHECK(items.size() >= wanted);
        FUZZ_CHECK(text.slots[0].empty());
        for (std::size_t slot = 1; slot < text.slots.size(); ++slot)
            FUZZ_CHECK(text.slots[slot] == (slot <= wanted ? items[slot - 1] : Text()));
    } catch (const Failure& failure) {
        FUZZ_CHECK(failure.code() == kInputPastEndOfFile);
        FUZZ_CHECK(items.size() < wanted);
    }
}

}  // namespace
}  // namespace primola::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace primola;
    using namespace primola::fuzz;
    static const Folder folder;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = folder.path() / notes::kScreenTextFile;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
        FUZZ_CHECK(out.good());
    }

    const Reading items = read_items(TextFile::from_bytes(bytes), size);
    FUZZ_CHECK(read_items(TextFile(open_notes_file(file)), size).texts == items.texts);
    const Reading lines = read_lines(TextFile::from_bytes(bytes), size);
    FUZZ_CHECK(read_lines(TextFile(open_notes_file(file)), size).texts == lines.texts);
    const std::string loaded = loaded_part(bytes);
    check_loaded_text(folder, read_items(TextFile::from_bytes(loaded), loaded.size()).texts);
    check_ends_at_ctrl_z(bytes, items, lines);

    // The first half of a short input over and over, then its second half: texts longer than
    // any text keeps, and whatever ends them. Such a file is slow to read, so only some inputs,
    // always the same ones, are stretched.
    if (size > 0 && size <= kLongestStretched && stretched_sample(bytes)) {
        const std::string head = bytes.substr(0, (size + 1) / 2);
        std::string stretched;
        while (stretched.size() <= kStretchedSize)
            stretched += head;
        stretched += bytes.substr(head.size());
        check_ends_at_ctrl_z(stretched,
                             read_items(TextFile::from_bytes(stretched), stretched.size()),
                             read_lines(TextFile::from_bytes(stretched), stretched.size()));
    }
    return 0;
}
