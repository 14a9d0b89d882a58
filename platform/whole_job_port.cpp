// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/whole_job_port.h"

#include "core/failure.h"

namespace primola {

// Collects a print job byte by byte in kept_ and hands it to a destination's deliver only when
// complete; follow_job waits for a job already handed over. Calls run from begin_document through
// send to end_document or abandon_document, and close delivers whatever is still kept.
void follow_job(JobInFlight& job, const WhileWaiting& while_waiting, const LookUp& look_up) {
    try {
        while (const std::optional<JobWait> wait = job.look()) {
            const Clock::time_point looked = Clock::now();
            if (while_waiting) {
                while_waiting(*wait);
            } else if (look_up) {
                look_up();
            }
            // Only the time spent in the watch or look-up counts, not that of look: a pause of
            // five seconds there is reported as about five seconds.
            job.watched_for(Clock::now() - looked);
        }
    } catch (const Failure& failure) {
        const std::optional<std::string> withdrawn = job.give_up();
        if (!withdrawn) throw;
        // With the detail "X" and job 12 withdrawn, the new detail is "X", a line break, then "il
        // lavoro 12 viene ritirato".
        const std::string& said = failure.detail();
        throw Failure(failure.code(), failure.place(),
                      said.empty() ? *withdrawn : said + '\n' + *withdrawn);
    } catch (BreakStop& stop) {
        // Caught by reference, so the bare throw carries the changed detail onward.
        if (const std::optional<std::string> withdrawn = job.give_up()) stop.detail = *withdrawn;
        throw;
    } catch (...) {
        job.give_up();
        throw;
    }
}

std::string withdrawn_words(std::optional<int> job_id) {
    if (!job_id) return "il lavoro di stampa viene ritirato";
    return "il lavoro " + std::to_string(*job_id) + " viene ritirato";
}

void WholeJobPort::begin_document(const PrintJob& job) {
    job_ = job;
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
        // Emptied on failure too, or a later close would deliver the same job again.
        kept_.clear();
        throw;
    }
    kept_.clear();
}

}  // namespace primola
