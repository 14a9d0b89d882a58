// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/notes_text.h"

#include "core/failure.h"
#include "notes/notes_file.h"

namespace primola::notes {

namespace {

// Reads the items up to the marker or the 262nd; Failure 62 when the file ends before either.
NotesText read_items(Console& console, TextFile& file) {
    NotesText text;
    for (int slot = 1; slot <= kNotesCapacity; ++slot) {
        console.poll_break();
        Text& item = text.slots[static_cast<std::size_t>(slot)];
        item = read_text_item(file);
        if (item == kEndMarker) break;
    }
    return text;
}

}  // namespace

// The items are read as their bytes first, and again from UTF-8 when what was read proves to be
// a UTF-8 notes text: nothing beyond the loaded items decides how they are read, so the rest of
// a long file is never read for it. The items' bounds are the same in both readings.
NotesText load_notes_text(Console& console, const Host& host) {
    console.poll_break();
    TextFile file(host.open_notes_file(kScreenTextFile), Encoding::Cp437);
    try {
        NotesText text = read_items(console, file);
        if (!file.read_so_far_is_utf8()) return text;
    } catch (const Failure& failure) {
        if (failure.code() != static_cast<int>(FailureCode::InputPastEndOfFile) ||
            !file.read_so_far_is_utf8()) {
            throw;
        }
    }
    console.poll_break();
    TextFile converted(host.open_notes_file(kScreenTextFile), Encoding::Utf8);
    return read_items(console, converted);
}

}  // namespace primola::notes
