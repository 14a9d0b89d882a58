// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/notes_frame.h"

#include "core/colors.h"
#include "page/box.h"
#include "page/glyphs.h"

namespace primola::notes {

namespace {

// Each page, the sheet-length question and the closing message start from this one constant box.
constexpr Box kNotesBox{
    {3, 21},
    {glyph::kSingleLeftJunction, glyph::kSingleHorizontal, glyph::kSingleRightJunction},
    true};

}  // namespace

void draw_notes_frame(Console& console) {
    console.poll_break();
    // Comes before set_color, so the blanks take the colours the caller left.
    console.clear_screen();
    console.set_color(color::kYellow, color::kBlue);
    draw_box(console, kNotesBox);
}

}  // namespace primola::notes
