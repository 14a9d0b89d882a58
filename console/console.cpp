// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/console.h"

#include <utility>

#include "core/key_codes.h"
#include "core/numbers.h"

namespace primola {

namespace {

// The key text of a key the program reads: one character, or code 0 and the scan code. Before
// the keyboard watch is set up, Break reads as two characters of code 0 and Pause and the echo
// key as their control characters.
Text key_text(const KeyEvent& key) {
    switch (key.kind) {
        case KeyEvent::Kind::Character:
            return Text(1, static_cast<char>(key.code));
        case KeyEvent::Kind::Extended:
            return Text{'\0', static_cast<char>(key.code)};
        case KeyEvent::Kind::Break:
            return Text(2, '\0');
        case KeyEvent::Kind::Pause:
            return Text(1, static_cast<char>(control::kCtrlS));
        case KeyEvent::Kind::EchoToggle:
            return Text(1, static_cast<char>(control::kCtrlP));
    }
    return {};
}

}  // namespace

// The line end is a carriage return like any written one, so the screen echo gets it too.
void Console::write_picture(std::string_view picture, float value) {
    for (char ch : format_using(picture, value))
        screen_.write_char(static_cast<std::uint8_t>(ch));
    screen_.write_char(control::kCarriageReturn);
}

Text Console::read_key() {
    take_keys(false);
    if (keys_.empty()) flush();
    return pop_key();
}

// A flag ends the wait only while poll_break is there to act on it: once the watch is removed
// nothing would, and the wait would return at once for ever.
Text Console::wait_key() {
    take_keys(false);
    while (keys_.empty() && !watched_key_waiting()) {
        flush();
        take_keys(true);
    }
    return pop_key();
}

Text Console::pop_key() {
    if (keys_.empty()) return {};
    const KeyEvent key = keys_.front();
    keys_.pop_front();
    return key_text(key);
}

// The order they were typed in: the keys waiting for the program, a break or pause already
// seen, then those not yet looked at.
std::vector<KeyEvent> Console::take_unread_keys() {
    std::vector<KeyEvent> unread(keys_.begin(), keys_.end());
    if (std::exchange(break_flag_, false)) unread.push_back({KeyEvent::Kind::Break, 0});
    if (std::exchange(pause_flag_, false)) unread.push_back({KeyEvent::Kind::Pause, 0});
    unread.insert(unread.end(), incoming_.begin(), incoming_.end());
    keys_.clear();
    incoming_.clear();
    return unread;
}

void Console::discard_keys() {
    take_keys(false);
    keys_.clear();
}

// Keys after a pause key wait for the pause to end: the first of them ends it.
void Console::take_keys(bool wait) {
    backend_.read_keys(incoming_, wait && incoming_.empty());
    while (!incoming_.empty() && !(watching_ && pause_flag_)) {
        const KeyEvent key = incoming_.front();
        incoming_.pop_front();
        accept(key);
    }
}

// Before the keyboard watch is set up the three combinations read as ordinary keys.
void Console::accept(const KeyEvent& key) {
    if (!watching_) {
        keys_.push_back(key);
        return;
    }
    switch (key.kind) {
        case KeyEvent::Kind::Character:
        case KeyEvent::Kind::Extended:
            keys_.push_back(key);
            return;
        case KeyEvent::Kind::Break:
            break_flag_ = true;
            return;
        case KeyEvent::Kind::Pause:
            pause_flag_ = true;
            return;
        case KeyEvent::Kind::EchoToggle:
            toggle_echo();
            return;
    }
}

// The break goes before a pause typed with it, and a pause typed after it in the same breath is
// gone with the other waiting keys: nothing is left for a wait to stop on.
void Console::poll_break() {
    watching_ = true;
    take_keys(false);
    if (!break_flag_ && std::exchange(pause_flag_, false)) {
        hold_for_pause();
        take_keys(false);
    }
    if (std::exchange(break_flag_, false)) {
        pause_flag_ = false;
        keys_.clear();
        incoming_.clear();
        throw BreakStop{};
    }
}

// The program holds until a key other than Ins arrives; that key is taken out of the stream.
void Console::hold_for_pause() {
    holding_ = true;
    try {
        flush();
    } catch (...) {
        holding_ = false;
        throw;
    }
    holding_ = false;
    for (;;) {
        if (incoming_.empty()) backend_.read_keys(incoming_, true);
        const KeyEvent key = incoming_.front();
        incoming_.pop_front();
        switch (key.kind) {
            case KeyEvent::Kind::Break:
                break_flag_ = true;
                return;
            case KeyEvent::Kind::Character:
                return;
            case KeyEvent::Kind::Extended:
                if (key.code != scan::kIns) return;
                break;
            case KeyEvent::Kind::EchoToggle:
                toggle_echo();
                break;
            case KeyEvent::Kind::Pause:
                break;
        }
    }
}

void Console::toggle_echo() {
    if (!echo_stopped_) screen_.set_echo(!screen_.echo());
}

void Console::deliver_echo() {
    if (delivering_) return;
    const std::string echoed = screen_.take_echo_bytes();
    if (!echo_sink_) return;
    struct Delivering {
        bool& flag;
        explicit Delivering(bool& delivering) : flag(delivering) { flag = true; }
        ~Delivering() { flag = false; }
        Delivering(const Delivering&) = delete;
        Delivering& operator=(const Delivering&) = delete;
    } delivering(delivering_);
    try {
        if (!echoed.empty()) {
            echo_running_ = true;
            echo_sink_(echoed);
        }
        if (echo_running_ && !screen_.echo()) {
            echo_running_ = false;
            if (echo_ended_) echo_ended_();
        }
    } catch (...) {
        screen_.set_echo(false);
        echo_running_ = false;
        throw;
    }
}

void Console::stop_echo() {
    echo_stopped_ = true;
    screen_.set_echo(false);
    deliver_echo();
}

void Console::flush() {
    deliver_echo();
    backend_.present(screen_, screen_.take_bells());
}

void Console::pause(std::chrono::milliseconds duration) {
    flush();
    backend_.pause(duration);
}

}  // namespace primola
