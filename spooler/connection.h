// SPDX-License-Identifier: GPL-3.0-or-later
// Reaching the spooler: its address, the connection, a destination by name and, for the
// default one, why none was found; every lookup bounded in time.
#pragma once

#include <chrono>
#include <string>

#include "spooler/cups_handles.h"

namespace primola::spooler {

// The spooler as the operator knows it: its host and port, or its socket.
std::string spooler_address();

// The connection, taken within `within`; nullptr and why in `refusal` when the spooler does not
// take it. A request on it waits for the spooler's answer until the deadline answer_by set
// last, and the spooler never asks for a password on the suite's screen.
Connection connect_to_spooler(std::chrono::milliseconds within, std::string& refusal);
// A connection to the server at `host` and `port` (a print server upstream), on the same terms.
Connection connect_to_server(const std::string& host, int port, std::chrono::milliseconds within);

// The request about to be made waits for its answer a few seconds at most, and never beyond
// the limit cap_answers set (none at first).
void answer_soon();
// The request about to be made waits for its answer up to `no_later`.
void answer_by(std::chrono::steady_clock::time_point no_later);
void cap_answers(std::chrono::steady_clock::time_point no_later);

// The destination by name and instance ("NAME/INSTANCE"), the default one for an empty name.
Destination find_destination(http_t* http, const std::string& name);

// A spooler that takes the connection and does not answer, as one busy with all the clients it
// takes, would hold the lookup for long: from here the agent ends after `within` with
// AgentExit::NoAnswer, until end_bounded_lookup.
void bound_lookup(std::chrono::milliseconds within);
void end_bounded_lookup();

// Why no destination was found: a spooler that did not answer, or for the default one a
// spooler without a default or a default that names no queue, else the spooler's own words.
std::string why_not_found(bool the_default);

}  // namespace primola::spooler
