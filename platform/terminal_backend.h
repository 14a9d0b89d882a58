// SPDX-License-Identifier: GPL-3.0-or-later
// The real terminal: the frame writer renders the screen model in the terminal's own codes, keys
// are decoded from the raw bytes.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/backend.h"
#include "core/frame_writer.h"
#include "core/key_decoder.h"
#include "platform/terminal_description.h"
#include "platform/user_cursor.h"

namespace primola {

class TerminalBackend : public Backend {
  public:
    // Takes over the terminal on standard input and output; on failure returns nullptr and
    // says why in `error`.
    static std::unique_ptr<TerminalBackend> open(std::string& error);
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    void present(Screen& screen, int bells) override;
    void read_keys(std::deque<KeyEvent>& keys, bool wait) override;
    void pause(std::chrono::milliseconds duration) override;

    // Readies the terminal for the program that comes next: the suite's mode and the screen
    // stay as they are; the user's settings and the keys typed ahead, the console's
    // `typed_ahead` and those still here, go with it.
    void hand_over(const std::vector<KeyEvent>& typed_ahead);
    // Readies the terminal for a program that is not one of the suite: the terminal as the user
    // had it (see restore), and none of the suite's state goes with it.
    void give_up_for_another_program();
    // Puts the terminal back as the user had it before the suite: cooked mode, main screen (or,
    // without one, a screen cleared in the terminal's own colours), the user's cursor style, the
    // cursor shown.
    void restore();

  private:
    TerminalBackend(TerminalDescription description, std::pair<int, int> size);
    void add_terminfo_keys();
    void pump(int timeout_ms);
    void resolve_held_bytes();
    void take_decoded(std::deque<KeyEvent>& keys);
    void take_reports();
    enum class KeysMeanwhile { Kept, Dropped };
    void take_late_answers(std::chrono::milliseconds most, KeysMeanwhile keys);
    void stop_for_the_shell();
    void await_growth();
    void redraw_whole();
    bool fits() const;
    std::string restore_sequence() const;
    std::string restore_sequence_with(int cursor_style) const;
    void update_restore_sequences();
    std::string resume_sequence() const;

    TerminalDescription description_;
    FrameWriter writer_;
    UserCursor user_cursor_;
    KeyDecoder decoder_;
    std::deque<KeyEvent> handed_on_;  // typed ahead in the program before, read before any other
    std::deque<KeyEvent> kept_for_the_page_;  // typed while the window is too small
    bool keys_pass_while_small_ = false;      // after the break: the program is ending
    std::chrono::steady_clock::time_point last_input_;
    std::chrono::steady_clock::time_point last_look_;  // the last look for keys without waiting
    std::pair<int, int> size_;                         // rows, columns
    // The window size the too-small message was written for; {0, 0} while it is not shown.
    std::pair<int, int> message_size_{0, 0};
    Screen* screen_ = nullptr;  // the model last shown, repainted after a resize
    bool open_ = false;
};

}  // namespace primola
