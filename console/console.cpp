#include "console/console.h"

#include <utility>

#include "core/key_codes.h"
#include "core/numbers.h"

namespace primola {

namespace {}  // namespace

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

Text Console::wait_key() {
    take_keys(false);
    while (keys_.empty() && !break_flag_ && !pause_flag_) {
        flush();
        take_keys(true);
    }
    return pop_key();
}

Text Console::pop_key() {
    if (keys_.empty()) return {};
    Text key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

void Console::discard_keys() {
    take_keys(false);
    keys_.clear();
}

// Keys after a pause key wait for the pause to end: the first of them ends it.
void Console::take_keys(bool wait) {
    backend_.read_keys(incoming_, wait && incoming_.empty());
    while (!incoming_.empty() && !pause_flag_) {
        const KeyEvent key = incoming_.front();
        incoming_.pop_front();
        accept(key);
    }
}

// Before the keyboard watch is set up the three combinations read as ordinary keys.
void Console::accept(const KeyEvent& key) {
    switch (key.kind) {
        case KeyEvent::Kind::Character:
            keys_.emplace_back(1, static_cast<char>(key.code));
            return;
        case KeyEvent::Kind::Extended:
            keys_.push_back(Text{'\0', static_cast<char>(key.code)});
            return;
        case KeyEvent::Kind::Break:
            if (watching_) {
                break_flag_ = true;
            } else {
                keys_.push_back(Text(2, '\0'));
            }
            return;
        case KeyEvent::Kind::Pause:
            if (watching_) {
                pause_flag_ = true;
            } else {
                keys_.emplace_back(1, control::kCtrlS);
            }
            return;
        case KeyEvent::Kind::EchoToggle:
            if (watching_) {
                screen_.set_echo(!screen_.echo());
            } else {
                keys_.emplace_back(1, control::kCtrlP);
            }
            return;
    }
}

void Console::poll_break() {
    watching_ = true;
    take_keys(false);
    if (std::exchange(pause_flag_, false)) {
        hold_for_pause();
        take_keys(false);
    }
    if (std::exchange(break_flag_, false)) {
        keys_.clear();
        throw BreakStop{};
    }
}

// The program holds until a key other than Ins arrives; that key is taken out of the stream.
void Console::hold_for_pause() {
    flush();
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
                screen_.set_echo(!screen_.echo());
                break;
            case KeyEvent::Kind::Pause:
                break;
        }
    }
}

void Console::deliver_echo() {
    const std::string echoed = screen_.take_echo_bytes();
    if (echoed.empty() || !echo_sink_) return;
    try {
        echo_sink_(echoed);
    } catch (...) {
        screen_.set_echo(false);
        throw;
    }
}

void Console::stop_echo() {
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
