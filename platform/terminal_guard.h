// Puts the user's terminal back on every way out, signals and crashes included.
#pragma once

#include <string_view>

namespace primola::terminal_guard {

// Records the terminal's settings as the user had them and installs the handlers of the
// fatal signals (from outside: SIGTERM, SIGHUP, SIGINT, SIGQUIT; crashes: SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) and of SIGWINCH. Call before the terminal is taken over.
void install();
// The bytes that undo the terminal's modes (keypad, attributes, cursor, alternate screen).
void set_restore_sequence(std::string_view bytes);
// Undoes the modes and the settings at once; safe in a signal handler.
void restore_now();
// The user's own settings again, nothing else: for a hand-over that keeps the screen.
void restore_settings();
// Readable after a change of the window size.
int resize_fd();
// Empties resize_fd.
void drain_resize();

}  // namespace primola::terminal_guard
