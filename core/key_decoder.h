// SPDX-License-Identifier: GPL-3.0-or-later
// Turns the bytes a terminal sends into keys: characters, PC scan codes and the three
// keyboard-watch combinations. Pure: it is fed bytes and the time that passes between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/key_event.h"

namespace primola {

// An answer of the terminal to a question the program asked, taken out of the keys.
struct TerminalReport {
    enum class Kind : std::uint8_t {
        CursorStyle,       // a status report on DECSCUSR, the style in `style`
        NoCursorStyle,     // a status report that names no style
        DeviceAttributes,  // the primary device attributes: the answers asked before it are in
    };
    Kind kind;
    int style = 0;

    friend bool operator==(const TerminalReport&, const TerminalReport&) = default;
};

// How long an ESC, an unfinished sequence or an unfinished UTF-8 character is held for the bytes
// that would complete it, as a terminal's ESCDELAY setting asks in milliseconds: 25 when it is
// unset or does not start with a number from 0 to 10000.
int esc_delay_from_setting(const char* setting);

// How long the answers to the program's questions are awaited at most, from the questions on:
// meanwhile bytes that may begin one are held for the rest of it, as a slow link may cut it
// anywhere.
inline constexpr int kAnswerWaitMs = 1000;

class KeyDecoder {
  public:
    explicit KeyDecoder(int esc_delay_ms);

    // Adds a sequence, e.g. from the terminal's description; it is matched together with the
    // built-in ones (longest match) and wins over a built-in one with the same bytes.
    void add_sequence(std::string bytes, KeyEvent key);

    // Awaits the answers to the program's questions for `most_ms` from now at most (the cursor
    // style, then the device attributes, which come last): until they are in, bytes that may
    // begin one are held for the rest, and only then is a lone ESC the ESC key. The wait ends
    // early at the first key that cannot be part of an answer: a terminal that has not answered
    // before the keys typed after the questions never will.
    void await_answers(int most_ms = kAnswerWaitMs);
    // The answers asked for are still to come: the device attributes have not arrived, the time
    // given them has not run out, no key that cannot be one has come and no held beginning of an
    // answer has been given up.
    bool awaiting_answers() const { return awaiting_answers_; }
    // How much longer the answers are awaited; 0 once they are not.
    int answers_wait_left_ms() const { return awaiting_answers_ ? answers_left_ms_ : 0; }

    // Takes bytes read from the terminal; every key they complete is ready at once.
    void push(std::string_view bytes);

    // Lets time pass since the last push without a new byte. Once held bytes have waited the delay
    // they are resolved: a lone ESC becomes the ESC key, anything unfinished is dropped. The time
    // counts towards the answers' wait too, whether bytes are held or not.
    void elapse(int ms);

    // While bytes are held: how long until elapse would resolve them; nullopt otherwise.
    std::optional<int> ms_until_timeout() const;

    // The oldest decoded key, if any.
    std::optional<KeyEvent> next();
    // The oldest answer of the terminal, if any.
    std::optional<TerminalReport> next_report();

    // Gives up waiting for the bytes that would complete the held ones and returns the held bytes:
    // the decoder holds none afterwards. Another decoder that is pushed them goes on where this one
    // stopped.
    std::string take_held_bytes();

  private:
    // The rest of an over-long sequence, swallowed as it arrives.
    enum class Skip : unsigned char { None, ControlSequence, String };

    void decode(bool at_end);
    bool skip_byte(unsigned char byte);
    bool holding() const;
    int hold_limit_ms() const;
    void stop_awaiting_answers();

    int esc_delay_ms_;
    bool awaiting_answers_ = false;
    int answers_left_ms_ = 0;
    int waited_ms_ = 0;
    std::string held_;
    Skip skipping_ = Skip::None;
    std::vector<std::pair<std::string, KeyEvent>> added_;
    std::deque<KeyEvent> ready_;
    std::deque<TerminalReport> reports_;
};

}  // namespace primola
