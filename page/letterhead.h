// The studio's letterhead: shown on the framed pages and printed at the head of the reports.
#pragma once

#include <array>
#include <string_view>

namespace primola {

struct LetterheadLine {
    int row;
    int column;
    std::string_view text;
};

inline constexpr std::array<LetterheadLine, 3> letterhead{{
    {2, 17, " ARMENTIS * Studio Consulenza Nutrizionale"},
    {3, 19, " Dott. Aldo Brivonte  Medico Chirurgo "},
    {4, 14, "Via Olmo 14 - Arvena (XY.) * Tel. 555101 - 555202"},
}};

// CP437 codes of the box-drawing glyphs and signs the pages are drawn with.
namespace glyph {
inline constexpr int double_horizontal = 205;                   // ═
inline constexpr std::string_view double_vertical = "\xBA";     // ║
inline constexpr std::string_view top_left = "\xC9";            // ╔
inline constexpr std::string_view top_right = "\xBB";           // ╗
inline constexpr std::string_view bottom_left = "\xC8";         // ╚
inline constexpr std::string_view bottom_right = "\xBC";        // ╝
inline constexpr std::string_view left_junction = "\xCC";       // ╠
inline constexpr std::string_view right_junction = "\xB9";      // ╣
inline constexpr std::string_view enter_key = "<\xC4\xC4\xD9";  // <──┘
}  // namespace glyph

}  // namespace primola
