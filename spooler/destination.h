// SPDX-License-Identifier: GPL-3.0-or-later
// A destination of the spooler as the agent sees it: what it takes (text for a driver, the
// bytes as they are without one), its default paper, its state, and the requests about it.
#pragma once

#include <cups/cups.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/spooled_text.h"
#include "spooler/cups_handles.h"

namespace primola::spooler {

// What the spooler says about the destination.
struct DestinationState {
    bool answered = false;
    // The spooler answered that there is no such destination (any more).
    bool gone = false;
    int state = IPP_PSTATE_IDLE;
    bool accepting = true;
    std::vector<std::string> reasons;
    std::string message;

    bool stopped() const { return state == IPP_PSTATE_STOPPED; }
    bool out_of_paper() const;
    // The printer or a print server upstream has the job the destination is at: the document
    // handed on whole and waited for there, or the server's job pending, held or printing.
    bool upstream_has_job() const;
    // The job the destination is at waits behind others on a print server upstream.
    bool upstream_queued() const;
    // The printer is out of reach: the job is not moving, whatever else is said.
    bool unreachable() const;
    bool operator==(const DestinationState&) const = default;
};

// The device the spooler hands the destination's jobs to, when it is a printer or a print
// server reached through IPP; empty otherwise.
std::string upstream_device(cups_dest_t* dest);

class SpoolerDestination {
  public:
    // Looks the destination's driver and paper up through the connection.
    SpoolerDestination(Connection connection, Destination destination);

    http_t* http() const { return connection_.get(); }
    cups_dest_t* dest() const { return destination_.get(); }
    cups_dinfo_t* info() const { return info_.get(); }
    // "NAME" or "NAME/INSTANCE".
    const std::string& name() const { return name_; }
    // A destination with a driver takes text; one without takes the bytes as they are.
    bool takes_text() const { return as_text_; }
    // The paper the text is laid out on: the destination's default one, else A4.
    const PaperSize& paper() const { return paper_; }

    // The destination's own options, as the operator's and the system's lpoptions and the
    // spooler give them, without those that only describe the destination: they go with every
    // job, as with the spooler's own commands.
    std::vector<std::pair<std::string, std::string>> own_options() const;
    std::string upstream_uri() const { return upstream_device(dest()); }

    // The spooler's answer to a request about the destination (and the job), nullptr when it
    // failed, and then the status it answered in `status`.
    Message ask(ipp_op_t operation, std::vector<const char*> attributes, std::optional<int> job_id,
                ipp_status_t* status = nullptr) const;
    DestinationState state() const;

  private:
    const char* option(const char* name) const;
    bool driver_takes_text() const;
    std::optional<PaperSize> default_paper() const;
    std::optional<PaperSize> paper_named(const std::string& names) const;

    Connection connection_;
    Destination destination_;
    DestinationInfo info_;
    std::string uri_;
    std::string name_;
    bool as_text_ = false;
    PaperSize paper_ = kA4Paper;
};

}  // namespace primola::spooler
