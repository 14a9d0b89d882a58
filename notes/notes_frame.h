// SPDX-License-Identifier: GPL-3.0-or-later
// The notes viewer's own frame, with no letterhead or title, and what its pages share: the
// colours and the prompt that leads back to the menu.
#pragma once

#include <string_view>

#include "console/console.h"

namespace primola::notes {

inline constexpr std::string_view kMenuPrompt = " M  e <\xC4\xC4\xD9 = Torna a MENU ";
inline constexpr int kPromptRow = 23;
inline constexpr int kPromptColumn = 51;

// A double box over columns 2-79 of rows 1-24 with single separators on rows 3 and 21, on a
// screen cleared in the colours in force; the colours are left at the frame's.
void draw_notes_frame(Console& console);

}  // namespace primola::notes
