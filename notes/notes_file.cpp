#include "notes/notes_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "core/cp437.h"
#include "core/failure.h"
#include "core/key_codes.h"

namespace primola::notes {

namespace {

constexpr std::uint8_t kEndOfFile = 26;  // Ctrl-Z
constexpr std::uint8_t kNul = 0;
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kQuote = '"';
constexpr std::uint8_t kComma = ',';
constexpr std::uint8_t kUnknown = '?';
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kLongestUtf8 = 4;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

[[noreturn]] void fail(FailureCode code, std::string_view place) {
    throw Failure(code, place);
}

// Up to `wanted` more bytes appended; false at the physical end.
bool read_more(int fd, std::string& buffer, std::size_t wanted) {
    const std::size_t old_size = buffer.size();
    buffer.resize(old_size + wanted);
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer.data() + old_size, wanted);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        buffer.resize(old_size);
        fail(FailureCode::DeviceIoError, place::kNotesRead);
    }
    buffer.resize(old_size + static_cast<std::size_t>(got));
    return got > 0;
}

// How many bytes at the start are ASCII other than a Ctrl-Z: most of a file, passed at once.
std::size_t ascii_run(std::string_view bytes) {
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* at = begin;
    while (at != end && static_cast<std::uint8_t>(*at) < 0x80 && *at != kEndOfFile)
        ++at;
    return static_cast<std::size_t>(at - begin);
}

// Whether the text up to its Ctrl-Z (or its end) is valid UTF-8 with at least one character
// beyond ASCII. `carry` holds an unfinished character between chunks.
class Utf8Scan {
  public:
    // False once the text is known not to be UTF-8, or its Ctrl-Z was met.
    bool feed(std::string_view bytes) {
        carry_.append(bytes);
        std::string_view rest = carry_;
        while (!rest.empty()) {
            const auto lead = static_cast<std::uint8_t>(rest.front());
            if (lead == kEndOfFile) return finish_at_end();
            if (lead < 0x80) {
                rest.remove_prefix(ascii_run(rest));
                continue;
            }
            const Utf8Step step = decode_utf8(rest);
            if (step.kind == Utf8Step::Kind::Incomplete) break;
            if (step.kind == Utf8Step::Kind::Malformed) return refuse();
            beyond_ascii_ = true;
            rest.remove_prefix(step.size);
        }
        carry_ = std::string(rest);
        return true;
    }
    bool converts() const { return valid_ && beyond_ascii_ && carry_.empty(); }

  private:
    bool finish_at_end() {
        carry_.clear();
        return false;
    }
    bool refuse() {
        valid_ = false;
        return false;
    }

    std::string carry_;
    bool valid_ = true;
    bool beyond_ascii_ = false;
};

bool converts_from_utf8(int fd) {
    Utf8Scan scan;
    std::string chunk;
    for (;;) {
        chunk.clear();
        if (!read_more(fd, chunk, kChunk)) break;
        if (!scan.feed(chunk)) break;
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) fail(FailureCode::DeviceIoError, place::kNotesRead);
    return scan.converts();
}

// The characters that end a quoted item, a plain item and a line; the rest of an over-long one
// is passed over up to them.
constexpr std::string_view kQuotedItemEnd = "\"";
constexpr std::string_view kPlainItemEnd = ",\r\n";
constexpr std::string_view kLineEnd = "\r\n";

bool is_full(const Text& text) {
    return text.size() >= kMaxTextLength;
}

bool is_line_end(std::optional<std::uint8_t> code) {
    return code == control::kCarriageReturn || code == control::kLineFeed;
}

// A carriage return with the line feed straight after it, or a line feed alone.
void skip_line_end(TextFile& file) {
    if (file.peek() == control::kCarriageReturn) {
        file.skip();
        if (file.peek() == control::kLineFeed) file.skip();
    } else if (file.peek() == control::kLineFeed) {
        file.skip();
    }
}

void skip_blanks(TextFile& file) {
    while (file.peek() == kBlank)
        file.skip();
}

Text read_quoted_item(TextFile& file) {
    Text item;
    file.skip();
    for (std::optional<std::uint8_t> code = file.peek(); code && code != kQuote;
         code = file.peek()) {
        if (is_full(item)) {
            file.skip_to_any_of(kQuotedItemEnd);
            break;
        }
        item += static_cast<char>(*code);
        file.skip();
    }
    if (!file.peek()) return item;
    file.skip();
    skip_blanks(file);
    if (file.peek() == kComma) {
        file.skip();
    } else {
        skip_line_end(file);
    }
    return item;
}

Text read_plain_item(TextFile& file) {
    Text item;
    for (std::optional<std::uint8_t> code = file.peek();
         code && code != kComma && !is_line_end(code); code = file.peek()) {
        if (is_full(item)) {
            file.skip_to_any_of(kPlainItemEnd);
            break;
        }
        if (code != kNul) item += static_cast<char>(*code);
        file.skip();
    }
    if (file.peek() == kComma) {
        file.skip();
    } else {
        skip_line_end(file);
    }
    const std::size_t first = item.find_first_not_of(static_cast<char>(control::kTab));
    item.erase(0, first == Text::npos ? item.size() : first);
    const std::size_t last = item.find_last_not_of(static_cast<char>(kBlank));
    item.erase(last == Text::npos ? 0 : last + 1);
    return item;
}

}  // namespace

TextFile TextFile::open(const std::filesystem::path& path) {
    // Non-blocking, so that a pipe in the file's place cannot hold the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) fail(open_failure(errno), place::kNotesOpen);
    TextFile file(fd, {}, false);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        fail(FailureCode::PathFileAccessError, place::kNotesOpen);
    }
    file.from_utf8_ = converts_from_utf8(fd);
    file.skip_byte_order_mark();
    return file;
}

TextFile TextFile::from_bytes(std::string bytes) {
    Utf8Scan scan;
    scan.feed(bytes);
    TextFile file(-1, std::move(bytes), scan.converts());
    file.skip_byte_order_mark();
    return file;
}

TextFile::TextFile(int fd, std::string bytes, bool from_utf8)
    : fd_(fd), buffer_(std::move(bytes)), physical_end_(fd < 0), from_utf8_(from_utf8) {}

TextFile::TextFile(TextFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      position_(other.position_),
      physical_end_(other.physical_end_),
      from_utf8_(other.from_utf8_),
      next_(other.next_),
      next_size_(other.next_size_) {}

TextFile::~TextFile() {
    if (fd_ >= 0) ::close(fd_);
}

// A UTF-8 file from a Windows editor starts with a mark that is no text.
void TextFile::skip_byte_order_mark() {
    fill();
    if (from_utf8_ && std::string_view(buffer_).substr(position_).starts_with(kByteOrderMark)) {
        position_ += kByteOrderMark.size();
    }
}

// Keeps at least a whole UTF-8 character buffered until the physical end.
void TextFile::fill() {
    if (physical_end_ || buffer_.size() - position_ >= kLongestUtf8) return;
    buffer_.erase(0, position_);
    position_ = 0;
    while (buffer_.size() < kLongestUtf8 && !physical_end_) {
        physical_end_ = !read_more(fd_, buffer_, kChunk);
    }
}

std::optional<std::uint8_t> TextFile::peek() {
    if (next_size_ > 0) return next_;
    fill();
    if (position_ == buffer_.size()) return std::nullopt;
    const std::string_view rest = std::string_view(buffer_).substr(position_);
    const auto lead = static_cast<std::uint8_t>(rest.front());
    next_size_ = 1;
    if (lead == kEndOfFile) {
        next_ = std::nullopt;
    } else if (!from_utf8_ || lead < 0x80) {
        next_ = lead;
    } else {
        // The file may have changed since it was checked: a broken character reads as unknown.
        const Utf8Step step = decode_utf8(rest);
        next_size_ = step.size;
        next_ = step.kind == Utf8Step::Kind::Character
                    ? cp437_from_unicode(step.ch).value_or(kUnknown)
                    : kUnknown;
    }
    return next_;
}

void TextFile::skip() {
    if (!peek()) return;
    position_ += next_size_;
    next_size_ = 0;
}

// No stop is part of a UTF-8 character, and a broken one ends before the ASCII byte that breaks
// it, so the raw bytes show the stops where the characters are.
void TextFile::skip_to_any_of(std::string_view stops) {
    std::string ends(stops);
    ends += static_cast<char>(kEndOfFile);
    next_size_ = 0;
    for (;;) {
        const std::size_t found = std::string_view(buffer_).find_first_of(ends, position_);
        if (found != std::string_view::npos) {
            position_ = found;
            return;
        }
        position_ = buffer_.size();
        if (physical_end_) return;
        fill();
    }
}

Text read_text_item(TextFile& file) {
    skip_blanks(file);
    if (!file.peek()) fail(FailureCode::InputPastEndOfFile, place::kNotesItem);
    if (file.peek() == kQuote) return read_quoted_item(file);
    return read_plain_item(file);
}

Text read_text_line(TextFile& file) {
    if (!file.peek()) fail(FailureCode::InputPastEndOfFile, place::kNotesLine);
    Text line;
    for (std::optional<std::uint8_t> code = file.peek(); code && !is_line_end(code);
         code = file.peek()) {
        if (is_full(line)) {
            file.skip_to_any_of(kLineEnd);
            break;
        }
        if (code != kNul) line += static_cast<char>(*code);
        file.skip();
    }
    skip_line_end(file);
    return line;
}

bool at_end_of_file(TextFile& file) {
    return !file.peek();
}

}  // namespace primola::notes
