// SPDX-License-Identifier: GPL-3.0-or-later
// The names and values the suite's processes pass one another in the environment: the launcher
// sets some for the first program, each program sets others for the next. Spelt here once, so
// that the launcher and the programs cannot drift apart.
#pragma once

#include <string_view>

namespace primola {

// Names the inherited descriptor of the state a program hands to the one that replaces it.
inline constexpr const char* kHandOverVariable = "PRIMOLA_HAND_OVER";
// Marks that the first program of a run has entered the terminal's alternate screen.
inline constexpr const char* kScreenEnteredVariable = "PRIMOLA_SCREEN_ENTERED";
// The variable's only value: set to anything else, by someone else, it is as unset.
inline constexpr std::string_view kScreenEnteredValue = "1";
// Holds kCursorStyleAsked while the terminal's answer is awaited, then the user's cursor style.
inline constexpr const char* kCursorStyleVariable = "PRIMOLA_CURSOR_STYLE";
inline constexpr const char* kCursorStyleAsked = "asked";
// Names the launcher's pipe on which the suite tells the user's cursor style, once known.
inline constexpr const char* kCursorPipeVariable = "PRIMOLA_CURSOR_FD";
// Tells a cursor style as its DECSCUSR code, 0 (the terminal's default) up to a steady bar.
inline constexpr int kHighestCursorStyle = 6;

// Holds the window's own size, as window_size_text writes it, once the first program of a run
// has asked the terminal for a larger window; the program that ends the run asks for it back.
inline constexpr const char* kWindowSizeVariable = "PRIMOLA_WINDOW_SIZE";

// Holds the user's printer setting; the launcher anchors a relative file to the user's folder.
inline constexpr const char* kPrinterVariable = "PRIMOLA_PRINTER";
// Begins a printer setting that names a destination of the print spooler.
inline constexpr std::string_view kSpoolerPrefix = "cups:";

}  // namespace primola
