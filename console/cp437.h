// Code page 437: the suite's character set, and its glyphs in Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace primola {

// The glyph that a CP437 code shows on the screen; control codes show their PC glyphs
// (22 is the bar, 27 the left arrow), 0 and 255 show as a blank.
char32_t cp437_glyph(std::uint8_t code);

// The CP437 code of a Unicode character: ASCII as itself, the upper half by its glyph.
// The glyphs of the control codes 1-31 and 127 are not taken back, so no text can smuggle
// a control code in through its picture.
std::optional<std::uint8_t> cp437_from_unicode(char32_t ch);

// A CP437 text as UTF-8, every code by its glyph.
std::string cp437_to_utf8(const std::string& text);

// One Unicode character as UTF-8.
void append_utf8(std::string& out, char32_t ch);

}  // namespace primola
