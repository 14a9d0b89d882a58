// SPDX-License-Identifier: GPL-3.0-or-later
// The Console: the screen model, the keyboard and the break check, as the programs use them.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "core/break_stop.h"
#include "core/screen.h"
#include "core/text.h"

namespace primola {

class Console {
  public:
    explicit Console(Backend& backend) : backend_(backend) {}

    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }

    void clear_screen() { screen_.clear_screen(); }
    void set_color(std::optional<int> foreground, std::optional<int> background = std::nullopt) {
        screen_.set_color(foreground, background);
    }
    // A row or column left out stays as it is, and so does the visibility.
    void move_cursor(std::optional<int> row, std::optional<int> column = std::nullopt,
                     std::optional<CursorVisibility> visibility = std::nullopt) {
        screen_.move_cursor(
            row, column,
            visibility ? std::optional<int>(static_cast<int>(*visibility)) : std::nullopt,
            std::nullopt, std::nullopt);
    }
    void set_cursor_shape(CursorShape shape) {
        screen_.move_cursor(std::nullopt, std::nullopt, std::nullopt, shape.first, shape.last);
    }
    // "Write" ends the line unless told otherwise.
    void write_text(std::string_view text, bool end_line = true) {
        screen_.write_text(text, end_line);
    }
    void write_blanks(int n) { screen_.write_blanks(n); }
    // Writes the value through the template, character by character without the room check, then a
    // line advance.
    void write_picture(std::string_view picture, float value);

    // The oldest waiting key, or the empty text when none is waiting; never waits.
    Text read_key();
    // Blocks until a key is waiting and returns it; once the keyboard watch is on, a break,
    // pause or echo key ends the wait too, with the empty text, so that poll_break acts on it.
    Text wait_key();
    // Throws away every key typed ahead.
    void discard_keys();
    // Every key read from the keyboard that the program has not taken, oldest first, for the
    // program that comes next; the console has none left afterwards.
    std::vector<KeyEvent> take_unread_keys();

    // Acts on the break, pause and echo keys; the first call sets up the keyboard watch.
    void poll_break();
    // Acts on the break and pause keys as poll_break does while the program waits for
    // something other than a key (the printer); nothing before the keyboard watch is set up,
    // once it is removed, or while a pause holds (the key that ends it is the pause's).
    void look_up_from_wait() {
        if (watching_ && !holding_) poll_break();
    }
    // Removes the keyboard watch: from now on the break key reads as an ordinary key.
    void end_keyboard_watch() { watching_ = false; }

    // Puts everything written so far on the terminal.
    void flush();
    // Waits a short while; keys typed meanwhile stay waiting.
    void pause(std::chrono::milliseconds duration);

    // Sets where the screen echo goes while the echo flag is on, and what is told once the flag is
    // off again after something was echoed, so that one run of the echo is one print job. A sink
    // that fails switches the echo off before its Failure travels on, so the fatal report is not
    // echoed into it.
    void set_echo_sink(std::function<void(std::string_view)> sink,
                       std::function<void()> echo_ended = {}) {
        echo_sink_ = std::move(sink);
        echo_ended_ = std::move(echo_ended);
    }
    // Sends what is still to be echoed and switches the echo off for good: the program is
    // ending, and the echo key does nothing any more.
    void stop_echo();

  private:
    void deliver_echo();
    void take_keys(bool wait);
    bool watched_key_waiting() const { return watching_ && (break_flag_ || pause_flag_); }
    Text pop_key();
    void accept(const KeyEvent& key);
    void hold_for_pause();
    void toggle_echo();

    Backend& backend_;
    Screen screen_;
    std::deque<KeyEvent> incoming_;
    std::deque<KeyEvent> keys_;  // taken in, waiting for the program to read them
    // The keyboard is read on the program's own thread, so the flags need no locking.
    bool watching_ = false;
    bool break_flag_ = false;
    bool pause_flag_ = false;
    bool holding_ = false;
    std::function<void(std::string_view)> echo_sink_;
    std::function<void()> echo_ended_;
    // Something was echoed since the echo was last switched on.
    bool echo_running_ = false;
    // The sink is at work (its job may keep the program waiting): what is echoed meanwhile
    // waits for the next delivery.
    bool delivering_ = false;
    bool echo_stopped_ = false;
};

}  // namespace primola
