// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/visible_text.h"

namespace primola {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

std::string hex_escape(std::string_view prefix, unsigned char value, int digits) {
    std::string escape(prefix);
    // Takes four bits at a time from the highest digit down: 0x7F with two digits gives 7, then F.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        escape += kHexDigits[(value >> shift) & 0x0F];
    return escape;
}

// The usual short escapes of C0, by code; 0 where there is none.
char short_escape(unsigned char code) {
    switch (code) {
        case 0x07:
            return 'a';
        case 0x08:
            return 'b';
        case 0x09:
            return 't';
        case 0x0A:
            return 'n';
        case 0x0B:
            return 'v';
        case 0x0C:
            return 'f';
        case 0x0D:
            return 'r';
        case 0x1B:
            return 'e';
        default:
            return 0;
    }
}

}  // namespace

std::string visible_text(std::string_view text, bool keep_line_ends) {
    constexpr unsigned char kC1Lead = 0xC2;
    constexpr unsigned char kC1First = 0x80;
    constexpr unsigned char kC1Last = 0x9F;
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        if (code == '\n' && keep_line_ends) {
            shown += '\n';
        } else if (code < 0x20 || code == 0x7F) {
            // ESC shows as \e, while DEL and codes such as 0x01 have no letter and show as \x7F
            // and \x01.
            const char letter = short_escape(code);
            shown += letter != 0 ? std::string{'\\', letter} : hex_escape("\\x", code, 2);
        } else if (code == kC1Lead && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= kC1First &&
                   static_cast<unsigned char>(text[i + 1]) <= kC1Last) {
            shown += hex_escape("\\u00", static_cast<unsigned char>(text[++i]), 2);
        } else {
            shown += text[i];
        }
    }
    return shown;
}

}  // namespace primola
