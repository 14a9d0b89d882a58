// SPDX-License-Identifier: GPL-3.0-or-later
// One key as the keyboard delivers it, before the Console turns it into a key text.
#pragma once

#include <cstdint>

namespace primola {

struct KeyEvent {
    enum class Kind : std::uint8_t {
        Character,   // a key with a CP437 character code
        Extended,    // a key without one: code 0 followed by the scan code
        Break,       // Ctrl+C, or a terminal's Break / Ctrl+Pause key
        Pause,       // Ctrl+S, or a terminal's Pause key
        EchoToggle,  // Ctrl+P: the screen echo to the printer on or off
    };
    Kind kind;
    std::uint8_t code = 0;  // the character code, or the scan code of an extended key

    // Break, Pause and the echo toggle belong to the keyboard watch, not to the program's reads.
    constexpr bool is_watched() const { return kind != Kind::Character && kind != Kind::Extended; }

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace primola
