// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/line_input.h"

#include <algorithm>

#include "core/key_codes.h"
#include "core/line_editor.h"

namespace primola {

namespace {

constexpr std::string_view kRedoFromStart = "Redo from start";
constexpr std::string_view kItemSeparators = " \t\n";
constexpr char kQuote = '"';
constexpr char kComma = ',';

// Shows the edited line on the screen from where the prompt left the cursor. Position i of the
// line is the cell (start column + i) counted on from the start row, 80 to a row.
class LineEcho {
  public:
    LineEcho(Console& console, CursorShape normal_shape);

    // Writes the changed positions again, shows the insert mode in the cursor shape and puts the
    // cursor at the editing position.
    void show(const LineEditor& editor, LineSpan changed);
    // A direct code 7: the bell sounds and the cursor stays where it is.
    void bell() { console_.screen().write_char(control::kBell); }

  private:
    struct Place {
        int row;
        int column;
    };

    int offset_of(int position) const { return start_column_ - 1 + position; }
    int row_of_segment(int segment) const;
    Place place_of(int position) const;
    bool cursor_at(Place place) const;
    void show_shape(bool insert_mode);
    void show_position(const LineEditor& editor, int position);
    void show_cursor(const LineEditor& editor);
    void write_one(std::uint8_t code);
    void return_to_pending_advance(int row);

    Console& console_;
    CursorShape normal_shape_;
    bool block_shown_ = false;
    int start_column_;  // 81 when the prompt ended in column 80: the line begins on the next row
    int start_row_;     // moves up one row with every scroll of the text area
    // Row 25 never scrolls: a line begun there keeps its first row there, and its next rows
    // come on row 24 through scrolls, as if the line had begun on row 24.
    bool begun_on_row_25_;
};

LineEcho::LineEcho(Console& console, CursorShape normal_shape)
    : console_(console),
      normal_shape_(normal_shape),
      start_column_(console.screen().cursor_column()),
      start_row_(std::min(console.screen().cursor_row(), Screen::kTextRows)),
      begun_on_row_25_(console.screen().cursor_row() == Screen::kRows) {}

int LineEcho::row_of_segment(int segment) const {
    if (segment == 0 && begun_on_row_25_) return Screen::kRows;
    return start_row_ + segment;
}

LineEcho::Place LineEcho::place_of(int position) const {
    const int offset = offset_of(position);
    return {row_of_segment(offset / Screen::kColumns), offset % Screen::kColumns + 1};
}

bool LineEcho::cursor_at(Place place) const {
    const Screen& screen = console_.screen();
    return screen.cursor_row() == place.row && screen.cursor_column() == place.column;
}

// The shape is set before the writes: setting it ends a pending advance.
void LineEcho::show(const LineEditor& editor, LineSpan changed) {
    show_shape(editor.insert_mode());
    for (int position = changed.first; position < changed.last; ++position)
        show_position(editor, position);
    show_cursor(editor);
}

void LineEcho::show_shape(bool insert_mode) {
    if (insert_mode == block_shown_) return;
    block_shown_ = insert_mode;
    const CursorShape shape = insert_mode ? kFullBlockCursor : normal_shape_;
    console_.set_cursor_shape(shape);
}

// A row below the bottom of the text area is reached only by writing on from the pending
// advance after column 80 of the row above, which scrolls.
void LineEcho::show_position(const LineEditor& editor, int position) {
    const Place place = place_of(position);
    if (!cursor_at(place)) {
        const int segment = offset_of(position) / Screen::kColumns;
        if (segment == 0 || place.row <= Screen::kTextRows) {
            console_.move_cursor(place.row, place.column);
        } else {
            return_to_pending_advance(row_of_segment(segment - 1));
        }
    }
    write_one(position < editor.length() ? static_cast<std::uint8_t>(editor.line()[position])
                                         : ' ');
}

// At the end of the line on a row boundary the cursor waits in the pending advance after the
// last character, as writing that character left it.
void LineEcho::show_cursor(const LineEditor& editor) {
    const int offset = offset_of(editor.cursor());
    if (editor.cursor() == editor.length() && offset > 0 && offset % Screen::kColumns == 0) {
        return_to_pending_advance(row_of_segment(offset / Screen::kColumns - 1));
        return;
    }
    const Place place = place_of(editor.cursor());
    if (!cursor_at(place)) console_.move_cursor(place.row, place.column);
}

void LineEcho::write_one(std::uint8_t code) {
    const Screen& screen = console_.screen();
    if (screen.in_pending_advance() && screen.cursor_row() >= Screen::kTextRows) --start_row_;
    console_.write_text(std::string(1, static_cast<char>(code)), false);
}

// Only writing column 80 gets the cursor into the pending advance: the cell is written again
// as it stands, in its own colours.
void LineEcho::return_to_pending_advance(int row) {
    Screen& screen = console_.screen();
    if (screen.in_pending_advance() && screen.cursor_row() == row) return;
    const Cell cell = screen.cell(row, Screen::kColumns);
    console_.move_cursor(row, Screen::kColumns);
    if (cell.attribute == screen.attribute()) {
        write_one(cell.code);
        return;
    }
    const int foreground = screen.foreground();
    const int background = screen.background();
    console_.set_color(foreground_of(cell.attribute), background_of(cell.attribute));
    write_one(cell.code);
    console_.set_color(foreground, background);
}

// Every pass of the wait checks for the break key; an empty key text means no key came yet.
Text next_key(Console& console) {
    for (;;) {
        console.poll_break();
        if (Text key = console.wait_key(); !key.empty()) return key;
    }
}

// Reads the line typed at the cursor until Enter, then advances a line from its end.
Text read_line(Console& console, CursorShape normal_shape) {
    LineEditor editor;
    LineEcho echo(console, normal_shape);
    for (;;) {
        const Text key = next_key(console);
        console.poll_break();
        const KeyResult result = editor.take_key(key);
        if (result.outcome == KeyOutcome::Refused) {
            echo.bell();
            continue;
        }
        echo.show(editor, result.changed);
        if (result.outcome == KeyOutcome::Ended) break;
    }
    console.write_text("", true);
    return editor.line();
}

}  // namespace

Text input_line(Console& console, std::string_view prompt) {
    const CursorShape normal_shape = console.screen().cursor_shape();
    for (;;) {
        console.poll_break();
        console.write_text(prompt, false);
        const Text line = read_line(console, normal_shape);
        if (std::optional<Text> item = line_item(line)) return *item;

        console.poll_break();
        console.write_text("", true);
        console.write_text(kRedoFromStart, false);
        console.write_text("", true);
    }
}

std::optional<Text> line_item(std::string_view line) {
    const std::size_t start = line.find_first_not_of(kItemSeparators);
    if (start == std::string_view::npos) return Text{};
    const std::string_view rest = line.substr(start);

    if (rest.front() == kQuote) {
        const std::size_t closing = rest.find(kQuote, 1);
        if (closing == std::string_view::npos) return Text(rest.substr(1));
        if (rest.find_first_not_of(kItemSeparators, closing + 1) != std::string_view::npos) {
            return std::nullopt;
        }
        return Text(rest.substr(1, closing - 1));
    }

    if (rest.find(kComma) != std::string_view::npos) return std::nullopt;
    return Text(rest.substr(0, rest.find_last_not_of(' ') + 1));
}

}  // namespace primola
