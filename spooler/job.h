// SPDX-License-Identifier: GPL-3.0-or-later
// One job on a destination of the spooler, from its making to the spooler's word that it has
// printed.
#pragma once

#include <cstdio>

#include "core/printer_channel.h"
#include "core/spool_protocol.h"
#include "spooler/destination.h"

namespace primola::spooler {

// Makes the job, hands its document over piece by piece from `document` and waits for it,
// saying so to the program; raises the printer's Failure, or JobGivenUp. A job that fails or is
// given up is cancelled, so nothing of it comes out later; when the spooler does not answer the
// cancel, a canceller stays behind and the failure's detail says the job is being withdrawn.
void print_job(const SpoolerDestination& destination, const PrintJob& job,
               const spool_protocol::WaitLimits& limits, std::FILE* document);

}  // namespace primola::spooler
