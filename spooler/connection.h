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
// take it. A request on it waits a few seconds at most for the spooler's answer, and the
// spooler never asks for a password on the suite's screen.
Connection connect_to_spooler(std::chrono::milliseconds within, std::string& refusal);

// The destination by name and instance ("NAME/INSTANCE"), the default one for an empty name.
Destination find_destination(http_t* http, const std::string& name);

// A spooler that takes the connection and does not answer would hold the lookup for long: from
// here the agent ends by the alarm signal after a few seconds, until end_bounded_lookup.
void bound_lookup();
void end_bounded_lookup();

// Why no destination was found: a spooler that did not answer, or for the default one a
// spooler without a default or a default that names no queue, else the spooler's own words.
std::string why_not_found(bool the_default);

}  // namespace primola::spooler
