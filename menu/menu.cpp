#include "menu/menu.h"

#include "core/key_codes.h"
#include "page/letterhead.h"

namespace primola::menu {

namespace {

constexpr int kPageForeground = 14;
constexpr int kPageBackground = 1;
constexpr int kHelpForeground = 11;

// The texts built once at start-up and used for every drawing.
struct PageTexts {
    Text bar = repeat_char(76, glyph::double_horizontal);
    Text enter_key = Text(glyph::enter_key);
};

void write_at(Console& console, int row, int column, std::string_view text, bool end_line = true) {
    console.move_cursor(row, column, CursorVisibility::Hidden);
    console.write_text(text, end_line);
}

void draw_menu_page(Console& console, const PageTexts& texts) {
    console.set_color(kPageForeground, kPageBackground);
    const Text top = Text(glyph::top_left) + texts.bar + Text(glyph::top_right);
    const Text separator = Text(glyph::left_junction) + texts.bar + Text(glyph::right_junction);
    const Text bottom = Text(glyph::bottom_left) + texts.bar + Text(glyph::bottom_right);
    write_at(console, 1, 2, top);
    for (int row = 2; row <= 23; ++row) {
        write_at(console, row, 2, glyph::double_vertical, false);
        console.write_blanks(76);
        console.write_text(glyph::double_vertical);
    }
    write_at(console, 11, 2, separator);
    write_at(console, 22, 2, separator);
    // A line end on row 24 would scroll the page.
    write_at(console, 24, 2, bottom, false);

    console.set_color(kHelpForeground, kPageBackground);
    write_at(console, 23, 6, " Scelta con FRECCE e " + texts.enter_key + " ");
    write_at(console, 23, 55, " ESC = USCITA ");

    console.set_color(kPageForeground, kPageBackground);
    for (int row = 2; row <= 10; ++row) {
        console.move_cursor(row, 4, CursorVisibility::Hidden);
        console.write_blanks(74);
        console.write_text("");
    }
    for (const LetterheadLine& line : letterhead)
        write_at(console, line.row, line.column, line.text);
    write_at(console, 6, 33, " ***** ");
    write_at(console, 8, 31, " I L  B M I ");
    write_at(console, 10, 4, credit_line);
}

Text wait_key(Console& console) {
    for (;;) {
        if (Text key = console.wait_key(); !key.empty()) return key;
    }
}

[[noreturn]] void leave_menu(Program& program) {
    program.console.set_color(7, 0);
    program.console.clear_screen();
    end_program(program);
}

// Compares the whole rest of the key, so a typed "H" or "P" moves nothing.
bool is_extended(const Text& key, int scan_code) {
    return key.size() == 2 && static_cast<unsigned char>(key[1]) == scan_code;
}

[[noreturn]] void highlight_entry(Program& program, int n) {
    Console& console = program.console;
    for (;;) {
        console.set_color(0, 11);
        for (const MenuEntry& entry : kEntries)
            write_at(console, entry.row, kEntryColumn, entry.plain);
        const MenuEntry& chosen = kEntries[n - 1];
        console.set_color(14, 0);
        write_at(console, chosen.row, kEntryColumn, chosen.highlighted);
        for (;;) {
            console.move_cursor(20, 10, CursorVisibility::Hidden);
            const Text key = wait_key(console);
            if (is_extended(key, scan::kUp)) {
                n = n == 1 ? 3 : n - 1;
                break;
            }
            if (is_extended(key, scan::kDown)) {
                n = n == 3 ? 1 : n + 1;
                break;
            }
            if (char_code(key) == control::kEsc) leave_menu(program);
            if (char_code(key) == control::kEnter) run_program(program, chosen.program);
        }
    }
}

}  // namespace

void run_menu(Program& program) {
    Console& console = program.console;
    console.set_color(kPageForeground, kPageBackground);
    console.clear_screen();
    console.set_cursor_shape(kHalfBlockCursor);
    // A program that cannot be started is not reported: the page comes back with entry 2.
    for (;;) {
        try {
            const PageTexts texts;
            draw_menu_page(console, texts);
            highlight_entry(program, kFirstHighlighted);
        } catch (const Failure&) {
        }
    }
}

}  // namespace primola::menu
