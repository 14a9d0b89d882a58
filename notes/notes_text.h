// SPDX-License-Identifier: GPL-3.0-or-later
// The screen text of the notes viewer: the items of the file QUIRNO in 262 slots, shown as
// 13 pages of 20 lines.
#pragma once

#include <array>

#include "console/console.h"
#include "console/host.h"

namespace primola::notes {

inline constexpr int kNotesCapacity = 262;  // the most items read, and the highest slot
inline constexpr int kNotesPages = 13;
inline constexpr int kPageLines = 20;
inline constexpr int kIndexPage = 13;
inline constexpr std::string_view kEndMarker = "***";
inline constexpr std::string_view kScreenTextFile = "QUIRNO";

// Slot 0 is never used; every slot that no item reaches stays empty.
struct NotesText {
    std::array<Text, kNotesCapacity + 1> slots;

    // Line 1-20 of page 1-13.
    const Text& page_line(int page, int line) const {
        return slots[static_cast<std::size_t>(kPageLines * (page - 1) + line)];
    }
};

// The items of the file QUIRNO that the host opens, up to the end marker or the 262nd item; a
// file that cannot be opened or ends early raises its Failure.
NotesText load_notes_text(Console& console, const Host& host);

}  // namespace primola::notes
