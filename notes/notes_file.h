// SPDX-License-Identifier: GPL-3.0-or-later
// The notes files as the viewer reads them: text items and plain lines in CP437, a Ctrl-Z as
// the end; a file written on Linux (line feeds alone, UTF-8) reads as the studio means it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/byte_source.h"
#include "core/text.h"

namespace primola::notes {

// The longest text an item or a line keeps; the rest of a longer one is read and dropped, so
// no file can make the program's memory grow without bound.
inline constexpr std::size_t kMaxTextLength = 32767;

// How a notes file's bytes become CP437 characters.
enum class Encoding {
    // Decided on the whole file before it is read: Utf8 when it is a UTF-8 notes text, else
    // Cp437.
    WholeFile,
    // Byte by byte, as they are.
    Cp437,
    // Converted from UTF-8, a character without a CP437 code giving "?".
    Utf8,
};

// Whether bytes fed piece by piece, up to a Ctrl-Z, are what a UTF-8 notes file holds: valid
// UTF-8 with characters beyond ASCII, each of them one with a CP437 code, a Latin letter, a box
// or line glyph or an editor's typographic mark. A CP437 file whose high bytes happen to form
// UTF-8 decodes to other characters.
class Utf8NotesCheck {
  public:
    // False once the answer is known: the bytes are no such text, or their Ctrl-Z was met.
    bool feed(std::string_view bytes);
    bool holds() const { return valid_ && beyond_ascii_ && carry_.empty(); }

  private:
    std::string carry_;  // an unfinished character, until the bytes that finish it come
    bool valid_ = true;
    bool beyond_ascii_ = false;
    bool ended_ = false;
};

// An open notes file, read one CP437 character at a time after a leading UTF-8 byte order
// mark, which is no text; a Ctrl-Z is its end.
class TextFile {
  public:
    // Reads the source from its first byte; raises the Failure of a read that fails.
    explicit TextFile(std::unique_ptr<ByteSource> source, Encoding encoding = Encoding::WholeFile);
    // A file whose whole content is `bytes`.
    static TextFile from_bytes(std::string bytes, Encoding encoding = Encoding::WholeFile);

    // The next character, or nothing at the end: the file's physical end or a Ctrl-Z.
    std::optional<std::uint8_t> peek();
    // Past the character that peek shows.
    void skip();
    // Past every character up to the next one of `stops` (ASCII codes), a Ctrl-Z or the end,
    // looking at the bytes in bulk: the rest of an over-long text goes this way.
    void skip_to_any_of(std::string_view stops);

    // What a failure's detail calls the file (its whole path), empty for bytes in memory.
    std::string name() const { return source_->name(); }
    // How many bytes of the file have been read past.
    std::size_t bytes_read() const { return consumed_before_ + position_; }
    // Whether those bytes are a UTF-8 notes text, so that nothing beyond what was read decides
    // how a file read as Cp437 is meant.
    bool read_so_far_is_utf8();

  private:
    void skip_byte_order_mark();
    void fill();
    void check_read_bytes();

    std::unique_ptr<ByteSource> source_;
    std::string buffer_;
    std::size_t position_ = 0;
    bool physical_end_ = false;
    bool from_utf8_;
    std::optional<std::uint8_t> next_;
    std::size_t next_size_ = 0;
    bool checking_ = false;
    std::size_t consumed_before_ = 0;  // bytes dropped from the buffer's front
    std::size_t checked_ = 0;          // how far into the buffer the read bytes were checked
    Utf8NotesCheck read_bytes_check_;
};

// One item of the screen text: blanks before it skipped; in double quotes everything up to the
// closing quote, otherwise everything up to a comma or a line end, without its leading tabs
// and trailing blanks. Raises Failure 62 when the file ends before the item starts, its detail
// naming the file.
Text read_text_item(TextFile& file);

// One line of the print text, blanks and commas kept. Raises Failure 62 when nothing is left,
// its detail naming the file.
Text read_text_line(TextFile& file);

bool at_end_of_file(TextFile& file);

}  // namespace primola::notes
