// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace primola {

namespace {

// Converts between CP437 codes, Unicode characters and UTF-8 text. Text coming in is split into
// characters by decode_utf8 and looked up by cp437_from_unicode; text going out takes its glyph
// from cp437_glyph and its bytes from append_utf8. Both directions share the table of the upper
// half, read by index one way and searched the other. The two are not exact inverses, since
// control glyphs and aliases convert in one direction only.
constexpr std::array<char32_t, 32> kControlGlyphs{
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// The position is the code less 128, so the order of the entries is the mapping for both
// directions. The last entry, the no-break space, serves only the way in, as cp437_glyph answers
// 255 before it gets here.
constexpr std::array<char32_t, 128> kUpperHalf{
    // 0x80
    U'\u00C7',
    U'\u00FC',
    U'\u00E9',
    U'\u00E2',
    U'\u00E4',
    U'\u00E0',
    U'\u00E5',
    U'\u00E7',
    U'\u00EA',
    U'\u00EB',
    U'\u00E8',
    U'\u00EF',
    U'\u00EE',
    U'\u00EC',
    U'\u00C4',
    U'\u00C5',
    // 0x90
    U'\u00C9',
    U'\u00E6',
    U'\u00C6',
    U'\u00F4',
    U'\u00F6',
    U'\u00F2',
    U'\u00FB',
    U'\u00F9',
    U'\u00FF',
    U'\u00D6',
    U'\u00DC',
    U'\u00A2',
    U'\u00A3',
    U'\u00A5',
    U'\u20A7',
    U'\u0192',
    // 0xA0
    U'\u00E1',
    U'\u00ED',
    U'\u00F3',
    U'\u00FA',
    U'\u00F1',
    U'\u00D1',
    U'\u00AA',
    U'\u00BA',
    U'\u00BF',
    U'\u2310',
    U'\u00AC',
    U'\u00BD',
    U'\u00BC',
    U'\u00A1',
    U'\u00AB',
    U'\u00BB',
    // 0xB0
    U'\u2591',
    U'\u2592',
    U'\u2593',
    U'\u2502',
    U'\u2524',
    U'\u2561',
    U'\u2562',
    U'\u2556',
    U'\u2555',
    U'\u2563',
    U'\u2551',
    U'\u2557',
    U'\u255D',
    U'\u255C',
    U'\u255B',
    U'\u2510',
    // 0xC0
    U'\u2514',
    U'\u2534',
    U'\u252C',
    U'\u251C',
    U'\u2500',
    U'\u253C',
    U'\u255E',
    U'\u255F',
    U'\u255A',
    U'\u2554',
    U'\u2569',
    U'\u2566',
    U'\u2560',
    U'\u2550',
    U'\u256C',
    U'\u2567',
    // 0xD0
    U'\u2568',
    U'\u2564',
    U'\u2565',
    U'\u2559',
    U'\u2558',
    U'\u2552',
    U'\u2553',
    U'\u256B',
    U'\u256A',
    U'\u2518',
    U'\u250C',
    U'\u2588',
    U'\u2584',
    U'\u258C',
    U'\u2590',
    U'\u2580',
    // 0xE0
    U'\u03B1',
    U'\u00DF',
    U'\u0393',
    U'\u03C0',
    U'\u03A3',
    U'\u03C3',
    U'\u00B5',
    U'\u03C4',
    U'\u03A6',
    U'\u0398',
    U'\u03A9',
    U'\u03B4',
    U'\u221E',
    U'\u03C6',
    U'\u03B5',
    U'\u2229',
    // 0xF0
    U'\u2261',
    U'\u00B1',
    U'\u2265',
    U'\u2264',
    U'\u2320',
    U'\u2321',
    U'\u00F7',
    U'\u2248',
    U'\u00B0',
    U'\u2219',
    U'\u00B7',
    U'\u221A',
    U'\u207F',
    U'\u00B2',
    U'\u25A0',
    U'\u00A0',
};

// Characters that have no glyph of their own in CP437 but a customary stand-in.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 3> kAliases{{
    {U'\u03BC', 0xE6},  // Greek mu as the micro sign
    {U'\u03B2', 0xE1},  // Greek beta as sharp s
    {U'\u2126', 0xEA},  // ohm sign as omega
}};

}  // namespace

char32_t cp437_glyph(std::uint8_t code) {
    if (code < 32) return kControlGlyphs[code];
    if (code == 127) return U'\u2302';
    if (code == 255) return U' ';
    if (code < 128) return code;
    return kUpperHalf[code - 128];
}

std::optional<std::uint8_t> cp437_from_unicode(char32_t ch) {
    // Control characters pass as their own codes, so U+0007 gives 7, while the bullet that
    // pictures code 7 is in neither table below and gives nothing.
    if (ch < 128) return static_cast<std::uint8_t>(ch);
    const auto* found = std::find(kUpperHalf.begin(), kUpperHalf.end(), ch);
    if (found != kUpperHalf.end()) {
        // U+00E9 stands at index 2 and gives 130, which is 0x82.
        return static_cast<std::uint8_t>(128 + (found - kUpperHalf.begin()));
    }
    // Aliases work inwards only: U+03BC gives 0xE6, but 0xE6 shows as U+00B5.
    for (const auto& [alias, code] : kAliases) {
        if (alias == ch) return code;
    }
    return std::nullopt;
}

// Separates two kinds of character without a code: the controls 0x80 to 0x9F and private use give
// nothing, any other gives a question mark, as U+20AC does.
std::optional<std::uint8_t> cp437_taken_in(char32_t ch) {
    if (const std::optional<std::uint8_t> code = cp437_from_unicode(ch)) return code;
    const bool control = ch >= 0x80 && ch < 0xA0;
    const bool private_use = (ch >= 0xE000 && ch <= 0xF8FF) || ch >= 0xF0000;
    if (control || private_use) return std::nullopt;
    return static_cast<std::uint8_t>('?');
}

// Reads one character from the front of the text, which must not be empty. The size in the result
// is the number of bytes it accounts for, also when they form no character, so a caller can step
// over them.
Utf8Step decode_utf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {Utf8Step::Kind::Character, lead, 1};
    std::size_t size = 0;
    char32_t ch = 0;
    // Bounds for the next byte. Some lead bytes narrow them for the second byte, which is enough
    // to rule out overlong forms, surrogates and values beyond the last code point.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only encode characters below 0x80, which take
    // one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        ch = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        ch = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        ch = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return {Utf8Step::Kind::Malformed, 0, 1};
    }
    for (std::size_t i = 1; i < size; ++i) {
        // The text ends inside a character that is valid so far; the size covers all of its bytes
        // present.
        if (i == text.size()) return {Utf8Step::Kind::Incomplete, 0, i};
        const auto byte = static_cast<unsigned char>(text[i]);
        // The offending byte is not counted, as it may begin a character itself: 0xE2 0x41 is
        // malformed with size 1, and 0x41 is read next.
        if (byte < low || byte > high) return {Utf8Step::Kind::Malformed, 0, i};
        // Each byte adds six bits: 0xE2 0x82 0xAC goes from 0x2 through 0x82 to 0x20AC.
        ch = (ch << 6) | (byte & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {Utf8Step::Kind::Character, ch, size};
}

// Malformed or cut-off input rejects the whole text, while a valid character that CP437 lacks only
// becomes a question mark.
std::optional<std::string> utf8_to_cp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Step step = decode_utf8(text);
        if (step.kind != Utf8Step::Kind::Character) return std::nullopt;
        out += static_cast<char>(cp437_from_unicode(step.ch).value_or('?'));
        text.remove_prefix(step.size);
    }
    return out;
}

std::string utf8_to_cp437_lossy(std::string_view text) {
    if (std::optional<std::string> converted = utf8_to_cp437(text)) return *std::move(converted);
    // One bad sequence puts the whole text on this path: each byte from 0x80 up becomes its own
    // question mark, so even a valid two-byte character turns into two.
    std::string out(text);
    for (char& byte : out) {
        if (static_cast<unsigned char>(byte) >= 0x80) byte = '?';
    }
    return out;
}

void append_utf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        // U+2514 has the bit groups 0x2, 0x14 and 0x14 and gives 0xE2 0x94 0x94.
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

std::string cp437_to_utf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char code : text) {
        // A newline stays a line break; through the glyph table code 10 would come out as the
        // picture U+25D9, just as a tab comes out as U+25CB.
        if (code == '\n') {
            out += '\n';
        } else {
            append_utf8(out, cp437_glyph(code));
        }
    }
    return out;
}

}  // namespace primola
