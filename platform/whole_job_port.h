// A printer that gets each job whole, once it is complete: the job waits in an unnamed
// temporary file as it is sent, so that a job of any size weighs nothing on the program's
// memory and a program that ends before leaves nothing of it.
#pragma once

#include <cstdint>

#include "core/printer_channel.h"
#include "platform/job_file.h"

namespace primola {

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
