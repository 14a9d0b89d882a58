// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/page.h"

#include <string>

#include "core/colors.h"
#include "core/key_codes.h"
#include "page/glyphs.h"

namespace primola {

namespace {

// The field's first two cells blanked, the cursor back on the first.
void blank_field_start(Console& console, const Field& field) {
    console.poll_break();
    console.move_cursor(field.row, field.column, CursorVisibility::Hidden);
    console.write_text("  ", false);
    console.move_cursor(field.row, field.column, CursorVisibility::Hidden);
}

// Row 23 while the name waits, and the start of it that covers it while the values wait.
Text name_keys() {
    return " Nome e " + Text(glyph::kEnterKey) +
           "                       ***            ESC = Torna a MENU";
}

// These 15 cells cover the 12 of " Nome e " and the Enter sign plus three blanks, so the stars and
// the ESC hint further right stay on the row.
Text value_keys() {
    return " Valori e " + Text(glyph::kEnterKey) + " ";
}

}  // namespace

Text result_keys(std::string_view another) {
    return " " + Text(glyph::kEnterKey) + " = " + Text(another) + "  *  S = Stampa ";
}

// ESC is acted on here, before the result goes back, so take_name needs no test for it and looks
// at the text alone.
EditResult edit_or_hand_over(Program& program, const Field& field) {
    EditResult result = edit_field(program.console, field);
    if (char_code(result.key) == control::kEsc) hand_over_to_menu(program);
    return result;
}

// Enter on an empty field gives nullopt with the screen cleared; otherwise the page stays up,
// showing the name and the keys for the values.
std::optional<Text> take_name(Program& program, const NamePage& page) {
    using color::kBlue;
    using color::kBrightWhite;
    using color::kLightCyan;
    Console& console = program.console;
    const Field& field = page.name_field;
    console.poll_break();
    console.clear_screen();
    draw_frame(console, page.title);

    console.set_color(kBrightWhite, kBlue);
    checked_write_at(console, field.row, kLabelColumn, page.name_label);
    console.set_color(kLightCyan, kBlue);
    checked_write_at(console, kKeyLineRow, kLabelColumn, name_keys());
    console.set_color(kBrightWhite, kBlue);
    const EditResult name = edit_or_hand_over(program, field);
    if (name.text.empty()) {
        console.clear_screen();
        return std::nullopt;
    }

    // The editor leaves its black background on the field. Blanking the full width in blue first
    // matters for a short name: with 5 letters in a field of 20, the other 15 cells would stay
    // black.
    console.set_color(kBrightWhite, kBlue);
    console.move_cursor(field.row, field.column, CursorVisibility::Hidden);
    console.write_blanks(field.width);
    checked_write_at(console, field.row, field.column, name.text);
    console.set_color(kLightCyan, kBlue);
    checked_write_at(console, kKeyLineRow, kLabelColumn, value_keys());
    return name.text;
}

// Writes in the colours in force. Only two cells are blanked beforehand, so the picture itself has
// to cover anything typed further right.
void show_number_again(Console& console, const Field& field, std::string_view picture,
                       float value) {
    blank_field_start(console, field);
    console.write_picture(picture, value);
}

void show_text_again(Console& console, const Field& field, std::string_view text) {
    blank_field_start(console, field);
    console.write_text(text);
}

namespace {

constexpr std::string_view kPrinted = " OK Ho stampato.";
// As long as the confirmation, which then covers it.
constexpr std::string_view kPrinting = " In stampa...   ";
constexpr std::string_view kBehindOthers = " In stampa, dopo altri lavori...";

}  // namespace

void show_printed(Console& console, int row) {
    console.poll_break();
    console.move_cursor(row, kLabelColumn, CursorVisibility::Hidden);
    console.set_color(color::kLightCyan, color::kBlue);
    const std::string shown = console.screen().row_text(row);
    // The screen row is read back to see whether the longer wait message is still there. Columns
    // count from 1 and the string from 0, hence the -1; the 16 cells after the confirmation (32 -
    // 16) are the ones it can't cover.
    const std::string_view beyond = std::string_view(shown).substr(
        kLabelColumn - 1 + kPrinted.size(), kBehindOthers.size() - kPrinted.size());
    if (beyond.find_first_not_of(' ') != std::string_view::npos) {
        // The longer wait's words go with it.
        console.write_text(kPrinted, false);
        console.write_blanks(static_cast<int>(beyond.size()));
        // The empty text ends the line, which the first write left open so that the blanks could
        // follow it.
        console.write_text({});
    } else {
        console.write_text(kPrinted);
    }
    console.flush();
}

// Can be called again and again during a wait: the words are written only when they differ from
// those on the row, while the break key is checked on every call.
void show_printing(Console& console, int row, JobWait wait) {
    const std::string_view words = wait == JobWait::BehindOthers ? kBehindOthers : kPrinting;
    const std::string row_text = console.screen().row_text(row);
    const std::string_view shown =
        std::string_view(row_text).substr(kLabelColumn - 1, kBehindOthers.size());
    if (!shown.starts_with(words)) {
        console.move_cursor(row, kLabelColumn, CursorVisibility::Hidden);
        console.set_color(color::kLightCyan, color::kBlue);
        console.write_text(words, false);
        // Going from the 32-character message to the 16-character one leaves 16 old cells to
        // blank. The other way round the sizes are equal and nothing is left over.
        if (words.size() < shown.size() &&
            shown.substr(words.size()).find_first_not_of(' ') != std::string_view::npos) {
            console.write_blanks(static_cast<int>(shown.size() - words.size()));
        }
        // On the terminal at once: the printer may take a while.
        console.flush();
    }
    console.poll_break();
}

// Enter is the one key that returns from the loop, with the screen cleared for what comes next.
// After S the loop goes on, so the report can be printed more than once; keys without a meaning
// here are ignored.
void wait_result_key(Program& program, const std::function<void()>& print_report) {
    Console& console = program.console;
    for (;;) {
        console.poll_break();
        const Text key = console.wait_key();
        // A wait can end without a key; going round again checks the break key before the next
        // one.
        if (key.empty()) continue;
        if (char_code(key) == control::kEnter) {
            console.clear_screen();
            return;
        }
        if (char_code(key) == control::kEsc) hand_over_to_menu(program);
        if (key == "S" || key == "s") print_report();
    }
}

}  // namespace primola
