// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests see of a program run as a job of the tests' shell (tests/e2e/job_shell.cpp):
// the processes under it, from /proc, and what the shell and the program leave on the screen.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "harness/process_group.h"
#include "harness/pty_terminal.h"

namespace primola::harness {

// The process's first child, -1 when it has none.
inline pid_t child_of(pid_t parent) {
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                     "/children");
    pid_t child = -1;
    in >> child;
    return child;
}

// The process's state letter (R, S, T for stopped, Z for a zombie, ...); '\0' once it is gone.
inline char process_state(pid_t pid) {
    return process_stat(pid).state;
}

inline bool process_gone(pid_t pid) {
    const char state = process_state(pid);
    return state == '\0' || state == 'Z' || state == 'X';
}

// The shell's line at the start of a row, its prompt at the start of the next.
inline bool shell_says(const PtyTerminal& t, const std::string& what) {
    for (int row = 1; row < t.rows(); ++row) {
        if (t.row_text(row).starts_with(what) && t.row_text(row + 1).starts_with("$ ")) return true;
    }
    return false;
}

// The suite's alternate screen left for the main one and not entered again since.
inline bool on_the_main_screen(const PtyTerminal& t) {
    const std::string& sent = t.raw_output();
    const std::size_t entered = sent.rfind("\x1b[?1049h");
    const std::size_t left = sent.rfind("\x1b[?1049l");
    return left != std::string::npos && (entered == std::string::npos || left > entered);
}

// Every cell's glyph and colours and the cursor: the page as the user sees it.
inline std::string page_picture(const PtyTerminal& t) {
    std::string picture;
    for (int row = 1; row <= t.rows(); ++row) {
        for (int col = 1; col <= t.cols(); ++col) {
            const CellView cell = t.cell(row, col);
            picture += std::to_string(static_cast<unsigned>(cell.glyph)) + "/" +
                       std::to_string(cell.fg) + "/" + std::to_string(cell.bg) +
                       (cell.blink ? "b" : "") + " ";
        }
        picture += "\n";
    }
    const PtyTerminal::Cursor cursor = t.cursor();
    return picture + "cursor " + std::to_string(cursor.row) + "," + std::to_string(cursor.col) +
           (cursor.visible ? " shown" : " hidden");
}

// How many times the shell has said so (its "[fermo]", "[fine N]").
inline int times_shell_said(const PtyTerminal& t, const std::string& what) {
    const std::string& sent = t.raw_output();
    int times = 0;
    for (std::size_t at = sent.find(what); at != std::string::npos; at = sent.find(what, at + 1))
        ++times;
    return times;
}

}  // namespace primola::harness
