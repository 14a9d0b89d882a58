// SPDX-License-Identifier: GPL-3.0-or-later
// Code page 437: the suite's character set, and its glyphs in Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace primola {

// The glyph that a CP437 code shows on the screen; control codes show their PC glyphs
// (22 is the bar, 27 the left arrow), 0 and 255 show as a blank.
char32_t cp437_glyph(std::uint8_t code);

// The CP437 code of a Unicode character: ASCII as itself, the upper half by its glyph.
// The glyphs of the control codes 1-31 and 127 are not taken back, so no text can smuggle
// a control code in through its picture.
std::optional<std::uint8_t> cp437_from_unicode(char32_t ch);

// The code of a character typed: its CP437 code, or "?" for a printable character without one,
// as a notes file reads it, so that no letter of a name vanishes; nothing for a control
// character or a private-use code point (where some terminals report keys without a character).
std::optional<std::uint8_t> cp437_taken_in(char32_t ch);

// A CP437 text as UTF-8 for the user's own terminal: every code by its glyph, but a line feed
// stays a line end.
std::string cp437_to_utf8(const std::string& text);

// The UTF-8 character at the start of a text: its code and byte count; Incomplete when the
// text ends inside it; Malformed with the number of bytes up to the one that breaks it.
struct Utf8Step {
    enum class Kind { Character, Incomplete, Malformed };
    Kind kind;
    char32_t ch;
    std::size_t size;
};
Utf8Step decode_utf8(std::string_view text);

// A UTF-8 text in CP437, a character without a code as "?"; nothing when it is not valid UTF-8.
std::optional<std::string> utf8_to_cp437(std::string_view text);
// The same for a text that may not be UTF-8: then every byte above 127 becomes "?".
std::string utf8_to_cp437_lossy(std::string_view text);

// Appends one Unicode character as UTF-8.
void append_utf8(std::string& out, char32_t ch);

}  // namespace primola
