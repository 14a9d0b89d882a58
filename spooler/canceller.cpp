// SPDX-License-Identifier: GPL-3.0-or-later
#include "spooler/canceller.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <thread>

#include "spooler/connection.h"
#include "spooler/cups_handles.h"
#include "spooler/destination.h"
#include "spooler/ipp_values.h"

namespace primola::spooler {

namespace {

using Clock = std::chrono::steady_clock;

// How long a canceller left behind keeps asking a spooler that does not answer, and how often.
constexpr std::chrono::minutes kCancellerGivesUp{10};
constexpr std::chrono::milliseconds kCancellerPause{1000};
// How long a print server upstream is given to take the connection.
constexpr std::chrono::milliseconds kServerWithin{2000};

// What the spooler says of a job before it is cancelled: whether it has left the queue for the
// printer, and its uuid, which the job keeps upstream too.
struct JobFacts {
    bool answered = false;
    bool begun = false;
    std::string uuid;
};

JobFacts facts_of(http_t* http, int job_id) {
    JobFacts facts;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    const char* wanted[] = {"job-state", "job-uuid"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  wanted);
    answer_soon();
    const Message answer(cupsDoRequest(http, request, "/"));
    if (answer == nullptr || failed(ippGetStatusCode(answer.get()))) return facts;
    facts.answered = true;
    const int state = integer_of(answer.get(), "job-state", IPP_JSTATE_PENDING);
    facts.begun = state != IPP_JSTATE_PENDING && state != IPP_JSTATE_HELD;
    const std::vector<std::string> uuid = strings_of(answer.get(), "job-uuid");
    if (!uuid.empty()) facts.uuid = uuid.front();
    return facts;
}

bool cancel_here(http_t* http, cups_dest_t* dest, int job_id) {
    answer_soon();
    return answered(cupsCancelDestJob(http, dest, job_id));
}

// What became of a cancel upstream: done (or nothing left to cancel), the server away, or the
// server refusing it (the operator may not cancel there), which asking again does not mend.
enum class UpstreamCancel { Done, Away, Refused };

// A status the server answered to a cancel or a search.
UpstreamCancel upstream_outcome(ipp_status_t status) {
    if (!failed(status) || status == IPP_STATUS_ERROR_NOT_FOUND ||
        status == IPP_STATUS_ERROR_NOT_POSSIBLE) {
        return UpstreamCancel::Done;
    }
    return answered(status) ? UpstreamCancel::Refused : UpstreamCancel::Away;
}

// Cancels the job of `uuid` on the printer or server at `uri`.
UpstreamCancel cancel_upstream(const std::string& uri, const std::string& uuid) {
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, uri.c_str(), scheme, sizeof scheme, user, sizeof user,
                        host, sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK) {
        return UpstreamCancel::Done;
    }
    const Connection server = connect_to_server(host, port, kServerWithin);
    if (server == nullptr) return UpstreamCancel::Away;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 "not-completed");
    const char* wanted[] = {"job-id", "job-uuid"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  wanted);
    answer_soon();
    const Message jobs(cupsDoRequest(server.get(), request, resource));
    if (jobs == nullptr) return UpstreamCancel::Away;
    if (failed(ippGetStatusCode(jobs.get()))) return upstream_outcome(ippGetStatusCode(jobs.get()));
    std::optional<int> found;
    int id = 0;
    for (ipp_attribute_t* attribute = ippFirstAttribute(jobs.get()); attribute != nullptr;
         attribute = ippNextAttribute(jobs.get())) {
        const char* name = ippGetName(attribute);
        if (name == nullptr) {
            id = 0;
        } else if (std::string_view(name) == "job-id") {
            id = ippGetInteger(attribute, 0);
        } else if (std::string_view(name) == "job-uuid" && id > 0) {
            const char* value = ippGetString(attribute, 0, nullptr);
            if (value != nullptr && uuid == value) found = id;
        }
    }
    if (!found) return UpstreamCancel::Done;
    ipp_t* cancel = ippNewRequest(IPP_OP_CANCEL_JOB);
    ippAddString(cancel, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddInteger(cancel, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", *found);
    ippAddString(cancel, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    answer_soon();
    const Message done(cupsDoRequest(server.get(), cancel, resource));
    return done != nullptr ? upstream_outcome(ippGetStatusCode(done.get())) : UpstreamCancel::Away;
}

// What is left of a cancel: on the spooler, upstream, or both.
struct LeftToCancel {
    std::string name;
    int job_id = 0;
    bool here = true;
    std::string upstream;
    JobFacts facts;
    // The server upstream refused the cancel: nothing more to try, and nothing confirmed.
    bool refused = false;
};

// One try at what is left; true once nothing is.
bool try_cancel(http_t* http, cups_dest_t* dest, LeftToCancel& left) {
    if (!left.upstream.empty() && !left.facts.answered && http != nullptr) {
        left.facts = facts_of(http, left.job_id);
    }
    if (left.here && http != nullptr && dest != nullptr && cancel_here(http, dest, left.job_id)) {
        left.here = false;
    }
    if (!left.upstream.empty() && left.facts.answered) {
        const UpstreamCancel outcome = !left.facts.begun || left.facts.uuid.empty()
                                           ? UpstreamCancel::Done
                                           : cancel_upstream(left.upstream, left.facts.uuid);
        if (outcome != UpstreamCancel::Away) left.upstream.clear();
        left.refused = left.refused || outcome == UpstreamCancel::Refused;
    }
    return !left.here && left.upstream.empty();
}

// Nothing is left to cancel, but not everything was cancelled.
bool confirmed(const LeftToCancel& left) {
    return !left.refused;
}

void leave_canceller(LeftToCancel left) {
    std::fflush(stdout);
    const pid_t first = ::fork();
    if (first != 0) {
        if (first > 0) ::waitpid(first, nullptr, 0);
        return;
    }
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    ::prctl(PR_SET_PDEATHSIG, 0);
    // Detached from the program it served, it ends as any process does when told to.
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT})
        ::signal(signal_number, SIG_DFL);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        const int nothing = ::open("/dev/null", O_RDWR);
        if (nothing >= 0 && nothing != fd) {
            ::dup2(nothing, fd);
            ::close(nothing);
        }
    }
    const Clock::time_point deadline = Clock::now() + kCancellerGivesUp;
    while (Clock::now() < deadline) {
        std::string refusal;
        Connection connection = connect_to_spooler(kCancellerPause, refusal);
        const Destination destination =
            connection != nullptr ? find_destination(connection.get(), left.name) : nullptr;
        if (try_cancel(connection.get(), destination.get(), left)) ::_exit(0);
        std::this_thread::sleep_for(kCancellerPause);
    }
    ::_exit(1);
}

}  // namespace

bool cancel_job(http_t* http, cups_dest_t* dest, int job_id, const std::string& upstream) {
    LeftToCancel left{dest->name, job_id, true, upstream, {}};
    if (try_cancel(http, dest, left)) return confirmed(left);
    leave_canceller(std::move(left));
    return false;
}

bool cancel_job(const std::string& name, int job_id, std::chrono::milliseconds connect_within) {
    std::string refusal;
    Connection connection = connect_to_spooler(connect_within, refusal);
    const Destination destination =
        connection != nullptr ? find_destination(connection.get(), name) : nullptr;
    LeftToCancel left{
        name, job_id, true, destination != nullptr ? upstream_device(destination.get()) : "", {}};
    if (try_cancel(connection.get(), destination.get(), left)) return confirmed(left);
    leave_canceller(std::move(left));
    return false;
}
}  // namespace primola::spooler
