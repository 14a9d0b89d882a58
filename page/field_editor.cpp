// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/field_editor.h"
#include "core/colors.h"
#include "core/key_codes.h"

namespace primola {

namespace {

constexpr int kBlank = ' ';
constexpr int kPlaceholder = 22;  // the short thick bar glyph
constexpr int kPlaceholderForeground = color::kGrey;
constexpr int kEntryForeground = color::kBrightWhite;
constexpr int kEntryBackground = color::kBlack;
constexpr int kComma = 44;
constexpr int kMinus = 45;
constexpr int kPoint = 46;
constexpr int kDigitZero = 48;
constexpr int kDigitNine = 57;

// Every write of the field row starts at its first cell and ends the line.
void write_at_field(Console& console, const Field& field, std::string_view text) {
    console.move_cursor(field.row, field.column, CursorVisibility::Hidden);
    console.write_text(text);
}

// A text field takes every key but the C0 codes and DEL (an extended key begins with code 0):
// a control code in a name would move the page and act on the printer.
bool text_field_takes(int code) {
    return code >= kBlank && code != control::kDelete;
}

bool numeric_field_takes(int code) {
    return code == kComma || code == kMinus || code == kPoint ||
           (code >= kDigitZero && code <= kDigitNine);
}

// What a key adds to the text. The studio writes Italian decimals: in a number field the comma
// is the decimal point.
Text entered_text(const Field& field, const Text& key) {
    if (field.kind == FieldKind::Numeric && char_code(key) == kComma) return char_text(kPoint);
    return key;
}

// The cursor is shown only here, just right of the text; every pass checks for the break key.
Text wait_for_key(Console& console, const Field& field, int length) {
    for (;;) {
        console.poll_break();
        console.move_cursor(field.row, field.column + length, CursorVisibility::Shown);
        if (Text key = console.wait_key(); !key.empty()) return key;
    }
}

// The free positions show the placeholder again, now in the entry colours.
void redraw(Console& console, const Field& field, const Text& text) {
    console.poll_break();
    write_at_field(console, field, repeat_char(field.width, kPlaceholder));
    write_at_field(console, field, text);
}

}  // namespace

EditResult edit_field(Console& console, const Field& field) {
    Text text;
    Text key;

    // The clearing takes the caller's colours, the cell right of the field included.
    console.poll_break();
    write_at_field(console, field, repeat_char(field.width + 1, kBlank));

    console.poll_break();
    console.move_cursor(field.row, field.column, CursorVisibility::Hidden);
    console.set_color(kPlaceholderForeground, kEntryBackground);
    console.write_text(repeat_char(field.width, kPlaceholder));
    console.set_color(kEntryForeground, kEntryBackground);

    for (;;) {
        key = wait_for_key(console, field, text_length(text));

        console.poll_break();
        const int code = char_code(key);
        if (code == control::kBackspace) {
            if (!text.empty()) text = left_text(text, text_length(text) - 1);
            redraw(console, field, text);
            continue;
        }
        if (code == control::kEnter || code == control::kEsc) break;
        if (!(field.kind == FieldKind::Numeric ? numeric_field_takes(code)
                                               : text_field_takes(code)))
            continue;

        console.poll_break();
        text += entered_text(field, key);
        write_at_field(console, field, text);
        if (text_length(text) <= field.width) continue;

        // The over-long key shows for a moment, then goes with the cell right of the field.
        console.flush();
        console.poll_break();
        text = left_text(text, field.width);
        write_at_field(console, field, repeat_char(field.width + 1, kBlank));
        redraw(console, field, text);
    }

    console.poll_break();
    write_at_field(console, field, repeat_char(field.width, kBlank));
    write_at_field(console, field, text);
    return {text, key};
}

}  // namespace primola
