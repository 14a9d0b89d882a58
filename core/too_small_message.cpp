// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/too_small_message.h"

#include "core/screen.h"

namespace primola {

namespace {

// "1 colonna", "2 colonne": the count with its noun in the singular or the plural.
std::string counted(int count, const char* singular, const char* plural) {
    // Only exactly 1 takes the singular, so zero reads "0 colonne".
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace

std::vector<std::string> too_small_message_forms(int rows, int columns) {
    // The needed size comes from Screen's constants, so every form follows a change there.
    const std::string needed_columns = std::to_string(Screen::kColumns);
    const std::string needed_rows = std::to_string(Screen::kRows);
    // Columns stand before rows here, the reverse of the parameters' order.
    const std::string needed = needed_columns + "x" + needed_rows;
    // Only the first form uses the window's actual size; the others are the same for any window.
    // Keep the list from longest to shortest, as the header promises, with the bare size last.
    return {
        "Il terminale è troppo piccolo: ha " + counted(columns, "colonna", "colonne") + " e " +
            counted(rows, "riga", "righe") + ", ne servono almeno " + needed_columns + " e " +
            needed_rows + ". Ingrandire la finestra per continuare, o premere Ctrl+C e poi ESC " +
            "per uscire.",
        "Il terminale è troppo piccolo: servono almeno " + needed_columns + " colonne e " +
            needed_rows + " righe. Per uscire: Ctrl+C, poi ESC.",
        "Il terminale è troppo piccolo: servono almeno " + needed_columns + " colonne e " +
            needed_rows + " righe.",
        "Terminale troppo piccolo: serve " + needed + ".",
        "Serve " + needed,
        needed,
    };
}

}  // namespace primola
