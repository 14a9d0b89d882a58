/*
 * Gathers a job's bytes in a file and passes them to deliver() in one piece when the document ends
 * or the port closes.
 */
#include "platform/whole_job_port.h"

#include "core/failure.h"

namespace primola {

void WholeJobPort::begin_document(const PrintJob& job) {
    job_ = job;
    // Bytes left from a document that was neither ended nor abandoned are dropped here, not mixed
    // into the new job.
    kept_.clear();
}

void WholeJobPort::send(std::uint8_t byte) {
    kept_.append(byte, place::kPrinterSend);
}

void WholeJobPort::end_document(const WhileWaiting& while_waiting) {
    deliver_kept(while_waiting);
}

void WholeJobPort::abandon_document() {
    kept_.clear();
}

void WholeJobPort::close() {
    deliver_kept({});
    end_output();
}

void WholeJobPort::deliver_kept(const WhileWaiting& while_waiting) {
    if (kept_.empty()) return;
    const std::uint64_t size = kept_.size(place::kPrinterFinish);
    const int fd = kept_.rewound(place::kPrinterFinish);
    try {
        deliver({job_, fd, size}, while_waiting);
    } catch (...) {
        // Emptied on failure too: otherwise a later close() would find the bytes and deliver the
        // failed job again.
        kept_.clear();
        throw;
    }
    kept_.clear();
}

}  // namespace primola
