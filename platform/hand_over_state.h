// SPDX-License-Identifier: GPL-3.0-or-later
// What one program of the suite hands to the next across the exec: the user's own terminal
// settings, which the first program recorded, the keys already read from the keyboard,
// whether the terminal's answers are still to come, and what the terminal's description said.
#pragma once

#include <termios.h>

#include <optional>
#include <string>
#include <vector>

#include "core/key_event.h"

namespace primola {

struct HandOverState {
    std::optional<termios> user_settings;  // none when the input is no terminal
    std::vector<KeyEvent> keys;            // decoded, oldest first
    std::string held_bytes;                // read, not yet a whole key: they come after the keys
    // How much longer the terminal's answers to the start's questions are awaited; 0: not.
    int answers_wait_left_ms = 0;
    // What the terminal's description said, as the description's loader hands it on; empty:
    // nothing, the next program reads the description itself.
    std::string description_answers{};
};

namespace hand_over_state {

// Puts the state where the program that replaces this one finds it: in an unnamed memory file
// whose descriptor the exec keeps and the environment names. False when it cannot be done.
bool pass_on(const HandOverState& state);

// Takes the state the previous program of the suite passed on, closing its file and removing the
// variable; nothing for a program started by hand, or when what the variable names is no such
// state.
std::optional<HandOverState> take();

}  // namespace hand_over_state

}  // namespace primola
