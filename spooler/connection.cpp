// SPDX-License-Identifier: GPL-3.0-or-later
#include "spooler/connection.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "core/spool_protocol.h"
#include "spooler/ipp_values.h"

namespace primola::spooler {

namespace {

using Clock = std::chrono::steady_clock;

// How long a request may wait for the spooler's answer, and how often a wait looks at the time.
constexpr std::chrono::milliseconds kAnswerWithin{3000};
constexpr std::chrono::milliseconds kLookAtTheTime{100};

// The moment the request being made gives up waiting for its answer, and the latest any may.
Clock::time_point g_answer_by = Clock::time_point::max();
Clock::time_point g_answer_cap = Clock::time_point::max();
// While the lookup is bounded by its alarm, no request gives up before it.
bool g_in_bounded_lookup = false;

// The spooler never asks for a password on the suite's screen: a destination that wants one
// refuses the job instead.
const char* no_password(const char*, http_t*, const char*, const char*, void*) {
    // A null password tells CUPS to give up the authentication.
    return nullptr;
}

// A spooler that takes the connection but does not answer a request is given up at its time.
int go_on_waiting(http_t*, void*) {
    return Clock::now() < g_answer_by ? 1 : 0;
}

void on_lookup_alarm(int) {
    ::_exit(static_cast<int>(spool_protocol::AgentExit::NoAnswer));
}

Connection connected(http_t* http) {
    if (http != nullptr) {
        httpSetTimeout(http, std::chrono::duration<double>(kLookAtTheTime).count(), go_on_waiting,
                       nullptr);
    }
    return Connection(http);
}

std::string not_answering() {
    return "lo spooler di stampa su " + spooler_address() + " non risponde";
}

}  // namespace

std::string spooler_address() {
    const std::string server = cupsServer();
    // A name that starts with a slash is a local socket and has no port to show.
    if (server.starts_with("/")) return server;
    // With port 631, "printhost" becomes "printhost:631", while "printhost:8631" already names its
    // port and stays as it is.
    return server.find(':') == std::string::npos ? server + ":" + std::to_string(ippPort())
                                                 : server;
}

Connection connect_to_spooler(std::chrono::milliseconds within, std::string& refusal) {
    cupsSetPasswordCB2(no_password, nullptr);
    const char* server = cupsServer();
    http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                static_cast<int>(within.count()), nullptr);
    if (http == nullptr) refusal = not_answering();
    return connected(http);
}

Connection connect_to_server(const std::string& host, int port, std::chrono::milliseconds within) {
    return connected(httpConnect2(host.c_str(), port, nullptr, AF_UNSPEC,
                                  HTTP_ENCRYPTION_IF_REQUESTED, 1, static_cast<int>(within.count()),
                                  nullptr));
}

void answer_soon() {
    g_answer_by = g_in_bounded_lookup ? Clock::time_point::max()
                                      : std::min(Clock::now() + kAnswerWithin, g_answer_cap);
}

void answer_by(Clock::time_point no_later) {
    g_answer_by = no_later;
}

void cap_answers(Clock::time_point no_later) {
    g_answer_cap = no_later;
}

Destination find_destination(http_t* http, const std::string& name) {
    answer_soon();
    const std::size_t slash = name.find('/');
    const std::string queue = name.substr(0, slash);
    const std::string instance = slash == std::string::npos ? "" : name.substr(slash + 1);
    return Destination(cupsGetNamedDest(http, queue.empty() ? nullptr : queue.c_str(),
                                        instance.empty() ? nullptr : instance.c_str()));
}

void bound_lookup(std::chrono::milliseconds within) {
    g_in_bounded_lookup = true;
    answer_soon();
    ::signal(SIGALRM, on_lookup_alarm);
    ::alarm(static_cast<unsigned>(
        std::max<long long>(1, std::chrono::ceil<std::chrono::seconds>(within).count())));
}

void end_bounded_lookup() {
    ::alarm(0);
    g_in_bounded_lookup = false;
    answer_soon();
}

std::string why_not_found(bool the_default) {
    // Read before anything else, because later CUPS calls replace the last error.
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL ||
        status == IPP_STATUS_ERROR_TIMEOUT) {
        return not_answering();
    }
    if (!the_default) return last_words();
    const char* named = cupsGetDefault2(CUPS_HTTP_DEFAULT);
    // A destination named in the environment is reported before the server's default, LPDEST ahead
    // of PRINTER. An empty value leaves the server's default in place.
    const char* chosen =
        std::getenv("LPDEST") != nullptr ? std::getenv("LPDEST") : std::getenv("PRINTER");
    if (chosen != nullptr && *chosen != '\0') named = chosen;
    if (named == nullptr || *named == '\0') {
        return "lo spooler di stampa su " + spooler_address() +
               " non ha una destinazione predefinita";
    }
    return "la destinazione predefinita " + std::string(named) +
           " non è una coda dello spooler di stampa" +
           (last_words().empty() ? "" : " (" + last_words() + ")");
}

}  // namespace primola::spooler
