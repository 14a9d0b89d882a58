// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal window the desktop entry opens the suite in: the user's terminal emulator, as
// Debian names it (x-terminal-emulator), started with its own option for a window of the
// screen's size where it is one of the known ones.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace primola::launcher {

// The terminal emulator's program and its whole command line (the program's name first), with
// `command` to run in the window.
struct TerminalWindow {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    // Whether the emulator is one whose option for the window's size is known; otherwise the
    // suite's own request for the size is all there is.
    bool sized = false;
};

// The window for `command` in the emulator that x-terminal-emulator names, followed through its
// links to the real program (a Debian wrapper to the program it wraps), or in the first known
// emulator on the search path; nullopt when there is none.
std::optional<TerminalWindow> terminal_window(const std::vector<std::string>& command);

}  // namespace primola::launcher
