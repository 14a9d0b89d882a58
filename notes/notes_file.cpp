// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/notes_file.h"

#include <algorithm>
#include <cstring>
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
// What the detail of a text that runs out says of the file.
constexpr std::string_view kItemsRunOut = "il testo finisce senza la riga ***";
constexpr std::string_view kLinesRunOut = "il file non ha righe da stampare";

// How many bytes at the start are ASCII other than a Ctrl-Z: most of a file, passed at once,
// eight bytes at a time.
std::size_t ascii_run(std::string_view bytes) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kEndsOfFile = kOnes * kEndOfFile;
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= bytes.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        const std::uint64_t differs_from_ctrl_z = word ^ kEndsOfFile;
        const bool has_ctrl_z =
            ((differs_from_ctrl_z - kOnes) & ~differs_from_ctrl_z & kHighBits) != 0;
        if ((word & kHighBits) != 0 || has_ctrl_z) break;
    }
    while (at < bytes.size() && static_cast<std::uint8_t>(bytes[at]) < 0x80 &&
           bytes[at] != kEndOfFile)
        ++at;
    return at;
}

// The characters a UTF-8 notes file holds beyond ASCII; the quotes, dashes, ellipsis, euro and
// byte order mark that editors write are among them.
bool is_notes_character(char32_t ch) {
    if (cp437_from_unicode(ch)) return true;
    const bool latin_letter =
        ch >= U'\u00C0' && ch <= U'\u00FF' && ch != U'\u00D7' && ch != U'\u00F7';
    const bool box_or_line = ch >= U'\u2500' && ch <= U'\u259F';
    const bool typographic =
        (ch >= U'\u2010' && ch <= U'\u2026') || ch == U'\u20AC' || ch == U'\uFEFF';
    return latin_letter || box_or_line || typographic;
}

// Reads the source up to where the answer is known, then starts it again at its first byte.
bool converts_from_utf8(ByteSource& source) {
    Utf8NotesCheck check;
    std::string chunk;
    for (;;) {
        chunk.clear();
        if (!source.read_more(chunk, kChunk)) break;
        if (!check.feed(chunk)) break;
    }
    source.rewind();
    return check.holds();
}

// Where the first of the stops lies in the bytes, or npos: one quick search for each stop, the
// later ones only up to the best found so far.
std::size_t find_first_of(std::string_view bytes, std::string_view stops) {
    std::size_t first = bytes.size();
    for (const char stop : stops) {
        if (const void* found = std::memchr(bytes.data(), stop, first)) {
            first = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
        }
    }
    return first == bytes.size() ? std::string_view::npos : first;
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

// Skips a carriage return with the line feed straight after it, or a line feed alone.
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

// A NUL is dropped from the item but counts toward its length, so a file of NULs is passed over
// at once too.
Text read_plain_item(TextFile& file) {
    Text item;
    std::size_t characters = 0;
    for (std::optional<std::uint8_t> code = file.peek();
         code && code != kComma && !is_line_end(code); code = file.peek()) {
        if (characters == kMaxTextLength) {
            file.skip_to_any_of(kPlainItemEnd);
            break;
        }
        if (code != kNul) item += static_cast<char>(*code);
        ++characters;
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

bool Utf8NotesCheck::feed(std::string_view bytes) {
    if (!valid_ || ended_) return false;
    std::string_view rest = bytes;
    if (!carry_.empty()) {
        // The unfinished character with the bytes that may finish it.
        const std::size_t taken = std::min(rest.size(), kLongestUtf8 - carry_.size());
        const std::string joined = carry_ + std::string(rest.substr(0, taken));
        const Utf8Step step = decode_utf8(joined);
        if (step.kind == Utf8Step::Kind::Incomplete) {
            carry_ = joined;
            return true;
        }
        if (step.kind == Utf8Step::Kind::Malformed || !is_notes_character(step.ch)) {
            valid_ = false;
            return false;
        }
        beyond_ascii_ = true;
        rest.remove_prefix(step.size - carry_.size());
        carry_.clear();
    }
    while (!rest.empty()) {
        const auto lead = static_cast<std::uint8_t>(rest.front());
        if (lead == kEndOfFile) {
            ended_ = true;
            return false;
        }
        if (lead < 0x80) {
            rest.remove_prefix(ascii_run(rest));
            continue;
        }
        const Utf8Step step = decode_utf8(rest);
        if (step.kind == Utf8Step::Kind::Incomplete) {
            carry_ = std::string(rest);
            return true;
        }
        if (step.kind == Utf8Step::Kind::Malformed || !is_notes_character(step.ch)) {
            valid_ = false;
            return false;
        }
        beyond_ascii_ = true;
        rest.remove_prefix(step.size);
    }
    return true;
}

TextFile::TextFile(std::unique_ptr<ByteSource> source, Encoding encoding)
    : source_(std::move(source)),
      from_utf8_(encoding == Encoding::Utf8),
      checking_(encoding == Encoding::Cp437) {
    if (encoding == Encoding::WholeFile) from_utf8_ = converts_from_utf8(*source_);
    skip_byte_order_mark();
}

TextFile TextFile::from_bytes(std::string bytes, Encoding encoding) {
    return TextFile(std::make_unique<MemoryByteSource>(std::move(bytes)), encoding);
}

// A UTF-8 file from a Windows editor starts with a mark that is no text, however the rest is
// read: every reading then finds the items in the same bytes, where the mark would otherwise
// swallow a first item's quote.
void TextFile::skip_byte_order_mark() {
    fill();
    if (std::string_view(buffer_).substr(position_).starts_with(kByteOrderMark)) {
        position_ += kByteOrderMark.size();
    }
}

// Keeps at least a whole UTF-8 character buffered until the physical end.
void TextFile::fill() {
    if (physical_end_ || buffer_.size() - position_ >= kLongestUtf8) return;
    check_read_bytes();
    buffer_.erase(0, position_);
    consumed_before_ += position_;
    position_ = 0;
    checked_ = 0;
    while (buffer_.size() < kLongestUtf8 && !physical_end_) {
        physical_end_ = !source_->read_more(buffer_, kChunk);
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
        const std::size_t found = find_first_of(std::string_view(buffer_).substr(position_), ends);
        if (found != std::string_view::npos) {
            position_ += found;
            return;
        }
        position_ = buffer_.size();
        if (physical_end_) return;
        fill();
    }
}

// Only a file opened as Cp437 keeps the check; the others were decided before reading.
void TextFile::check_read_bytes() {
    if (!checking_ || checked_ >= position_) return;
    read_bytes_check_.feed(std::string_view(buffer_).substr(checked_, position_ - checked_));
    checked_ = position_;
}

bool TextFile::read_so_far_is_utf8() {
    check_read_bytes();
    return checking_ && read_bytes_check_.holds();
}

// The text ran out: the detail says of which file, for the operator to mend it.
[[noreturn]] void fail_past_end(const TextFile& file, std::string_view at, std::string_view why) {
    const std::string name = file.name();
    throw Failure(FailureCode::InputPastEndOfFile, at,
                  name.empty() ? std::string() : name + ": " + std::string(why));
}

Text read_text_item(TextFile& file) {
    skip_blanks(file);
    if (!file.peek()) fail_past_end(file, place::kNotesItem, kItemsRunOut);
    if (file.peek() == kQuote) return read_quoted_item(file);
    return read_plain_item(file);
}

Text read_text_line(TextFile& file) {
    if (!file.peek()) fail_past_end(file, place::kNotesLine, kLinesRunOut);
    Text line;
    std::size_t characters = 0;  // the dropped NULs among them, as in an item
    for (std::optional<std::uint8_t> code = file.peek(); code && !is_line_end(code);
         code = file.peek()) {
        if (characters == kMaxTextLength) {
            file.skip_to_any_of(kLineEnd);
            break;
        }
        if (code != kNul) line += static_cast<char>(*code);
        ++characters;
        file.skip();
    }
    skip_line_end(file);
    return line;
}

bool at_end_of_file(TextFile& file) {
    return !file.peek();
}

}  // namespace primola::notes
