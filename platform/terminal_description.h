// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal's description (terminfo, by TERM) and the environment say the terminal can
// do, in the terms the frame writer and the backend use.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/frame_writer.h"

namespace primola {

struct TerminalDescription {
    TerminalTraits traits;
    std::string enter_screen;  // the alternate screen; empty where the terminal has none
    std::string leave_screen;
    std::string keypad_on;
    std::string keypad_off;
    // Read with the rest, so that a program started by another of the suite is told it too.
    std::string bell_code;           // empty: BEL
    bool sets_cursor_style = false;  // DECSCUSR
    // Rows and columns as the description gives them, 0 where it gives none.
    std::pair<int, int> size{0, 0};

    // The DECSCUSR sequence of a style; empty where the terminal cannot set the style.
    std::string cursor_style(int style) const;
    // A string capability of the terminal, padding left out; empty when it has none.
    static std::string capability(const char* name);
};

// Loads the description of TERM for the terminal on standard output; on failure nullopt, with the
// reason in `error` in the users' words. Where the program before handed on its answers for the
// same TERM, the description is read only for what they do not tell.
std::optional<TerminalDescription> load_terminal_description(std::string& error);

// The description's answers this program has had, for the program of the suite that replaces
// it; and, in that program, taking them before the description is loaded. Bytes that are not
// such answers are left aside.
std::string description_answers_to_hand_on();
void take_handed_on_description_answers(std::string_view bytes);

}  // namespace primola
