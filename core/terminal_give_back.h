// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes that give the user's terminal back as it was before the suite, built from the
// terminal description's own strings: one rule for the programs' every way out and for the
// launcher after a suite that could not give it back itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/window_size.h"

namespace primola {

// A description's string without its padding ($<5>, $<2*/>), which is for terminals on slow
// lines; none of today's needs it.
std::string without_padding(std::string_view bytes);

// The codes that hide and show the cursor: DECTCEM alone where the description's own strings
// (civis, cnorm) hold it, as they often set more, such as xterm's steady cursor or the console's
// cursor size, and would switch the user's blinking off; the description's strings otherwise.
struct VisibilityCodes {
    std::string hide;
    std::string show;
};
VisibilityCodes visibility_codes(std::string_view civis, std::string_view cnorm);

// The description's strings that undo the suite's modes, padding left out.
struct GiveBackCodes {
    std::string keypad_off;        // rmkx
    std::string reset_attributes;  // sgr0
    std::string clear;             // clear
    std::string show_cursor;       // as visibility_codes chose it
    std::string leave_screen;      // rmcup; empty where the terminal has no alternate screen
};

// Keypad mode off, the cursor in the user's style (`cursor_style`: the DECSCUSR code filled in,
// empty where the terminal sets no style) and shown, the alternate screen left, the window
// asked for its own size when `own_window` is given, the colours reset; without an alternate
// screen the suite's page is cleared in the terminal's own colours instead.
std::string terminal_give_back(const GiveBackCodes& codes, std::string_view cursor_style,
                               std::optional<WindowSize> own_window);

}  // namespace primola
