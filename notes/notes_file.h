// The notes files as the viewer reads them: text items and plain lines in CP437, a Ctrl-Z as
// the end; a file written on Linux (line feeds alone, UTF-8) reads as the studio means it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/text.h"

namespace primola::notes {

// The longest text an item or a line keeps; the rest of a longer one is read and dropped, so
// no file can make the program's memory grow without bound.
inline constexpr std::size_t kMaxTextLength = 32767;

// An open notes file, read one CP437 character at a time. A file that is valid UTF-8 and holds
// characters beyond ASCII is converted as it is read, a character without a CP437 code giving
// "?"; every other file is taken byte by byte.
class TextFile {
  public:
    // Opens the file for reading; raises the Failure of a file that cannot be opened.
    static TextFile open(const std::filesystem::path& path);
    // A file whose whole content is `bytes`.
    static TextFile from_bytes(std::string bytes);

    TextFile(TextFile&& other) noexcept;
    TextFile& operator=(TextFile&&) = delete;
    ~TextFile();

    // The next character, or nothing at the end: the file's physical end or a Ctrl-Z.
    std::optional<std::uint8_t> peek();
    // Past the character that peek shows.
    void skip();
    // Past every character up to the next one of `stops` (ASCII codes), a Ctrl-Z or the end,
    // looking at the bytes in bulk: the rest of an over-long text goes this way.
    void skip_to_any_of(std::string_view stops);

  private:
    TextFile(int fd, std::string bytes, bool from_utf8);
    void skip_byte_order_mark();
    void fill();

    int fd_;
    std::string buffer_;
    std::size_t position_ = 0;
    bool physical_end_;
    bool from_utf8_;
    std::optional<std::uint8_t> next_;
    std::size_t next_size_ = 0;
};

// One item of the screen text: blanks before it skipped; in double quotes everything up to the
// closing quote, otherwise everything up to a comma or a line end, without its leading tabs
// and trailing blanks. Raises Failure 62 when the file ends before the item starts.
Text read_text_item(TextFile& file);

// One line of the print text, blanks and commas kept. Raises Failure 62 when nothing is left.
Text read_text_line(TextFile& file);

bool at_end_of_file(TextFile& file);

}  // namespace primola::notes
