/*
 * Connects to the CUPS spooler, looks up destinations and words the reasons when either fails.
 * connect_to_spooler gives each connection its time limit for answers. A caller that needs the
 * whole lookup bounded puts it between bound_lookup and end_bounded_lookup, and asks why_not_found
 * straight after a failed lookup, since that reads the last error CUPS has kept.
 */
#include "spooler/connection.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "spooler/ipp_values.h"

namespace primola::spooler {

namespace {

// How long a request may wait for the spooler's answer.
constexpr std::chrono::milliseconds kAnswerWithin{3000};

// The spooler never asks for a password on the suite's screen: a destination that wants one
// refuses the job instead.
const char* no_password(const char*, http_t*, const char*, const char*, void*) {
    // A null password tells CUPS to give up the authentication.
    return nullptr;
}

// A spooler that takes the connection but does not answer a request is given up.
int give_up_waiting(http_t*, void*) {
    // Zero tells CUPS to stop waiting; any other value would start another wait of the same
    // length.
    return 0;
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
    // Set before connecting, as CUPS keeps the callback for the calling thread and not for one
    // connection.
    cupsSetPasswordCB2(no_password, nullptr);
    const char* server = cupsServer();
    http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                static_cast<int>(within.count()), nullptr);
    if (http == nullptr) {
        refusal = not_answering();
    } else {
        // CUPS takes this limit in seconds as a double: 3000 ms become 3.0.
        httpSetTimeout(http, std::chrono::duration<double>(kAnswerWithin).count(), give_up_waiting,
                       nullptr);
    }
    return Connection(http);
}

Destination find_destination(http_t* http, const std::string& name) {
    // "lab/draft" gives the queue "lab" and the instance "draft"; without a slash the whole name
    // is the queue. CUPS wants null, not an empty text, for the default queue and for no instance.
    const std::size_t slash = name.find('/');
    const std::string queue = name.substr(0, slash);
    const std::string instance = slash == std::string::npos ? "" : name.substr(slash + 1);
    return Destination(cupsGetNamedDest(http, queue.empty() ? nullptr : queue.c_str(),
                                        instance.empty() ? nullptr : instance.c_str()));
}

// The default action of SIGALRM ends the whole process, so no code after the lookup runs if time
// is out. The limit is rounded up to whole seconds: rounding down could give 0 for a short one,
// which sets no alarm.
void bound_lookup() {
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(static_cast<unsigned>(std::chrono::ceil<std::chrono::seconds>(kAnswerWithin).count()));
}

void end_bounded_lookup() {
    ::alarm(0);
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
