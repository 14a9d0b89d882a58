// SPDX-License-Identifier: GPL-3.0-or-later
// The agent and the program that runs it: the answer said line by line, and the program's word
// that the job is given up.
#pragma once

#include <string_view>

#include "core/spool_protocol.h"

namespace primola::spooler {

// The program gave the job up, or has gone: the job is cancelled and nothing more is said.
struct JobGivenUp {
    // The cancel was confirmed everywhere; else a canceller stays behind to finish it.
    bool cancelled = true;
};

// From here on, the program's going (its death included) or its signal gives the job up.
void listen_to_program();
// While the spooler is only being looked up, nothing of a job is begun there: the program's
// stop ends the agent at once (AgentExit::GivenUp) instead of waiting for the spooler's answer.
void end_at_once_on_stop(bool at_once);
// True once the job was given up.
bool given_up();
// Raises JobGivenUp once the job was given up.
void unless_given_up();

// One reply to the program, at once.
void say(const spool_protocol::Reply& reply);
// Any text as one line to the program, at once.
void say_line(std::string_view text);

}  // namespace primola::spooler
