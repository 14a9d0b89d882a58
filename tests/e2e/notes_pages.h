// SPDX-License-Identifier: GPL-3.0-or-later
// The notes viewer's pages as the end-to-end tests expect them on the screen, and its sheets as
// the printer receives them, both from the studio's notes files of the ready-to-run folder.
#pragma once

#include <string>
#include <vector>

#include "core/cp437.h"
#include "harness/pty_terminal.h"
#include "harness/suite_pages.h"
#include "notes/notes_file.h"
#include "notes/notes_text.h"
#include "platform/notes_file_source.h"
#include "tests/support/memory_backend.h"

namespace primola::e2e {

// The shipped screen text, as the pages show it in UTF-8.
class ShippedNotes {
  public:
    ShippedNotes() : text_(load()) {}
    std::string line(int page, int line) const {
        return cp437_to_utf8(text_.page_line(page, line));
    }

  private:
    static notes::NotesText load() {
        test_support::MemoryBackend backend;
        Console console(backend);
        return notes::load_notes_text(console, test_support::RecordingHost(PRIMOLA_SUITE_DIR));
    }
    notes::NotesText text_;
};

// Page `page` on the screen with the command line below it, the cursor after the prompt.
inline harness::PtyTerminal::Predicate notes_page_waits(const ShippedNotes& notes, int page) {
    return [&notes, page](const harness::PtyTerminal& t) {
        for (int line : {1, 3, 19}) {
            if (t.text_at(line + 1, 8, 71) != harness::padded(notes.line(page, line), 71))
                return false;
        }
        return harness::notes_command_waits(t);
    };
}

// The shipped print text's lines, as the print job reads them.
inline std::vector<std::string> shipped_print_lines() {
    notes::TextFile file(open_notes_file(std::string(PRIMOLA_SUITE_DIR) + "/TESTO01.prg"));
    std::vector<std::string> lines;
    while (!notes::at_end_of_file(file))
        lines.push_back(notes::read_text_line(file));
    return lines;
}

// The print text's lines on sheets of 66: 60 from line 3 on, the footer on line 65.
inline std::string expected_sheets(const std::vector<std::string>& lines) {
    std::string bytes;
    std::size_t next = 0;
    for (int sheet = 1; next < lines.size() || sheet == 1; ++sheet) {
        for (int line = 1; line <= 66; ++line) {
            if (line >= 3 && line <= 62 && next < lines.size()) bytes += lines[next++];
            if (line == 65) bytes += "                          Pag.  " + std::to_string(sheet);
            bytes += "\r\n";
        }
        if (next == lines.size() && lines.size() % 60 != 0) break;
    }
    return bytes;
}

}  // namespace primola::e2e
