// SPDX-License-Identifier: GPL-3.0-or-later
// A printer that gets each job whole, once it is complete: the job waits in an unnamed
// temporary file as it is sent, so that a job of any size weighs nothing on the program's
// memory and a program that ends before leaves nothing of it. Here too the job in flight: the
// wait for a destination's confirmation and the withdrawal of a job that wait gives up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/printer_channel.h"
#include "platform/job_file.h"
#include "platform/printer_io.h"

namespace primola {

// A job a destination has been handed, until the destination confirms it printed.
class JobInFlight {
  public:
    virtual ~JobInFlight() = default;
    // One look at the job, after a short wait at most: nothing once it has printed, else what
    // it waits for; raises the printer's Failure when the job failed.
    virtual std::optional<JobWait> look() = 0;
    // The program spent `watching` in its watch since the last look (a pause among it).
    virtual void watched_for(Clock::duration watching) { static_cast<void>(watching); }
    // Ends whatever of the job the destination still has at work: the job withdrawn, as the
    // lines after the failure or "*Break*" tell it; nothing when nothing was left to end.
    virtual std::optional<std::string> give_up() noexcept = 0;
};

// Follows the job until it has printed, the program's watch (else the printer's look-up)
// between two looks. A wait that ends otherwise (a failure, the break, anything the watch
// raises) gives the job up, and the failure's detail or the break stop says it is withdrawn.
void follow_job(JobInFlight& job, const WhileWaiting& while_waiting, const LookUp& look_up);

// The words that tell the operator a job will not come out: the job by its id when the
// destination gave it one.
std::string withdrawn_words(std::optional<int> job_id = std::nullopt);

class WholeJobPort : public PrinterPort {
  public:
    void begin_document(const PrintJob& job) override;
    void send(std::uint8_t byte) override;
    // Delivers the job; nothing for a job without a byte.
    void end_document(const WhileWaiting& while_waiting) override;
    void abandon_document() override;
    // Delivers a job still open, without a watch, then ends the output.
    void close() final;

  protected:
    // A complete job: what it is, and its file, read from its start, holding `size` bytes.
    struct WholeJob {
        const PrintJob& job;
        int fd;
        std::uint64_t size;
    };

    // Hands the complete job to the destination and returns once the destination confirms it
    // printed; raises the printer's Failure otherwise. The job is forgotten either way.
    virtual void deliver(const WholeJob& job, const WhileWaiting& while_waiting) = 0;
    // Ends the output once the last job is delivered.
    virtual void end_output() {}

  private:
    void deliver_kept(const WhileWaiting& while_waiting);

    PrintJob job_;
    JobFile kept_;
};

}  // namespace primola
