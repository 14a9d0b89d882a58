#include "notes/notes_text.h"

#include "notes/notes_file.h"

namespace primola::notes {

NotesText load_notes_text(Console& console, const std::filesystem::path& directory) {
    NotesText text;
    console.poll_break();
    TextFile file = TextFile::open(directory / kScreenTextFile);
    for (int slot = 1; slot <= kNotesCapacity; ++slot) {
        console.poll_break();
        Text& item = text.slots[static_cast<std::size_t>(slot)];
        item = read_text_item(file);
        if (item == kEndMarker) break;
    }
    return text;
}

}  // namespace primola::notes
