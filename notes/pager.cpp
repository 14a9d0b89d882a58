// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/pager.h"

#include <array>
#include <optional>

#include "console/line_input.h"
#include "core/colors.h"
#include "notes/print_job.h"

namespace primola::notes {

namespace {

// Runs the viewer as a loop that draws the command line, reads one command and looks it up in a
// fixed table. The text is loaded once, before the loop; each round hands on the number of the
// page that an empty command shows, which show_page returns. The loop has no exit of its own: M
// goes to the menu, here or at the print question.
constexpr int kTextColumn = 8;

// The first text covers columns 4-12 and the second 12-32, so each ends on the blank where a later
// one begins.
struct CommandText {
    int row;
    int column;
    std::string_view text;
};

// In this order: where two texts meet, the later one wins.
constexpr std::array<CommandText, 5> kCommandTexts{{
    {22, 4, " SCELTE: "},
    {22, 12, " <\xC4\xC4\xD9 = Pag. avanti  "},
    {22, 57, " S  e <\xC4\xC4\xD9 = Stampa   "},
    {23, 12, " N\xF8 e <\xC4\xC4\xD9 = N\xF8 Pag. "},
    {22, 32, " * I  e <\xC4\xC4\xD9 = Indice *"},
}};

enum class Action { ShowPage, StartAgain, Print, LeaveForMenu };

struct Command {
    std::string_view text;
    Action action;
    // Read for ShowPage alone; the other actions leave it at 0.
    int page = 0;
};

// Compared exactly, so "01", "14" or "x" match nothing. An empty command is the next page.
constexpr std::array<Command, 20> kCommands{{
    {"1", Action::ShowPage, 1},
    {"2", Action::ShowPage, 2},
    {"3", Action::ShowPage, 3},
    {"4", Action::ShowPage, 4},
    {"5", Action::ShowPage, 5},
    {"6", Action::ShowPage, 6},
    {"7", Action::ShowPage, 7},
    {"8", Action::ShowPage, 8},
    {"9", Action::ShowPage, 9},
    {"10", Action::ShowPage, 10},
    {"11", Action::ShowPage, 11},
    {"12", Action::ShowPage, 12},
    {"13", Action::ShowPage, kIndexPage},
    {"I", Action::ShowPage, kIndexPage},
    {"i", Action::ShowPage, kIndexPage},
    {"***", Action::StartAgain},
    {"S", Action::Print},
    {"s", Action::Print},
    {"M", Action::LeaveForMenu},
    {"m", Action::LeaveForMenu},
}};

std::optional<Command> find_command(std::string_view text) {
    for (const Command& command : kCommands) {
        if (command.text == text) return command;
    }
    return std::nullopt;
}

}  // namespace

// The page must be 1-13, as nothing here checks it. Page 13 ends at slot 20 * 12 + 20 = 260, and
// its return value, 14, is left for the caller to wrap.
int show_page(Console& console, const NotesText& text, int page) {
    draw_notes_frame(console);
    for (int line = 1; line <= kPageLines; ++line) {
        console.poll_break();
        console.move_cursor(line + 1, kTextColumn);
        console.set_color(color::kBrightWhite, color::kBlue);
        console.write_text(text.page_line(page, line), false);
    }
    return page + 1;
}

void draw_command_line(Console& console) {
    console.poll_break();
    console.set_color(color::kLightCyan, color::kBlue);
    for (const CommandText& part : kCommandTexts) {
        console.poll_break();
        console.move_cursor(part.row, part.column, CursorVisibility::Hidden);
        console.write_text(part.text);
    }
}

void run_pager(Program& program, PrinterChannel& printer) {
    Console& console = program.console;
    console.poll_break();
    console.clear_screen();
    // Set for the first frame, which clears the screen in the colours in force.
    console.set_color(color::kBlack, color::kBlue);
    const NotesText text = load_notes_text(console, program.host);
    int page_number = show_page(console, text, 1);

    for (;;) {
        draw_command_line(console);
        console.poll_break();
        console.move_cursor(kPromptRow, kPromptColumn, CursorVisibility::Shown);
        const Text command_text = input_line(console, kMenuPrompt);

        console.poll_break();
        if (command_text.empty()) {
            // After page 13 the number is 14, which wraps to page 1.
            page_number = show_page(console, text, page_number <= kNotesPages ? page_number : 1);
            continue;
        }
        const std::optional<Command> command = find_command(command_text);
        // An unknown command leaves the page and its successor as they were.
        if (!command) continue;
        switch (command->action) {
            case Action::ShowPage:
                page_number = show_page(console, text, command->page);
                break;
            case Action::StartAgain:
                // As at start-up: page 1 at once, then a command is read again.
                page_number = show_page(console, text, 1);
                break;
            case Action::Print:
                // The page number is kept: after printing from page 4, an empty command shows page
                // 5.
                print_notes(program, printer);
                break;
            case Action::LeaveForMenu:
                hand_over_to_menu(program);
        }
    }
}

}  // namespace primola::notes
