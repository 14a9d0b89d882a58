// SPDX-License-Identifier: GPL-3.0-or-later
// Cancelling a job, so that nothing of a report called failed comes out later: on the spooler,
// and on the printer or print server upstream that the spooler handed it to, found there by
// the job's own uuid. When either does not answer, a canceller stays behind, detached from the
// program and its terminal, and cancels the job as soon as it answers again, for ten minutes at
// most.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <string>

namespace primola::spooler {

// True once the spooler, and the server upstream where there is one, have taken the cancel in
// hand (or have nothing left to cancel). False when the server refused it, or when either does
// not answer, and then a canceller is left to finish it: the job may still come out. `upstream`
// is the destination's device when it is reached through IPP.
bool cancel_job(http_t* http, cups_dest_t* dest, int job_id, const std::string& upstream);
// The same on the destination by name, connecting first within `connect_within`.
bool cancel_job(const std::string& name, int job_id, std::chrono::milliseconds connect_within);

}  // namespace primola::spooler
