// SPDX-License-Identifier: GPL-3.0-or-later
// The menu's and the calculators' pages as they look on the screen, and the calculators'
// reports as the printer receives them.
#pragma once

#include <string>
#include <vector>

#include "harness/printed_report.h"
#include "harness/pty_terminal.h"

namespace primola::harness {

// The number of glyphs of a UTF-8 text, one screen column each.
inline int glyph_count(const std::string& utf8) {
    int glyphs = 0;
    for (const char byte : utf8)
        glyphs += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return glyphs;
}

// `utf8` with blanks after it to `width` glyphs.
inline std::string padded(const std::string& utf8, int width) {
    return utf8 + std::string(static_cast<std::size_t>(width - glyph_count(utf8)), ' ');
}

// A text expected on the screen from its row and column on.
struct PlacedText {
    int row;
    int col;
    std::string text;
};

// Row 2 of the menu's and the calculators' framed pages: the letterhead's first line.
// The screen's rows joined, so that a line wrapped at the right edge reads as one.
inline std::string unwrapped(const PtyTerminal& t) {
    std::string text;
    for (int row = 1; row <= t.rows(); ++row)
        text += t.row_text(row);
    return text;
}

inline const std::string kLetterheadRow =
    " ║               ARMENTIS * Studio Consulenza Nutrizionale                    ║";
inline const std::string kMenuHelpRow =
    " ║    Scelta con FRECCE e <──┘                         ESC = USCITA           ║";

inline bool cursor_shown_at(const PtyTerminal& t, int row, int col) {
    const PtyTerminal::Cursor at = t.cursor();
    return at.visible && at.row == row && at.col == col;
}

// The frame's bottom right corner, the last glyph of a framed page.
inline bool frame_closed(const PtyTerminal& t) {
    return t.text_at(24, 79, 1) == "╝";
}

// --- PRIMOLA ---

// The menu's page complete, entry 2 highlighted as at every start.
inline bool menu_page_drawn(const PtyTerminal& t) {
    return t.text_at(15, 25, 11) == "-> IL B M I" && frame_closed(t) &&
           t.text_at(2, 1, glyph_count(kLetterheadRow)) == kLetterheadRow;
}

// The menu's page complete and waiting, the cursor hidden.
inline bool menu_drawn(const PtyTerminal& t) {
    return menu_page_drawn(t) && !t.cursor().visible;
}

// The fatal report's or the break stop's key prompt, anywhere on the screen.
inline bool key_prompt_shown(const PtyTerminal& t) {
    return t.screen_text().find("Press any key to return to system") != std::string::npos;
}

// --- QUIRNO ---

inline const std::string kNotesMenuPrompt = " M  e <──┘ = Torna a MENU ";

// The command line drawn under a page, the cursor at `col` (77 on an empty line).
inline bool notes_command_waits(const PtyTerminal& t, int col = 77) {
    return t.text_at(23, 51, 26) == kNotesMenuPrompt && cursor_shown_at(t, 23, col);
}

// The first page of the studio's notes, the command line waiting.
inline bool notes_first_page_waits(const PtyTerminal& t) {
    return t.text_at(2, 8, 22) == "  IL B M I: CHE COS'E'" && frame_closed(t) &&
           notes_command_waits(t);
}

// --- VELT ---

inline const std::string kBmiResultKeys =
    " <──┘ = Un altro B.M.I.  *  S = Stampa            ESC = Torna a MENU";

// The page drawn and its name field waiting with `typed` in it, the cursor on the placeholder
// after it.
inline bool bmi_name_field_holds(const PtyTerminal& t, const std::string& typed) {
    const int length = glyph_count(typed);
    return t.text_at(6, 28, 22) == " IL CALCOLO DEL B.M.I." && frame_closed(t) &&
           cursor_shown_at(t, 10, 18 + length) && t.text_at(10, 18, length + 1) == typed + "▬";
}

inline bool bmi_name_field_waits(const PtyTerminal& t) {
    return bmi_name_field_holds(t, "");
}

// The results written and the final wait begun, the cursor hidden: row 21, the verdict, is
// the last row written and row 23 holds the final keys.
inline bool bmi_results_shown(const PtyTerminal& t) {
    return !t.cursor().visible &&
           t.text_at(21, 1, 80).find("rapporto vita/fianchi") != std::string::npos &&
           t.text_at(23, 4, 23) == " <──┘ = Un altro B.M.I.";
}

// Mario Rossi's name and measurements, height to wrist, each ended with Enter.
inline const std::string kMarioTyped = "Mario Rossi\r180\r75\rm\r90\r100\r17\r";

// The BMI page at the final wait after Mario Rossi.
inline const std::vector<PlacedText> kMarioResults{
    {10, 18, "Mario Rossi"},
    {12, 40, "180"},
    {12, 55, " 75.00"},
    {14, 4, " La corporatura è NORMALE"},
    {15, 4, " Il rapporto vita/fianchi è   0.90"},
    {16, 4, " Il valore del B.M.I. è  23.15"},
    {17, 4, " Il peso consigliato è: Min. Kg.  74.53"},
    {18, 4, " Il peso consigliato è: Max. Kg.  77.73"},
    {20, 4, " B.M.I. O.K * Saggia amministrazione delle calorie!"},
    {21, 4, " Il rapporto vita/fianchi è nella norma."},
    {23, 4, kBmiResultKeys},
};

inline std::string bmi_report_for_mario() {
    return printed_report(
        {" B.M.I.  DI: Mario Rossi", "", " L'altezza è:  cm.    180", " Il peso è:    Kg.  75.00",
         " Il sesso è:            m", " La vita è:    cm.     90", " I fianchi:    cm.    100",
         " Il polso è:   cm.     17", " Il rapporto vita/fianchi è   0.90",
         " Il valore del B.M.I. è  23.15", " La corporatura è NORMALE",
         " B.M.I. O.K * Saggia amministrazione delle calorie!",
         " Il peso consigliato è: Min. Kg.  74.53", " Il peso consigliato è: Max. Kg.  77.73",
         " Il rapporto vita/fianchi è nella norma."});
}

// --- CALORIE ---

inline const std::string kCalorieResultKeys =
    " <──┘ = Un altro calcolo  *  S = Stampa           ESC = Torna a MENU";

// One person as typed and the page's answer for them.
struct CaloriePerson {
    std::string name;
    std::string weight_typed;
    std::string activity;
    std::string weight_shown;
    std::string metabolism;
    std::string message;
    std::string minimum;
    std::string maximum;

    // Name, weight and kind of work, each ended with Enter.
    std::string typed() const { return name + "\r" + weight_typed + "\r" + activity + "\r"; }

    std::string maximum_row() const { return " Calorie consumate al dì, massimo: " + maximum; }

    // The page at the final wait.
    std::vector<PlacedText> result_rows() const {
        return {
            {10, 26, padded(name, 40)},
            {12, 4, "VALORI PERSONALI:       peso " + weight_shown},
            {12, 46, "attività svolta " + activity + "      "},
            {15, 4,
             " Il metabolismo basale è: " + metabolism + " (min. di calorie consumate a riposo)"},
            {16, 4, padded(message, 24)},
            {17, 4, " Calorie consumate al dì, minimo:  " + minimum},
            {18, 4, maximum_row()},
            {23, 4, kCalorieResultKeys},
        };
    }
};

// The person whose calorie report the tests print.
inline const CaloriePerson kAnna = {"Anna Bianchi", "70",         "L",
                                    " 70.00",       "  1,680.00", " Il lavoro è sedentario",
                                    "  2,268.00",   "  2,352.00"};

inline bool calorie_name_field_holds(const PtyTerminal& t, const std::string& typed) {
    const int length = glyph_count(typed);
    return t.text_at(6, 22, 32) == " IL CALCOLO DEL CONSUMO CALORICO" && frame_closed(t) &&
           cursor_shown_at(t, 10, 26 + length) && t.text_at(10, 26, length + 1) == typed + "▬";
}

inline bool calorie_name_field_waits(const PtyTerminal& t) {
    return calorie_name_field_holds(t, "");
}

// Row 18 comes after the key line of row 23, so it is the last row the page changes.
inline PtyTerminal::Predicate calorie_results_shown(const CaloriePerson& person) {
    return [maximum_row = person.maximum_row()](const PtyTerminal& t) {
        return !t.cursor().visible && t.text_at(23, 4, 68) == kCalorieResultKeys &&
               t.text_at(18, 4, 45) == maximum_row;
    };
}

inline std::string calorie_report_for_anna() {
    return printed_report(
        {" CONSUMO CALORICO DI: Anna Bianchi", "", " Il peso è Kg.:  70.00",
         " Il metabolismo basale (min. di calorie consumate a riposo) è:   1,680.00", "",
         " Il lavoro è sedentario", " Calorie consumate al dì, minimo:    2,268.00",
         " Calorie consumate al dì, massimo:   2,352.00"});
}

}  // namespace primola::harness
