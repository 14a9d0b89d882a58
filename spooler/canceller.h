// Cancelling a job, so that nothing of a report called failed comes out later: when the spooler
// does not answer, a canceller stays behind, detached from the program and its terminal, and
// cancels the job as soon as the spooler answers again, for ten minutes at most.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <string>

namespace primola::spooler {

// True once the spooler has taken the cancel in hand; else a canceller is left to it.
bool cancel_job(http_t* http, cups_dest_t* dest, int job_id);
// The same on the destination by name, connecting first within `connect_within`.
bool cancel_job(const std::string& name, int job_id, std::chrono::milliseconds connect_within);

}  // namespace primola::spooler
