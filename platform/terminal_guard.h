// SPDX-License-Identifier: GPL-3.0-or-later
// Puts the user's terminal back on every way out, signals and crashes included.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct termios;

namespace primola::terminal_guard {

// Records the terminal's settings as the user had them and installs the handlers of the
// fatal signals (from outside: SIGTERM, SIGHUP, SIGINT, SIGQUIT; crashes: SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT), of job control's stop and continue (SIGTSTP, SIGCONT) and of
// SIGWINCH. Call before the terminal is taken over. A program started by another of the suite
// is given the user's settings, which the first one recorded.
//   A stop from outside, while the program holds the terminal, is asked of its own thread
// (stop_asked, stop_now); the continue takes the suite's mode and screen again and asks for the
// page to be drawn whole.
void install(const termios* handed_on_user_settings = nullptr);
// The user's settings as recorded; false when the input is no terminal.
bool user_settings(termios& settings);
// Puts the terminal in the suite's mode, kept from the first program to the last: every byte
// reaches the program unchanged, nothing is echoed, and no key gives a signal, not even in the
// moment in which the screen library switches signals on as it starts.
void enter_suite_mode();
// Blocks the signals from outside (the fatal ones and the stop) across the exec of a hand-over;
// the next program releases them once its handlers can put the terminal back. A stop asked and
// not yet taken waits for the next program.
void hold_signals();
void release_signals();
// Records the bytes that undo the terminal's modes (keypad, attributes, cursor, alternate screen).
void set_restore_sequence(std::string_view bytes);
// Records, while the terminal's answer on the user's cursor style is still to come, the bytes
// that undo the modes for each style it may name (by DECSCUSR code); none once it is known. A
// way out meanwhile waits up to 100 ms for the answer and gives back the style it names.
void set_restore_sequences_by_style(std::span<const std::string> by_style);
// Reads the terminal as read(2) does; while that answer is awaited, what it reads is recorded
// for a way out before any signal can come, as are the bytes read before, handed on by the
// program before (record_answer_bytes).
long read_terminal(char* buffer, std::size_t size);
void record_answer_bytes(std::string_view bytes);
// Records the bytes that take the suite's modes again after a stop (alternate screen, keypad).
void set_resume_sequence(std::string_view bytes);
// Undoes the modes and the settings at once; safe in a signal handler. It never waits long
// for the terminal: what a stalled terminal does not take within a fraction of a second is
// given up, and the settings change without waiting for the output to drain.
void restore_now();
// Puts back the user's own settings and nothing else: for a hand-over that keeps the screen.
void restore_settings();
// Becomes readable after a change of the window size and after a continue: the page is to be
// drawn whole.
int redraw_fd();
// Empties redraw_fd.
void drain_redraw();

// Tells that a stop from outside waits for the program's own thread (see stop_now).
bool stop_asked();
// Gives the terminal back as the user had it (settings, screen, cursor), stops the program, and
// once it is continued takes the suite's mode and screen again; the page is then to be drawn
// whole (redraw_fd). Copies of the stop that came meanwhile (a stop sent to the process group
// and passed on by the launcher too) are one stop. After a stop that the program cannot see
// (SIGSTOP), a terminal given back meanwhile (its settings no longer the suite's) is taken
// again the same way.
void stop_now();
// The terminal is the shell's since a stop: continued in the background, the program writes
// nothing until the continue that brings it to the front.
bool given_back();

}  // namespace primola::terminal_guard
