// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/cp437_literal.h"

#include "core/cp437.h"

namespace primola::harness {

// Turns each UTF-8 sequence into its code point and that into one CP437 byte, first by
// cp437_from_unicode, then by searching the glyphs of all 256 codes; a character found by neither
// adds nothing.
std::string cp437(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // For ╔ (E2 95 94) the mask is 0x0F, leaving 2; the two following bytes make it 0x2554.
        char32_t ch = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k)
            ch = (ch << 6) | (utf8[i + k] & 0x3F);
        i += length;
        if (auto code = cp437_from_unicode(ch)) {
            out += static_cast<char>(*code);
            continue;
        }
        for (int code = 0; code < 256; ++code) {
            if (cp437_glyph(static_cast<std::uint8_t>(code)) == ch) {
                out += static_cast<char>(code);
                break;
            }
        }
    }
    return out;
}

}  // namespace primola::harness
