// Puts the user's terminal back on every way out, signals and crashes included.
#pragma once

#include <string_view>

struct termios;

namespace primola::terminal_guard {

// Records the terminal's settings as the user had them and installs the handlers of the
// fatal signals (from outside: SIGTERM, SIGHUP, SIGINT, SIGQUIT; crashes: SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT) and of SIGWINCH. Call before the terminal is taken over. A program
// started by another of the suite is given the user's settings, which the first one recorded.
void install(const termios* handed_on_user_settings = nullptr);
// The user's settings as recorded; false when the input is no terminal.
bool user_settings(termios& settings);
// Puts the terminal in the suite's mode, kept from the first program to the last: every byte
// reaches the program unchanged, nothing is echoed, and no key gives a signal, not even in the
// moment in which the screen library switches signals on as it starts.
void enter_suite_mode();
// Blocks the fatal signals from outside across the exec of a hand-over; the next program releases
// them once its handlers can put the terminal back.
void hold_signals();
void release_signals();
// Records the bytes that undo the terminal's modes (keypad, attributes, cursor, alternate screen).
void set_restore_sequence(std::string_view bytes);
// Undoes the modes and the settings at once; safe in a signal handler.
void restore_now();
// Puts back the user's own settings and nothing else: for a hand-over that keeps the screen.
void restore_settings();
// Readable after a change of the window size.
int resize_fd();
// Empties resize_fd.
void drain_resize();

}  // namespace primola::terminal_guard
