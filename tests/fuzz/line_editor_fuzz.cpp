// SPDX-License-Identifier: GPL-3.0-or-later
// The line input's editing under any keys. The editor keeps 0 <= cursor <= length <= 255, a
// refused key changes nothing, and the span it reports holds every position that changed. The
// line input echoes it: while it waits for a key the screen shows the line from where the
// prompt ended, blanks after it, and the cursor at the editing position, however far the line
// has scrolled the text area; it returns the line's one item.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/line_input.h"
#include "core/key_codes.h"
#include "core/line_editor.h"
#include "tests/fuzz/fuzz_check.h"

namespace primola::fuzz {
namespace {

constexpr int kMaxLength = LineEditor::kMaxLength;
constexpr CursorShape kInsertShape{0, 7};
constexpr char kFirstRowTag = 'A';

// A byte 0 and the byte after it are one key without a character, every other byte a character.
std::vector<Text> key_texts(const std::string& bytes) {
    std::vector<Text> keys;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0' && i + 1 < bytes.size()) {
            keys.push_back(bytes.substr(i++, 2));
        } else {
            keys.push_back(bytes.substr(i, 1));
        }
    }
    return keys;
}

char at(const Text& line, int position) {
    return position < static_cast<int>(line.size()) ? line[static_cast<std::size_t>(position)]
                                                    : ' ';
}

// The cursor keys, Esc, Ctrl+End and Enter.
bool switches_insert_off(const Text& key) {
    static constexpr std::string_view kScans = "\x47\x4B\x4D\x4F\x73\x74\x75";
    if (key.size() == 2) return kScans.find(key[1]) != std::string_view::npos;
    return key == "\x1b" || key == "\r";
}

// One key through the editor, checked against the state it had before.
KeyResult take_checked(LineEditor& editor, const Text& key) {
    const Text old_line = editor.line();
    const int old_cursor = editor.cursor();
    const bool old_insert = editor.insert_mode();
    const KeyResult result = editor.take_key(key);

    FUZZ_CHECK(editor.length() == static_cast<int>(editor.line().size()));
    FUZZ_CHECK(0 <= editor.cursor() && editor.cursor() <= editor.length());
    FUZZ_CHECK(editor.length() <= kMaxLength);
    switch (result.outcome) {
        case KeyOutcome::Refused:
            FUZZ_CHECK(editor.line() == old_line && editor.cursor() == old_cursor &&
                       editor.insert_mode() == old_insert && result.changed.empty());
            break;
        case KeyOutcome::Ended:
            FUZZ_CHECK(key == Text(1, static_cast<char>(control::kEnter)));
            FUZZ_CHECK(editor.cursor() == editor.length() && !editor.insert_mode());
            break;
        case KeyOutcome::Taken:
            break;
    }
    // Everything outside the span shows as it did, a position past the end as a blank.
    if (result.changed.empty()) FUZZ_CHECK(editor.line() == old_line);
    const int widest = std::max(editor.length(), static_cast<int>(old_line.size()));
    if (!result.changed.empty()) {
        FUZZ_CHECK(0 <= result.changed.first && result.changed.last <= widest);
    }
    for (int position = 0; position < widest; ++position) {
        const bool inside = position >= result.changed.first && position < result.changed.last;
        FUZZ_CHECK(inside || at(old_line, position) == at(editor.line(), position));
    }
    if (result.outcome != KeyOutcome::Refused && switches_insert_off(key)) {
        FUZZ_CHECK(!editor.insert_mode());
    }
    return result;
}

// The keys typed at the line input one per wait, then Enter for as long as it asks; meanwhile
// a twin editor takes the same keys, and at every wait the screen must show its line.
class TypingBackend : public Backend {
  public:
    TypingBackend(std::vector<Text> keys, Console& console)
        : keys_(std::move(keys)), console_(console) {}

    void present(Screen&, int) override {}
    void pause(std::chrono::milliseconds) override {}
    void read_keys(std::deque<KeyEvent>& keys, bool wait) override {
        if (!wait) return;
        if (!started_ || ended_) start_line();
        check_screen();
        const Text key =
            next_ < keys_.size() ? keys_[next_++] : Text(1, static_cast<char>(control::kEnter));
        const KeyResult result = take_checked(twin_, key);
        widest_ = std::max(widest_, twin_.length());
        ended_ = result.outcome == KeyOutcome::Ended;
        if (key[0] != '\0') {
            keys.push_back({KeyEvent::Kind::Character, static_cast<std::uint8_t>(key[0])});
        } else if (key.size() == 2) {
            keys.push_back({KeyEvent::Kind::Extended, static_cast<std::uint8_t>(key[1])});
        } else {
            // The keyboard never gives a lone code 0; the twin refuses it, so does the input.
            keys.push_back({KeyEvent::Kind::Extended, 1});
        }
    }

    const Text& last_line() const { return twin_.line(); }

  private:
    // A line after "Redo from start" is only followed, not compared: the message and the
    // prompt have scrolled away the rows that tell how far the screen moved.
    void start_line() {
        comparing_ = comparing_ && !started_;
        started_ = true;
        twin_ = LineEditor();
        widest_ = 0;
        const Screen& screen = console_.screen();
        start_row_ = screen.cursor_row();
        start_column_ = screen.cursor_column();
        normal_shape_ = screen.cursor_shape();
    }

    // How many rows the text area has scrolled since the line began, told by the tags that
    // stand in column 1 of the rows above it; none when there are none.
    int scrolled_rows() const {
        if (start_row_ == 1) return 0;
        const auto tag = static_cast<char>(console_.screen().cell(1, 1).code);
        FUZZ_CHECK(tag >= kFirstRowTag && tag < kFirstRowTag + start_row_ - 1);
        return tag - kFirstRowTag;
    }

    // Rows of the line: the first where the prompt ended, the others below it; row 25 never
    // scrolls, so a line begun there goes on at row 24 through a scroll.
    int row_of_segment(int segment, int scrolled) const {
        if (segment == 0 && start_row_ == Screen::kRows) return Screen::kRows;
        return std::min(start_row_, Screen::kTextRows) + segment - scrolled;
    }

    void check_screen() const {
        const Screen& screen = console_.screen();
        FUZZ_CHECK(1 <= screen.cursor_row() && screen.cursor_row() <= Screen::kRows);
        FUZZ_CHECK(1 <= screen.cursor_column() && screen.cursor_column() <= Screen::kPendingColumn);
        FUZZ_CHECK(screen.cursor_shape() == (twin_.insert_mode() ? kInsertShape : normal_shape_));
        if (!comparing_) return;
        const int scrolled = scrolled_rows();
        for (int position = 0; position < std::max(widest_, twin_.length()); ++position) {
            const int offset = start_column_ - 1 + position;
            const int row = row_of_segment(offset / Screen::kColumns, scrolled);
            if (row < 1) continue;
            FUZZ_CHECK(row <= Screen::kRows);
            FUZZ_CHECK(screen.cell(row, offset % Screen::kColumns + 1).code ==
                       static_cast<std::uint8_t>(at(twin_.line(), position)));
        }
        // At the end of the line on a row boundary the cursor waits in the pending advance.
        const int offset = start_column_ - 1 + twin_.cursor();
        if (twin_.cursor() == twin_.length() && offset > 0 && offset % Screen::kColumns == 0) {
            FUZZ_CHECK(screen.in_pending_advance());
            FUZZ_CHECK(screen.cursor_row() ==
                       row_of_segment(offset / Screen::kColumns - 1, scrolled));
        } else {
            FUZZ_CHECK(screen.cursor_column() == offset % Screen::kColumns + 1);
            FUZZ_CHECK(screen.cursor_row() == row_of_segment(offset / Screen::kColumns, scrolled));
        }
    }

    std::vector<Text> keys_;
    Console& console_;
    std::size_t next_ = 0;
    LineEditor twin_;
    bool started_ = false;
    bool ended_ = false;
    bool comparing_ = true;
    int widest_ = 0;
    int start_row_ = 1;
    int start_column_ = 1;
    CursorShape normal_shape_;
};

// A console whose keyboard is the backend; the backend looks at the console's screen.
struct TypingConsole {
    explicit TypingConsole(std::vector<Text> keys)
        : backend(std::move(keys), console), console(backend) {}
    TypingBackend backend;
    Console console;
};

}  // namespace
}  // namespace primola::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace primola;
    using namespace primola::fuzz;
    FuzzInput input(data, size);
    const int row = 1 + input.byte() % Screen::kRows;
    const int column = 1 + input.byte() % Screen::kColumns;
    const std::vector<Text> keys = key_texts(input.rest());

    LineEditor editor;
    FUZZ_CHECK(editor.take_key("").outcome == KeyOutcome::Taken && editor.length() == 0);
    for (const Text& key : keys)
        take_checked(editor, key);

    TypingConsole typing(keys);
    Console& console = typing.console;
    console.clear_screen();
    for (int tagged = 1; tagged < row && tagged <= Screen::kTextRows; ++tagged) {
        console.move_cursor(tagged, 1);
        console.write_text(Text(1, static_cast<char>(kFirstRowTag + tagged - 1)), false);
    }
    // The prompt's one character ends where the line begins, in the pending advance after
    // column 80 too.
    console.move_cursor(row, column, CursorVisibility::Shown);
    const Text item = input_line(console, "?");
    const std::optional<Text> expected = line_item(typing.backend.last_line());
    FUZZ_CHECK(expected && item == *expected);
    return 0;
}
