// SPDX-License-Identifier: GPL-3.0-or-later
// The cursor style the user had before the suite: asked of the terminal by the first program of
// a run, handed on to the next programs in the environment, given back on every way out, and
// told to the `primola` launcher, which gives it back after a kill.
#pragma once

#include <string>

#include "core/key_decoder.h"

namespace primola {

class UserCursor {
  public:
    // Learns from the environment what the programs before have learnt. On a terminal whose style
    // the suite cannot set there is nothing to ask and nothing to give back.
    explicit UserCursor(bool terminal_sets_styles);
    UserCursor(const UserCursor&) = delete;
    UserCursor& operator=(const UserCursor&) = delete;

    // The question for the terminal while no program of the run has asked: the status request
    // on DECSCUSR, then the primary device attributes, which every terminal answers, so that
    // their answer tells that no other is coming. Empty once asked.
    std::string question();
    // Takes an answer of the terminal; true when it settles the style to give back.
    bool take(const TerminalReport& report);
    // The question is out and its answer has not come.
    bool waiting() const { return state_ == State::Asked; }
    // The DECSCUSR code to give back: the user's, or 0, the terminal's own default, where the
    // terminal told none.
    int style() const { return style_; }
    // Passes the launcher's descriptor on to the next program, just before it replaces this one.
    void hand_over();
    // Just before a program that is not one of the suite replaces this one: it learns nothing of
    // the style, and the launcher's descriptor is closed by the exec.
    void give_up();

  private:
    enum class State : unsigned char { Untouched, Asked, Known };

    void settle(int style);

    State state_ = State::Untouched;
    int style_ = 0;
    int launcher_fd_ = -1;
};

}  // namespace primola
