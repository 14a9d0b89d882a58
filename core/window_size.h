// SPDX-License-Identifier: GPL-3.0-or-later
// The window operation that asks a terminal for a window of so many rows and columns, the
// window's size as one process of the suite tells it to the next, and the rules of the screen's
// size a window is asked to grow to and of the size it is given back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace primola {

// Rows and columns.
using WindowSize = std::pair<int, int>;

// CSI 8 ; rows ; columns t, which terminals that allow window operations obey.
std::string window_size_request(WindowSize size);

// The suite's screen as a window's size, which the first program of a run asks a smaller
// window for.
WindowSize screen_window();
// Whether a window of the size shows the whole screen.
bool holds_the_screen(WindowSize size);
// The size a window is asked back to at the end of a run: its own, only while the window is
// still of the screen's size; one the user resized by hand stays as the user made it.
std::optional<WindowSize> size_to_give_back(WindowSize now, std::optional<WindowSize> own);

// "rows;columns".
std::string window_size_text(WindowSize size);
// The size that window_size_text wrote; nothing for any other text.
std::optional<WindowSize> window_size_from_text(std::string_view text);

}  // namespace primola
