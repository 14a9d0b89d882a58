// SPDX-License-Identifier: GPL-3.0-or-later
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

inline constexpr std::array<LetterheadLine, 3> kLetterhead{{
    {2, 17, " ARMENTIS * Studio Consulenza Nutrizionale"},
    {3, 19, " Dott. Aldo Brivonte  Medico Chirurgo "},
    {4, 14, "Via Olmo 14 - Arvena (XY.) * Tel. 555101 - 555202"},
}};

}  // namespace primola
