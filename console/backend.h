// SPDX-License-Identifier: GPL-3.0-or-later
// What the console needs from a terminal: showing the screen model and delivering keys.
#pragma once

#include <chrono>
#include <deque>
#include <stdexcept>

#include "core/key_event.h"
#include "core/screen.h"

namespace primola {

class Backend {
  public:
    virtual ~Backend() = default;

    // Makes the terminal show the screen as the model has it, then sounds `bells` bells.
    virtual void present(Screen& screen, int bells) = 0;
    // Appends the keys typed since the last call; with `wait`, blocks until one arrives.
    virtual void read_keys(std::deque<KeyEvent>& keys, bool wait) = 0;
    // Lets time pass without taking keys: they stay waiting.
    virtual void pause(std::chrono::milliseconds duration) = 0;
};

// The terminal hung up, failed or reached the end of its input: the program cannot go on.
class TerminalGone : public std::runtime_error {
  public:
    TerminalGone() : std::runtime_error("the terminal has gone away") {}
};

}  // namespace primola
