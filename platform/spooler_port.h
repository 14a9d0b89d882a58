// SPDX-License-Identifier: GPL-3.0-or-later
// A destination of the system's print spooler, CUPS: one job for every report, confirmed only
// once the spooler says it has printed. The spooler's agent (spooler/) does the talking to the
// spooler, one run for every job, in the protocol of core/spool_protocol.h.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/printer_channel.h"
#include "platform/printer_io.h"

namespace primola {

// How long the wait for a job's confirmation may take; the tests shorten it.
struct SpoolerLimits {
    // A job that neither completes nor moves for this long has stuck.
    std::chrono::milliseconds stuck_after = std::chrono::seconds(30);
    // The longest wait for the spooler to take a connection.
    std::chrono::milliseconds connect_within = std::chrono::seconds(10);
    // The first and the longest pause between two looks at a waiting job.
    std::chrono::milliseconds first_look = std::chrono::milliseconds(10);
    std::chrono::milliseconds longest_look = std::chrono::milliseconds(250);
};

// The agent in the folder of the running program's own file, the links to it followed.
std::filesystem::path spooler_agent_beside_program();

// The destination "NAME" or "NAME/INSTANCE", the spooler's default one when the name is empty.
// Each job is handed to the spooler whole when it is complete: a destination without a driver
// gets the exact bytes, one with a driver UTF-8 text with the options that keep the sheet's
// 80 columns and its lines on a page. The job's faults are the printer's failures: 68 when the
// spooler does not answer, has no such destination or takes no jobs, 25 when the destination
// is stopped, 27 when it is out of paper, 70 when the operator may not print there, 24 when
// the job stands still for limits.stuck_after, 57 when the job is aborted or cancelled; a job
// that fails is cancelled, and so is one whose program dies. Every wait for the agent looks up,
// a job's confirmation through its WhileWaiting.
std::unique_ptr<PrinterPort> open_spooler_port(
    const std::string& name, const SpoolerLimits& limits = {},
    const std::filesystem::path& agent = spooler_agent_beside_program(),
    const LookUp& look_up = {});

// The spooler's default destination, found as the spooler's library finds it (CUPS_SERVER,
// client.conf, lpoptions) within 3 s, looking up meanwhile (what look_up raises ends the lookup
// at once); nullptr when the spooler does not answer in that time or has none, and then why in
// `why_none`.
std::unique_ptr<PrinterPort> open_default_spooler_port(
    const SpoolerLimits& limits = {},
    const std::filesystem::path& agent = spooler_agent_beside_program(),
    std::string* why_none = nullptr, const LookUp& look_up = {});

}  // namespace primola
