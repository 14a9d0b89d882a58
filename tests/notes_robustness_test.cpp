// SPDX-License-Identifier: GPL-3.0-or-later
// The notes files' readers on files nobody wrote by hand: random bytes of every size, a file of
// 100 MB on one line, far more items than the text has slots. Each file loads, or ends with the
// Failure the reading rules give, and the memory the readers take stays small.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "harness/temp_dir.h"
#include "notes/notes_file.h"
#include "notes/notes_text.h"
#include "platform/notes_file_source.h"
#include "tests/support/memory_backend.h"

namespace primola::notes {
namespace {

using primola::harness::TempDir;
using primola::test_support::MemoryBackend;
using primola::test_support::RecordingHost;

constexpr int kDeviceIoError = 57;
constexpr int kInputPastEnd = 62;
constexpr std::string_view kItemPlace = "0005:0020";
constexpr std::string_view kLinePlace = "0005:0030";
constexpr std::string_view kReadPlace = "0005:0040";

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// How a load ended: the text, or the Failure's code and place.
struct Loaded {
    std::optional<NotesText> text;
    int code = 0;
    std::string place;
};

Loaded load_from(const std::filesystem::path& directory) {
    MemoryBackend backend;
    Console console(backend);
    try {
        return {load_notes_text(console, RecordingHost(directory)), 0, ""};
    } catch (const Failure& failure) {
        return {std::nullopt, failure.code(), std::string(failure.place())};
    }
}

// The items read one by one up to the marker or the 262nd, or nothing when the file ends
// before either.
std::optional<NotesText> items_of(TextFile& file) {
    NotesText text;
    for (std::size_t slot = 1; slot <= kNotesCapacity; ++slot) {
        try {
            text.slots[slot] = read_text_item(file);
        } catch (const Failure&) {
            return std::nullopt;
        }
        if (text.slots[slot] == kEndMarker) break;
    }
    return text;
}

// What the rules make of the bytes, read from memory: the items of the part of the file that
// holds them, as that part alone is meant (UTF-8 or CP437).
std::optional<NotesText> expected_text(const std::string& bytes) {
    TextFile as_bytes = TextFile::from_bytes(bytes, Encoding::Cp437);
    items_of(as_bytes);
    TextFile loaded_part = TextFile::from_bytes(bytes.substr(0, as_bytes.bytes_read()));
    return items_of(loaded_part);
}

// Random bytes of three kinds: any byte at all (a Ctrl-Z among them soon ends the file), text
// with every character the rules treat apart but no Ctrl-Z, and such text in UTF-8.
enum class Kind { AnyBytes, Text, Utf8Text };

std::string random_file(Kind kind, std::size_t size, std::mt19937& random) {
    static const std::vector<std::string> kTextPieces = {
        "a",    "b",   "z",  "1",  " ",    " ", "\t",  ",",
        ",",    "\"",  "\r", "\n", "\r\n", "*", "***", std::string(1, '\0'),
        "\x8A", "\xC4"};
    static const std::vector<std::string> kUtf8Pieces = {"a",  "b",   " ", "\t", ",", "\"", "\r\n",
                                                         "\n", "***", "è", "à",  "€", "═",  "✓"};
    std::string bytes;
    while (bytes.size() < size) {
        switch (kind) {
            case Kind::AnyBytes:
                bytes += static_cast<char>(random() & 0xFF);
                break;
            case Kind::Text:
                bytes += kTextPieces[random() % kTextPieces.size()];
                break;
            case Kind::Utf8Text:
                bytes += kUtf8Pieces[random() % kUtf8Pieces.size()];
                break;
        }
    }
    // A UTF-8 character is never cut in two; the other kinds are cut to the byte.
    if (kind != Kind::Utf8Text) bytes.resize(size);
    return bytes;
}

TEST(RandomNotesFiles, LoadAsTheRulesReadThemOrEndWithInputPastEnd) {
    std::mt19937 random(20240611);
    const std::size_t sizes[] = {0, 1, 2, 17, 255, 4096, 65535, 65536, 65537, 200'000, 1 << 20};
    TempDir dir;
    int loaded = 0;
    int ended = 0;
    for (const Kind kind : {Kind::AnyBytes, Kind::Text, Kind::Utf8Text}) {
        for (const std::size_t size : sizes) {
            for (int sample = 0; sample < 3; ++sample) {
                const std::string bytes = random_file(kind, size, random);
                SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", " +
                             std::to_string(bytes.size()) + " bytes, sample " +
                             std::to_string(sample));
                write_file(dir.path() / kScreenTextFile, bytes);
                const Loaded result = load_from(dir.path());
                const std::optional<NotesText> expected = expected_text(bytes);
                if (!expected) {
                    EXPECT_FALSE(result.text);
                    EXPECT_EQ(result.code, kInputPastEnd);
                    EXPECT_EQ(result.place, kItemPlace);
                    ++ended;
                    continue;
                }
                ASSERT_TRUE(result.text) << "failed with " << result.code;
                EXPECT_EQ(result.text->slots, expected->slots);
                for (const Text& slot : result.text->slots)
                    EXPECT_LE(slot.size(), kMaxTextLength);
                ++loaded;
            }
        }
    }
    // The kinds of file were chosen so that both ends occur.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(ended, 0);
}

TEST(RandomNotesFiles, ReadLineByLineUpToTheEnd) {
    std::mt19937 random(20240612);
    TempDir dir;
    for (const Kind kind : {Kind::AnyBytes, Kind::Text, Kind::Utf8Text}) {
        for (const std::size_t size : {0, 1, 4096, 65536, 300'000}) {
            const std::string bytes = random_file(kind, size, random);
            SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
            write_file(dir.path() / "TESTO01.prg", bytes);
            TextFile from_disk(open_notes_file(dir.path() / "TESTO01.prg"));
            TextFile in_memory = TextFile::from_bytes(bytes);
            std::size_t lines = 0;
            while (!at_end_of_file(in_memory)) {
                ASSERT_FALSE(at_end_of_file(from_disk)) << "line " << lines;
                const Text line = read_text_line(in_memory);
                EXPECT_LE(line.size(), kMaxTextLength);
                ASSERT_EQ(read_text_line(from_disk), line) << "line " << lines;
                ASSERT_LE(++lines, bytes.size());
            }
            EXPECT_TRUE(at_end_of_file(from_disk));
            try {
                read_text_line(from_disk);
                ADD_FAILURE() << "a line past the end";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.code(), kInputPastEnd);
                EXPECT_EQ(failure.place(), kLinePlace);
            }
        }
    }
}

// Peak memory of this process, in bytes; it only ever grows.
long peak_memory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

// 100 MB of one character, without a comma, a line end or a Ctrl-Z.
class HundredMegabyteLine : public ::testing::Test {
  protected:
    static constexpr std::size_t kSize = 100u << 20;
    static constexpr long kMostMemory = 16L << 20;

    void SetUp() override {
        std::ofstream out(dir.path() / kScreenTextFile, std::ios::binary);
        const std::string block(1 << 16, 'x');
        for (std::size_t written = 0; written < kSize; written += block.size())
            out << block;
        ASSERT_TRUE(out.good());
    }

    TempDir dir;
};

TEST_F(HundredMegabyteLine, ItsOneItemIsCutAndTheLoadEndsWithInputPastEnd) {
    const long before = peak_memory();
    {
        TextFile file(open_notes_file(dir.path() / kScreenTextFile));
        EXPECT_EQ(read_text_item(file), Text(kMaxTextLength, 'x'));
        EXPECT_TRUE(at_end_of_file(file));
    }
    const Loaded result = load_from(dir.path());
    EXPECT_LT(peak_memory() - before, kMostMemory);
    EXPECT_FALSE(result.text);
    EXPECT_EQ(result.code, kInputPastEnd);
    EXPECT_EQ(result.place, kItemPlace);
}

TEST_F(HundredMegabyteLine, ReadAsOneLineCutToTheLongestText) {
    const long before = peak_memory();
    TextFile file(open_notes_file(dir.path() / kScreenTextFile));
    EXPECT_EQ(read_text_line(file), Text(kMaxTextLength, 'x'));
    EXPECT_TRUE(at_end_of_file(file));
    EXPECT_LT(peak_memory() - before, kMostMemory);
}

TEST(ManyNotesItems, FillThe262SlotsAndTheRestIsIgnored) {
    TempDir dir;
    std::string bytes;
    for (int item = 1; item <= 10'000; ++item)
        bytes += "voce " + std::to_string(item) + (item % 3 == 0 ? "\r\n" : ", ");
    write_file(dir.path() / kScreenTextFile, bytes);
    const Loaded result = load_from(dir.path());
    ASSERT_TRUE(result.text) << "failed with " << result.code;
    EXPECT_EQ(result.text->slots[0], "");
    for (std::size_t slot = 1; slot <= kNotesCapacity; ++slot)
        EXPECT_EQ(result.text->slots[slot], "voce " + std::to_string(slot));
    EXPECT_EQ(result.text->page_line(13, 20), "voce 260");
}

// Reading this process's memory from address 0 is refused by the system with EIO.
TEST(UnreadableNotesFile, EndsWithDeviceIoError) {
    const int probe = ::open("/proc/self/mem", O_RDONLY);
    char byte = 0;
    const bool refused_with_eio = probe >= 0 && ::read(probe, &byte, 1) < 0 && errno == EIO;
    if (probe >= 0) ::close(probe);
    if (!refused_with_eio) GTEST_SKIP() << "this system reads /proc/self/mem differently";

    TempDir dir;
    std::filesystem::create_symlink("/proc/self/mem", dir.path() / kScreenTextFile);
    const Loaded result = load_from(dir.path());
    EXPECT_FALSE(result.text);
    EXPECT_EQ(result.code, kDeviceIoError);
    EXPECT_EQ(result.place, kReadPlace);
}

}  // namespace
}  // namespace primola::notes
