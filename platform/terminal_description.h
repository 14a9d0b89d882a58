// What the terminal's description (terminfo, by TERM) and the environment say the terminal can
// do, in the terms the frame writer and the backend use.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/frame_writer.h"

namespace primola {

struct TerminalDescription {
    TerminalTraits traits;
    std::string enter_screen;  // the alternate screen; empty where the terminal has none
    std::string leave_screen;
    std::string keypad_on;
    std::string keypad_off;
    bool sets_cursor_style = false;  // DECSCUSR
    // Rows and columns as the description gives them, 0 where it gives none.
    std::pair<int, int> size{0, 0};

    // The DECSCUSR sequence of a style; empty where the terminal cannot set the style.
    std::string cursor_style(int style) const;
    // A string capability of the terminal, padding left out; empty when it has none.
    static std::string capability(const char* name);
};

// Loads the description of TERM for the terminal on standard output; on failure nullopt, with the
// reason in `error` in the users' words.
std::optional<TerminalDescription> load_terminal_description(std::string& error);

}  // namespace primola
