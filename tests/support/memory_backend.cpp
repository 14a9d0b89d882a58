// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/memory_backend.h"

#include "core/cp437.h"

namespace primola::test_support {

// Scripted keys wait in one queue that read_keys drains, while present keeps a copy of the screen
// for each blocking read to add to seen.
void MemoryBackend::type(std::string_view characters) {
    for (char ch : characters)
        type_key({KeyEvent::Kind::Character, static_cast<std::uint8_t>(ch)});
}

void MemoryBackend::type_key(KeyEvent key) {
    script_.push_back({key, false});
}

void MemoryBackend::type_ahead(KeyEvent key) {
    script_.push_back({key, true});
}

void MemoryBackend::present(Screen& screen, int rung) {
    ++presents;
    bells += rung;
    // Copied before the callback, so on_present already finds this frame in last_presented().
    last_presented_ = screen;
    if (on_present) on_present(screen);
    screen.mark_clean();
}

void MemoryBackend::read_keys(std::deque<KeyEvent>& keys, bool wait) {
    looks_since_wait_ = wait ? 0 : looks_since_wait_ + 1;
    // With a limit of 3, the fourth look in a row without a wait throws; 0 turns the check off.
    if (most_looks_between_waits > 0 && looks_since_wait_ > most_looks_between_waits)
        throw Spinning{};
    if (wait) {
        ++blocking_waits;
        // Stored before the empty check, so the screen at the wait that throws ScriptExhausted is
        // kept too.
        seen.push_back(last_presented_);
        if (script_.empty()) throw ScriptExhausted{};
    }
    // Stops at the first key not typed ahead, which keeps the script's order.
    while (!script_.empty() && script_.front().ahead) {
        keys.push_back(script_.front().key);
        script_.pop_front();
    }
    // If keys is still empty, the loop took nothing, so the script checked above still has a
    // front.
    if (wait && keys.empty()) {
        keys.push_back(script_.front().key);
        script_.pop_front();
    }
}

std::vector<std::uint8_t> row_attributes(const Screen& screen, int row) {
    std::vector<std::uint8_t> attributes;
    // Columns count from 1, so column 1 lands at index 0.
    for (int column = 1; column <= Screen::kColumns; ++column) {
        attributes.push_back(screen.cell(row, column).attribute);
    }
    return attributes;
}

}  // namespace primola::test_support
