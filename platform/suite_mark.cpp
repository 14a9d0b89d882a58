// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/suite_mark.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/descriptor.h"

namespace primola {

namespace {

using ElfHeader = ElfW(Ehdr);
using SegmentHeader = ElfW(Phdr);
// The file is read through structures of this build's own word size, so a file of the other class
// is turned away.
constexpr unsigned char kThisMachinesClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

constexpr std::uint32_t kMarkType = 1;
constexpr std::uint32_t kMarkVersion = 1;
constexpr std::size_t kMostSegments = 64;
// The size of the fixed buffer for one note segment; a larger segment is passed over whole, not
// read in part.
constexpr std::size_t kMostNotesBytes = 4096;

// An ELF note: its owner's name, its type and a word of description, each padded to four bytes.
struct SuiteNote {
    // The name's size counts its closing zero. The fields follow one another without gaps, 12 + 8
    // + 4 = 24 bytes, so the object in memory is the note itself.
    std::uint32_t name_size = 8;
    std::uint32_t description_size = 4;
    std::uint32_t type = kMarkType;
    std::array<char, 8> name{'P', 'R', 'I', 'M', 'O', 'L', 'A', '\0'};
    std::uint32_t version = kMarkVersion;
};

// The linker gathers the note into the program's note segment, which the check reads.
[[gnu::used, gnu::section(".note.primola"), gnu::aligned(4)]] const SuiteNote kSuiteNote{};

// A short read counts as a failure, so a file that ends too early is never judged by half-filled
// data.
bool read_at(int fd, void* into, std::size_t size, std::uint64_t offset) {
    return ::pread(fd, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// Notes in a segment aligned to eight bytes are padded to eight.
bool notes_hold_the_mark(std::string_view notes, std::size_t alignment) {
    const std::size_t pad = alignment == 8 ? 7 : 3;
    // With a pad of 3 a size of 5 becomes 8 and 8 stays 8; with a pad of 7 a size of 4 becomes 8.
    const auto round_up = [pad](std::size_t size) { return (size + pad) & ~pad; };
    const SuiteNote wanted;
    while (notes.size() >= 12) {
        std::uint32_t sizes[3];
        std::memcpy(sizes, notes.data(), sizeof sizes);
        const std::size_t name_bytes = round_up(sizes[0]);
        const std::size_t description_bytes = round_up(sizes[1]);
        // The loop's condition keeps the subtraction from going below zero. A note that claims
        // more bytes than remain ends the search, as no later note can be found after it.
        if (name_bytes + description_bytes > notes.size() - 12) return false;
        const std::string_view name = notes.substr(12, sizes[0]);
        const std::string_view description = notes.substr(12 + name_bytes, sizes[1]);
        if (sizes[2] == wanted.type && name == std::string_view(wanted.name.data(), 8) &&
            description.size() == sizeof wanted.version) {
            std::uint32_t version = 0;
            std::memcpy(&version, description.data(), sizeof version);
            if (version == wanted.version) return true;
        }
        notes.remove_prefix(12 + name_bytes + description_bytes);
    }
    return false;
}

}  // namespace

bool carries_suite_mark(const std::filesystem::path& program_file) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    const Descriptor file(
        ::open(program_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    ElfHeader header{};
    // The order matters: the fields mean something only after a whole read, and the limit on
    // e_phnum keeps the next read within the segments array.
    if (!file.is_open() || !read_at(file.get(), &header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != kThisMachinesClass ||
        header.e_phentsize != sizeof(SegmentHeader) || header.e_phnum > kMostSegments) {
        return false;
    }
    std::array<SegmentHeader, kMostSegments> segments{};
    if (!read_at(file.get(), segments.data(), header.e_phnum * sizeof(SegmentHeader),
                 header.e_phoff)) {
        return false;
    }
    std::array<char, kMostNotesBytes> notes{};
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        const SegmentHeader& segment = segments[i];
        // A program may have several note segments, so one that does not fit or match leaves the
        // rest to be searched.
        if (segment.p_type != PT_NOTE || segment.p_filesz > notes.size()) continue;
        if (read_at(file.get(), notes.data(), segment.p_filesz, segment.p_offset) &&
            notes_hold_the_mark(std::string_view(notes.data(), segment.p_filesz),
                                segment.p_align)) {
            return true;
        }
    }
    return false;
}

}  // namespace primola
