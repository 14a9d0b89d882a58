// SPDX-License-Identifier: GPL-3.0-or-later
// CP437 codes of the box-drawing glyphs and signs the pages are drawn with.
#pragma once

#include <string_view>

namespace primola::glyph {

// Holds the glyphs in two forms: horizontals as numbers, since they are repeated to fill a row,
// and the others as strings, joined to text as they stand.
inline constexpr int kDoubleHorizontal = 205;                     // ═
inline constexpr int kSingleHorizontal = 196;                     // ─
inline constexpr std::string_view kDoubleVertical = "\xBA";       // ║
inline constexpr std::string_view kTopLeft = "\xC9";              // ╔
inline constexpr std::string_view kTopRight = "\xBB";             // ╗
inline constexpr std::string_view kBottomLeft = "\xC8";           // ╚
inline constexpr std::string_view kBottomRight = "\xBC";          // ╝
inline constexpr std::string_view kDoubleLeftJunction = "\xCC";   // ╠
inline constexpr std::string_view kDoubleRightJunction = "\xB9";  // ╣
inline constexpr std::string_view kSingleLeftJunction = "\xC7";   // ╟
inline constexpr std::string_view kSingleRightJunction = "\xB6";  // ╢
// Four cells, with hex C4 being 196, the single horizontal. A hex escape swallows any hex digits
// after it, so none may follow directly.
inline constexpr std::string_view kEnterKey = "<\xC4\xC4\xD9";    // <──┘

}  // namespace primola::glyph
