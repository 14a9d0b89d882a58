// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/line_editor.h"
#include "core/key_codes.h"

#include <algorithm>

namespace primola {

namespace {

constexpr std::uint8_t kFirstPrintable = 32;
constexpr int kTabWidth = 8;
constexpr char kBlank = ' ';

// Also the result of a key that moved only the cursor or switched the insert mode, as the span
// covers text alone.
constexpr KeyResult kNothing{KeyOutcome::Taken, {}};
constexpr KeyResult kRefused{KeyOutcome::Refused, {}};

}  // namespace

KeyResult LineEditor::take_key(std::string_view key) {
    if (key.empty()) return kNothing;
    const auto code = static_cast<std::uint8_t>(key[0]);
    if (code != 0) return take_character(code);
    if (key.size() < 2) return kRefused;
    return take_extended(static_cast<std::uint8_t>(key[1]));
}

KeyResult LineEditor::take_character(std::uint8_t code) {
    switch (code) {
        case control::kEnter:
            insert_mode_ = false;
            cursor_ = length();
            return {KeyOutcome::Ended, {}};
        case control::kBackspace:
            // At the start of the line Backspace takes the character under the cursor.
            return cursor_ > 0 ? erase(cursor_ - 1, 1) : erase(0, std::min(1, length()));
        case control::kTab:
            return put_text(Text(kTabWidth - cursor_ % kTabWidth, kBlank));
        case control::kEsc:
            insert_mode_ = false;
            return erase(0, length());
        default:
            break;
    }
    // No control code is written into the line, DEL neither: it would act on the printer echo.
    if (code < kFirstPrintable || code == control::kDelete) return kRefused;
    return put_text(Text(1, static_cast<char>(code)));
}

KeyResult LineEditor::take_extended(std::uint8_t scan) {
    switch (scan) {
        case scan::kLeft:
            return move_to(std::max(cursor_ - 1, 0));
        case scan::kRight:
            return move_right();
        case scan::kHome:
            return move_to(0);
        case scan::kEnd:
            return move_to(length());
        case scan::kCtrlLeft:
            return move_to(previous_word_start());
        case scan::kCtrlRight:
            return move_to(next_word_start());
        case scan::kCtrlEnd:
            insert_mode_ = false;
            return erase(cursor_, length() - cursor_);
        case scan::kDel:
            return erase(cursor_, std::min(1, length() - cursor_));
        case scan::kIns:
            insert_mode_ = !insert_mode_;
            return kNothing;
        case scan::kF11:
        case scan::kF12:
            return kNothing;
        default:
            break;
    }
    if (scan >= scan::kF1 && scan <= scan::kF10) return kNothing;
    return kRefused;
}

KeyResult LineEditor::put_text(const Text& text) {
    const int count = static_cast<int>(text.size());
    // Overwriting lengthens the line only past its end: 8 characters at cursor 6 of a 10-character
    // line give 14.
    const int new_length = insert_mode_ ? length() + count : std::max(length(), cursor_ + count);
    // Tested before anything changes, so a text that does not fit whole is refused whole.
    if (new_length > kMaxLength) return kRefused;
    const int first = cursor_;
    if (insert_mode_) {
        line_.insert(first, text);
    } else {
        line_.replace(first, count, text);
    }
    cursor_ += count;
    // An insertion shifts everything behind it, so the span runs to the new end: one character put
    // in at 2 of 5 gives 2 to 6, overwriting gives 2 to 3.
    return {KeyOutcome::Taken, {first, insert_mode_ ? new_length : cursor_}};
}

KeyResult LineEditor::erase(int first, int count) {
    const int old_length = length();
    line_.erase(first, count);
    cursor_ = first;
    if (count == 0) return kNothing;
    // Up to the old length, so that the positions vacated at the end are redrawn as blanks.
    return {KeyOutcome::Taken, {first, old_length}};
}

// Every cursor key switches insert mode off.
KeyResult LineEditor::move_to(int position) {
    insert_mode_ = false;
    cursor_ = position;
    return kNothing;
}

// At the end of the line Right adds a blank, if there is room for it.
KeyResult LineEditor::move_right() {
    if (cursor_ < length()) return move_to(cursor_ + 1);
    // Comes before insert mode is switched off, since a refused key must leave the mode alone.
    if (length() == kMaxLength) return kRefused;
    insert_mode_ = false;
    return put_text(Text(1, kBlank));
}

// A word is a run of non-blank characters.
int LineEditor::previous_word_start() const {
    int position = cursor_;
    while (position > 0 && line_[position - 1] == kBlank)
        --position;
    // With "ab cd  " and the cursor at 7, the first loop stops at 5 and this one at 3.
    while (position > 0 && line_[position - 1] != kBlank)
        --position;
    return position;
}

// After the last word the next word start is the end of the line.
int LineEditor::next_word_start() const {
    int position = cursor_;
    while (position < length() && line_[position] != kBlank)
        ++position;
    while (position < length() && line_[position] == kBlank)
        ++position;
    return position;
}

}  // namespace primola
