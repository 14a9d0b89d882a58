// SPDX-License-Identifier: GPL-3.0-or-later
// The line editor of the keyboard line input as pure state: the line, the cursor and the insert
// mode, changed one key text at a time. It draws nothing; it reports what a key changed so that
// the echo can show it.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/text.h"

namespace primola {

// The positions of the line that a key changed, first up to last - 1. A position at or past the
// end of the line held a character that is gone: it now shows a blank.
struct LineSpan {
    int first = 0;
    int last = 0;

    bool empty() const { return first >= last; }
    friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

enum class KeyOutcome : std::uint8_t {
    Taken,    // the key did its work; the line, the cursor or the insert mode may have changed
    Refused,  // the bell: the line, the cursor and the insert mode are as they were
    Ended,    // Enter: the line is complete and the cursor stands after its end
};

struct KeyResult {
    KeyOutcome outcome = KeyOutcome::Taken;
    LineSpan changed;  // empty unless the line changed

    friend bool operator==(const KeyResult&, const KeyResult&) = default;
};

// Starts with an empty line in overwrite mode. Always 0 <= cursor() <= length() <= kMaxLength.
class LineEditor {
  public:
    static constexpr int kMaxLength = 255;

    // Takes a key text as the Console's key read gives it: one character, or code 0 and a scan
    // code.
    KeyResult take_key(std::string_view key);

    const Text& line() const { return line_; }
    int length() const { return static_cast<int>(line_.size()); }
    int cursor() const { return cursor_; }
    bool insert_mode() const { return insert_mode_; }

  private:
    KeyResult take_character(std::uint8_t code);
    KeyResult take_extended(std::uint8_t scan);
    // Puts the text at the cursor, over the characters there or, in insert mode, before them.
    KeyResult put_text(const Text& text);
    // Removes count characters from first on; the cursor goes to first.
    KeyResult erase(int first, int count);
    KeyResult move_to(int position);
    KeyResult move_right();
    int previous_word_start() const;
    int next_word_start() const;

    Text line_;
    int cursor_ = 0;
    bool insert_mode_ = false;
};

}  // namespace primola
