// SPDX-License-Identifier: GPL-3.0-or-later
#include "spooler/job.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/cp437.h"
#include "core/failure.h"
#include "core/spooled_text.h"
#include "spooler/canceller.h"
#include "spooler/connection.h"
#include "spooler/ipp_values.h"
#include "spooler/program_link.h"

namespace primola::spooler {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace protocol = spool_protocol;

// How long a printer still said to be out of paper from before the job may take to print it.
constexpr milliseconds kOldWordsGrace{3000};
// How often a wait that goes on is said again, so the program knows the agent is there.
constexpr milliseconds kSayAgain{2000};
// How much of the document is read and sent at a time.
constexpr std::size_t kDocumentPiece = 64 * 1024;

// What the spooler says about a job.
struct JobState {
    bool answered = false;
    // The spooler answered that it knows no such job (any more).
    bool unknown = false;
    int state = IPP_JSTATE_PENDING;
    std::vector<std::string> reasons;
    std::string message;
    // These counts enter no message: they are here for the comparison, so that one more page or
    // kilobyte counts as movement.
    int impressions = 0;
    int sheets = 0;
    int kilobytes = 0;

    bool operator==(const JobState&) const = default;
};

// A spooler that has not answered for `span`.
std::string silent_for(milliseconds span) {
    return "lo spooler di stampa su " + spooler_address() + " non risponde da " +
           std::to_string(std::chrono::ceil<std::chrono::seconds>(span).count()) + " s";
}

// The spooler's own words on the destination and the job, for the failure's detail, after
// what the suite says itself.
std::string said(std::string ours, const DestinationState& destination, const JobState& job) {
    // A stopped printer may give: stampante ferma; printer-state-reasons paused; "Offline". Empty
    // parts leave no separator behind, since they are not added to the list.
    std::vector<std::string> words;
    if (!ours.empty()) words.push_back(std::move(ours));
    if (!destination.reasons.empty()) {
        words.push_back("printer-state-reasons " + joined(destination.reasons, ", "));
    }
    if (!destination.message.empty()) words.push_back("\"" + destination.message + "\"");
    if (!job.reasons.empty()) {
        words.push_back("job-state-reasons " + joined(job.reasons, ", "));
    }
    // The job often carries the same message as the printer, which is already in the list by now.
    if (!job.message.empty() && job.message != destination.message) {
        words.push_back("job-printer-state-message \"" + job.message + "\"");
    }
    return joined(words, "; ");
}

class SpoolerJob {
  public:
    SpoolerJob(const SpoolerDestination& destination, const PrintJob& job,
               const protocol::WaitLimits& limits)
        : destination_(destination), job_(job), limits_(limits) {}

    void print(std::FILE* document) {
        const DestinationState before = refuse_when_unready();
        const int job_id = create_job();
        say(protocol::JobMade{job_id});
        try {
            send_document(job_id, document);
            say(protocol::Waiting{});
            wait_for(job_id, before);
        } catch (const Failure& failure) {
            if (cancel(job_id)) throw;
            throw Failure(failure.code(), failure.place(),
                          failure.detail() + "; " + protocol::may_still_come_out(job_id));
        } catch (const JobGivenUp&) {
            if (cancel(job_id)) throw;
            throw JobGivenUp{false};
        } catch (...) {
            cancel(job_id);
            throw;
        }
    }

  private:
    http_t* http() const { return destination_.http(); }
    cups_dest_t* dest() const { return destination_.dest(); }
    cups_dinfo_t* info() const { return destination_.info(); }

    bool cancel(int job_id) const {
        // Under the wait's limit on the spooler's answers: one silent for all of it gets no
        // more time for the cancel, and a canceller finishes it.
        return cancel_job(http(), dest(), job_id, destination_.upstream_uri());
    }

    [[noreturn]] void fail(FailureCode code, std::string_view at, const std::string& words) const {
        throw Failure(code, at, destination_.name() + ": " + words);
    }

    // The destination as it stands before the job.
    DestinationState refuse_when_unready() const {
        const DestinationState state = destination_.state();
        // This check has to come first: an unanswered state holds the defaults, idle and
        // accepting, and would pass the two checks below.
        if (!state.answered)
            fail(FailureCode::DeviceUnavailable, place::kPrinterSend, last_words());
        if (!state.accepting) {
            fail(FailureCode::DeviceUnavailable, place::kPrinterSend,
                 said("non accetta lavori", state, {}));
        }
        if (state.stopped()) {
            fail(FailureCode::DeviceFault, place::kPrinterSend, said("stampante ferma", state, {}));
        }
        // A printer that is out of paper but not stopped is let through; wait_for decides about it
        // with this state as its reference.
        return state;
    }

    int create_job() const {
        cups_option_t* options = nullptr;
        int count = 0;
        // The destination's own options first, the layout's over them.
        for (const auto& [name, value] : destination_.own_options())
            count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
        if (destination_.takes_text()) {
            for (const auto& [name, value] :
                 layout_options(text_layout(destination_.paper(), job_.sheet_lines))) {
                count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
            }
        }
        const std::string title = cp437_to_utf8(job_.title);
        int job_id = 0;
        answer_soon();
        const ipp_status_t status =
            cupsCreateDestJob(http(), dest(), info(), &job_id, title.c_str(), count, options);
        cupsFreeOptions(count, options);
        if (failed(status) || job_id <= 0) {
            fail(code_for_status(status), place::kPrinterSend, last_words());
        }
        return job_id;
    }

    // Sends the document piece by piece, so a job of any size weighs little.
    void send_document(int job_id, std::FILE* document) const {
        const bool as_text = destination_.takes_text();
        const std::string title = cp437_to_utf8(job_.title);
        const char* format = as_text ? CUPS_FORMAT_TEXT : CUPS_FORMAT_RAW;
        answer_soon();
        if (cupsStartDestDocument(http(), dest(), info(), job_id, title.c_str(), format, 0, nullptr,
                                  1) != HTTP_STATUS_CONTINUE) {
            cupsFinishDestDocument(http(), dest(), info());
            fail(FailureCode::DeviceIoError, place::kPrinterSend, last_words());
        }
        SpooledTextWriter writer;
        std::vector<char> piece(kDocumentPiece);
        for (;;) {
            unless_given_up();
            const std::size_t got = std::fread(piece.data(), 1, piece.size(), document);
            if (got == 0) break;
            const std::string text =
                as_text ? writer.convert(std::string_view(piece.data(), got)) : std::string();
            const char* bytes = as_text ? text.data() : piece.data();
            const std::size_t size = as_text ? text.size() : got;
            // A spooler that takes nothing for the limit has stuck.
            const Clock::time_point limit = Clock::now() + limits_.stuck_after;
            answer_by(limit);
            if (size > 0 && cupsWriteRequestData(http(), bytes, size) != HTTP_STATUS_CONTINUE) {
                cupsFinishDestDocument(http(), dest(), info());
                if (Clock::now() >= limit) {
                    fail(FailureCode::DeviceTimeout, place::kPrinterSend,
                         silent_for(limits_.stuck_after));
                }
                fail(FailureCode::DeviceIoError, place::kPrinterSend, last_words());
            }
        }
        if (std::ferror(document)) {
            cupsFinishDestDocument(http(), dest(), info());
            fail(FailureCode::DeviceIoError, place::kPrinterSend,
                 "il file del lavoro non si legge");
        }
        const Clock::time_point limit = Clock::now() + limits_.stuck_after;
        answer_by(limit);
        const ipp_status_t status = cupsFinishDestDocument(http(), dest(), info());
        if (failed(status) && Clock::now() >= limit) {
            fail(FailureCode::DeviceTimeout, place::kPrinterSend, silent_for(limits_.stuck_after));
        }
        if (failed(status)) fail(code_for_status(status), place::kPrinterSend, last_words());
    }

    // Looks at the job, more and more slowly, until it has printed; a fault of the destination
    // or a job that stands still ends the wait. A job that waits its turn, at the spooler or at
    // a print server upstream, or that the printer or a server upstream has whole and works on,
    // is waited for however long it takes; a spooler that stops answering is given up once it
    // has been silent for the limit. A printer that said it was out of paper before the job,
    // and was not told otherwise since, is given a moment to print all the same: the spooler
    // keeps a printer's word until the printer takes it back.
    void wait_for(int job_id, const DestinationState& before) const {
        milliseconds pause = limits_.first_look;
        JobState last_job;
        DestinationState last_destination;
        const Clock::time_point submitted = Clock::now();
        Clock::time_point last_move = submitted;
        Clock::time_point last_answer = submitted;
        bool said_queued = false;
        Clock::time_point said_at = submitted;
        for (;;) {
            unless_given_up();
            cap_answers(last_answer + limits_.stuck_after);
            const JobState job = job_state(job_id);
            if (job.state == IPP_JSTATE_COMPLETED) return;
            const DestinationState destination = destination_.state();
            const Clock::time_point now = Clock::now();
            if (destination.gone) {
                fail(FailureCode::DeviceUnavailable, place::kPrinterFinish,
                     "la destinazione non c'è più sullo spooler di stampa" +
                         (last_words().empty() ? "" : " (" + last_words() + ")"));
            }
            if (job.unknown) {
                fail(FailureCode::DeviceIoError, place::kPrinterFinish,
                     "lo spooler di stampa non conosce più il lavoro " + std::to_string(job_id));
            }
            if (!job.answered && !destination.answered) {
                if (now - last_answer >= limits_.stuck_after) {
                    fail(FailureCode::DeviceTimeout, place::kPrinterFinish,
                         silent_for(limits_.stuck_after));
                }
                pause_before_next_look(pause);
                continue;
            }
            last_answer = now;
            const bool printing = job.answered && job.state == IPP_JSTATE_PROCESSING;
            const bool upstream =
                printing && destination.upstream_has_job() && !destination.unreachable();
            const bool behind_others =
                job.answered &&
                ((job.state == IPP_JSTATE_PENDING && destination.state == IPP_PSTATE_PROCESSING) ||
                 (printing && destination.upstream_queued()));
            if (behind_others != said_queued || now - said_at >= kSayAgain) {
                if (behind_others) {
                    say(protocol::Queued{});
                } else {
                    say(protocol::Waiting{});
                }
                said_queued = behind_others;
                said_at = now;
            }
            if (behind_others || upstream) last_move = now;
            if (job.state == IPP_JSTATE_ABORTED || job.state == IPP_JSTATE_CANCELED) {
                fail(FailureCode::DeviceIoError, place::kPrinterFinish,
                     said(job.state == IPP_JSTATE_ABORTED ? "il lavoro è stato interrotto"
                                                          : "il lavoro è stato annullato",
                          destination, job));
            }
            const bool standing_still = job == last_job && destination == last_destination &&
                                        now - last_move >= limits_.stuck_after;
            if (destination.out_of_paper() &&
                (!before.out_of_paper() || standing_still || now - submitted >= kOldWordsGrace)) {
                fail(FailureCode::OutOfPaper, place::kPrinterFinish,
                     said("carta esaurita", destination, job));
            }
            if (destination.stopped()) {
                fail(FailureCode::DeviceFault, place::kPrinterFinish,
                     said("stampante ferma", destination, job));
            }
            if (job != last_job || destination != last_destination) {
                last_job = job;
                last_destination = destination;
                last_move = now;
            } else if (standing_still) {
                fail(FailureCode::DeviceTimeout, place::kPrinterFinish,
                     said("il lavoro non si muove", destination, job));
            }
            pause_before_next_look(pause);
        }
    }

    void pause_before_next_look(milliseconds& pause) const {
        unless_given_up();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, limits_.longest_look);
    }

    JobState job_state(int job_id) const {
        JobState state;
        ipp_status_t status = IPP_STATUS_OK;
        const Message answer = destination_.ask(
            IPP_OP_GET_JOB_ATTRIBUTES,
            {"job-state", "job-state-reasons", "job-printer-state-message",
             "job-impressions-completed", "job-media-sheets-completed", "job-k-octets-processed"},
            job_id, &status);
        if (answer == nullptr) {
            state.unknown = status == IPP_STATUS_ERROR_NOT_FOUND;
            return state;
        }
        state.answered = true;
        state.state = integer_of(answer.get(), "job-state", IPP_JSTATE_PENDING);
        state.reasons = strings_of(answer.get(), "job-state-reasons");
        std::erase(state.reasons, "none");
        state.message = joined(strings_of(answer.get(), "job-printer-state-message"), " ");
        state.impressions = integer_of(answer.get(), "job-impressions-completed", 0);
        state.sheets = integer_of(answer.get(), "job-media-sheets-completed", 0);
        state.kilobytes = integer_of(answer.get(), "job-k-octets-processed", 0);
        return state;
    }

    const SpoolerDestination& destination_;
    PrintJob job_;
    protocol::WaitLimits limits_;
};

}  // namespace

void print_job(const SpoolerDestination& destination, const PrintJob& job,
               const protocol::WaitLimits& limits, std::FILE* document) {
    SpoolerJob(destination, job, limits).print(document);
}

}  // namespace primola::spooler
