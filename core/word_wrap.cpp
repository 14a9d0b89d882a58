// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/word_wrap.h"

#include <algorithm>

namespace primola {

namespace {

// Breaks UTF-8 text into lines measured in glyphs, a glyph being each byte that does not continue
// a sequence. Words are taken one at a time and gathered in a pending line, which is ended when
// the next word does not fit.
bool continues_glyph(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::size_t glyph_count(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char byte) { return !continues_glyph(byte); }));
}

// The bytes of the first `glyphs` glyphs.
std::size_t bytes_of_glyphs(std::string_view utf8, std::size_t glyphs) {
    std::size_t end = 0;
    // It stops at the first byte of the glyph after the last wanted one, so continuation bytes
    // stay with their glyph: one glyph of "èa" is two bytes.
    for (std::size_t seen = 0; end < utf8.size(); ++end) {
        if (!continues_glyph(utf8[end]) && seen++ == glyphs) break;
    }
    return end;
}

}  // namespace

std::vector<std::string> wrap_words(std::string_view utf8, int width) {
    const auto room = static_cast<std::size_t>(std::max(width, 1));
    std::vector<std::string> lines;
    std::string line;
    std::size_t line_glyphs = 0;
    auto end_line = [&] {
        lines.push_back(std::move(line));
        line.clear();
        line_glyphs = 0;
    };
    while (!utf8.empty()) {
        const std::size_t blank = utf8.find(' ');
        std::string_view word = utf8.substr(0, blank);
        utf8.remove_prefix(blank == std::string_view::npos ? utf8.size() : blank + 1);
        if (word.empty()) continue;
        std::size_t glyphs = glyph_count(word);
        // The 1 is the blank between: with room for 10, a line of 5 takes a word of 4 but not one
        // of 5.
        if (line_glyphs > 0 && line_glyphs + 1 + glyphs > room) end_line();
        // The pending line is empty by now, since a word longer than the room has just ended it,
        // so the pieces keep their order.
        while (glyphs > room) {
            const std::size_t cut = bytes_of_glyphs(word, room);
            lines.emplace_back(word.substr(0, cut));
            word.remove_prefix(cut);
            glyphs -= room;
        }
        if (glyphs == 0) continue;
        if (line_glyphs > 0) {
            line += ' ';
            ++line_glyphs;
        }
        line += word;
        line_glyphs += glyphs;
    }
    if (line_glyphs > 0) end_line();
    return lines;
}

}  // namespace primola
