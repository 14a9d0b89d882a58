// The spooler's agent: hands one job to CUPS through its library and waits until the spooler
// says that it has printed, or finds the default destination.
#include "platform/spooler_agent.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/cp437.h"
#include "core/failure.h"
#include "core/printer_channel.h"
#include "core/spooled_text.h"

namespace primola {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Set when the program that runs the agent has gone, or gives the job up.
volatile sig_atomic_t g_stopped = 0;

void on_stop(int) {
    g_stopped = 1;
}

// The program gave the job up: it is cancelled and nothing more is said.
struct JobGivenUp {};

// The wait's limits, as the program passes them.
struct Limits {
    milliseconds stuck_after;
    milliseconds first_look;
    milliseconds longest_look;
    milliseconds connect_within;
};

// One line to the program, at once.
void say(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// What CUPS calls a queue that has no driver.
constexpr std::string_view kRawQueueModel = "Local Raw Printer";
// How long a printer still said to be out of paper from before the job may take to print it.
constexpr milliseconds kOldWordsGrace{3000};
// How often a wait that goes on is said again, so the program knows the agent is there.
constexpr milliseconds kSayAgain{2000};
// How long a request may wait for the spooler's answer.
constexpr milliseconds kAnswerWithin{3000};
// How much of the document is read and sent at a time.
constexpr std::size_t kDocumentPiece = 64 * 1024;
// How long a canceller left behind keeps asking a spooler that does not answer, and how often.
constexpr std::chrono::minutes kCancellerGivesUp{10};
constexpr milliseconds kCancellerPause{1000};

struct ConnectionClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct DestinationFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct DestinationInfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
struct MessageFree {
    void operator()(ipp_t* message) const { ippDelete(message); }
};
using Connection = std::unique_ptr<http_t, ConnectionClose>;
using Destination = std::unique_ptr<cups_dest_t, DestinationFree>;
using DestinationInfo = std::unique_ptr<cups_dinfo_t, DestinationInfoFree>;
using Message = std::unique_ptr<ipp_t, MessageFree>;

// The spooler never asks for a password on the suite's screen: a destination that wants one
// refuses the job instead.
const char* no_password(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

std::string last_words() {
    return cupsLastErrorString() != nullptr ? cupsLastErrorString() : "";
}

// The printer's code for what the spooler answered to a request.
FailureCode code_for_status(ipp_status_t status) {
    switch (status) {
        case IPP_STATUS_ERROR_FORBIDDEN:
        case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        case IPP_STATUS_ERROR_CUPS_ACCOUNT_AUTHORIZATION_FAILED:
            return FailureCode::PermissionDenied;
        case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        case IPP_STATUS_ERROR_NOT_FOUND:
        case IPP_STATUS_ERROR_GONE:
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
            return FailureCode::DeviceUnavailable;
        case IPP_STATUS_ERROR_TIMEOUT:
            return FailureCode::DeviceTimeout;
        default:
            return FailureCode::DeviceIoError;
    }
}

bool failed(ipp_status_t status) {
    return status > IPP_STATUS_OK_EVENTS_COMPLETE;
}

// The spooler took a cancel in hand: done, or nothing left to cancel (a job that has ended, or
// is not there), or refused; only a spooler that does not answer is asked again.
bool answered(ipp_status_t status) {
    return status < IPP_STATUS_ERROR_INTERNAL;
}

std::string joined(const std::vector<std::string>& words, std::string_view between) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += between;
        text += word;
    }
    return text;
}

// Every value of an attribute of the answer, as text.
std::vector<std::string> strings_of(ipp_t* answer, const char* name) {
    std::vector<std::string> values;
    ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_ZERO);
    for (int i = 0; attribute != nullptr && i < ippGetCount(attribute); ++i) {
        const char* value = ippGetString(attribute, i, nullptr);
        if (value != nullptr && *value != '\0') values.emplace_back(value);
    }
    return values;
}

int integer_of(ipp_t* answer, const char* name, int otherwise) {
    ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_ZERO);
    return attribute != nullptr ? ippGetInteger(attribute, 0) : otherwise;
}

// A state reason names a condition, with "-error", "-warning" or "-report" after it.
bool reason_is(const std::string& reason, std::string_view condition) {
    if (!reason.starts_with(condition)) return false;
    const std::string_view rest = std::string_view(reason).substr(condition.size());
    return rest.empty() || rest == "-error" || rest == "-warning" || rest == "-report";
}

// What the spooler says about the destination.
struct DestinationState {
    bool answered = false;
    int state = IPP_PSTATE_IDLE;
    bool accepting = true;
    std::vector<std::string> reasons;
    std::string message;

    bool stopped() const { return state == IPP_PSTATE_STOPPED; }
    bool out_of_paper() const {
        return std::any_of(reasons.begin(), reasons.end(), [](const std::string& reason) {
            return reason_is(reason, "media-empty") || reason_is(reason, "media-needed");
        });
    }
    bool operator==(const DestinationState&) const = default;
};

// What the spooler says about a job.
struct JobState {
    bool answered = false;
    int state = IPP_JSTATE_PENDING;
    std::vector<std::string> reasons;
    std::string message;
    int impressions = 0;
    int sheets = 0;
    int kilobytes = 0;

    bool operator==(const JobState&) const = default;
};

void leave_canceller(const std::string& name, int job_id);

// A destination of the spooler and the connection to it.
class SpoolerJob {
  public:
    SpoolerJob(Connection connection, Destination destination, const Limits& limits)
        : connection_(std::move(connection)),
          destination_(std::move(destination)),
          limits_(limits) {
        info_.reset(cupsCopyDestInfo(http(), dest()));
        const char* uri = option("printer-uri-supported");
        uri_ = uri != nullptr ? uri : "ipp://localhost/printers/" + std::string(dest()->name);
        name_ = dest()->name;
        if (dest()->instance != nullptr) name_ += "/" + std::string(dest()->instance);
        as_text_ = takes_text();
        if (as_text_) paper_ = default_paper().value_or(kA4Paper);
    }

    // Hands the job over whole from `document` and waits for it; a job that fails or is
    // given up is cancelled, so nothing of it comes out later. When the spooler does not
    // answer the cancel, a canceller stays behind until it does.
    void print(const PrintJob& job, std::FILE* document) {
        job_ = job;
        const DestinationState before = refuse_when_unready();
        const int job_id = create_job();
        say(std::string(spooler_agent::kJob) + " " + std::to_string(job_id));
        try {
            send_document(job_id, document);
            say(spooler_agent::kWaiting);
            wait_for(job_id, before);
        } catch (const Failure& failure) {
            if (cancel(job_id)) throw;
            throw Failure(failure.code(), failure.place(),
                          failure.detail() + "; " + withdrawn(job_id));
        } catch (...) {
            cancel(job_id);
            throw;
        }
    }

    // What the detail says of a job the spooler has yet to take back.
    static std::string withdrawn(int job_id) {
        return "il lavoro " + std::to_string(job_id) + " viene ritirato";
    }

  private:
    // True once the spooler has taken the cancel in hand; else a canceller is left to.
    bool cancel(int job_id) const {
        if (answered(cupsCancelDestJob(http(), dest(), job_id))) return true;
        leave_canceller(dest()->name, job_id);
        return false;
    }

  public:
  private:
    http_t* http() const { return connection_.get(); }
    cups_dest_t* dest() const { return destination_.get(); }
    const char* option(const char* name) const {
        return cupsGetOption(name, dest()->num_options, dest()->options);
    }

    // The destination's default paper: the operator's own choice (its media option), else the
    // printer's default as the spooler states it, else the default size of its driver.
    std::optional<PaperSize> default_paper() const {
        if (info_ == nullptr) return std::nullopt;
        if (const char* media = option("media")) {
            if (std::optional<PaperSize> chosen = paper_named(std::string(media))) return chosen;
        }
        const Message answer = ask(IPP_OP_GET_PRINTER_ATTRIBUTES,
                                   {"media-col-default", "media-default"}, std::nullopt);
        if (answer != nullptr) {
            if (std::optional<PaperSize> collection = paper_of_collection(answer.get())) {
                return collection;
            }
            const std::vector<std::string> named = strings_of(answer.get(), "media-default");
            if (!named.empty()) {
                if (std::optional<PaperSize> paper = paper_named(named.front())) return paper;
            }
        }
        cups_size_t size{};
        if (cupsGetDestMediaDefault(http(), dest(), info_.get(), 0, &size) == 0) {
            return std::nullopt;
        }
        return paper_of(size);
    }

    static PaperSize paper_of(const cups_size_t& size) {
        return {size.width, size.length, size.left, size.right, size.top, size.bottom};
    }

    // A paper by its name, the first of a list of media ("iso_a4_210x297mm,tray-1"), in the
    // spooler's own words or as drivers and users write it ("A4", "Letter").
    std::optional<PaperSize> paper_named(const std::string& names) const {
        const std::string name = names.substr(0, names.find(','));
        if (name.empty()) return std::nullopt;
        cups_size_t size{};
        if (cupsGetDestMediaByName(http(), dest(), info_.get(), name.c_str(), 0, &size) != 0) {
            return paper_of(size);
        }
        const pwg_media_t* known = pwgMediaForPWG(name.c_str());
        if (known == nullptr) known = pwgMediaForLegacy(name.c_str());
        if (known == nullptr) known = pwgMediaForPPD(name.c_str());
        if (known == nullptr || cupsGetDestMediaBySize(http(), dest(), info_.get(), known->width,
                                                       known->length, 0, &size) == 0) {
            return std::nullopt;
        }
        return paper_of(size);
    }

    // The size and margins of media-col-default, when the spooler gives them.
    static std::optional<PaperSize> paper_of_collection(ipp_t* answer) {
        ipp_attribute_t* attribute =
            ippFindAttribute(answer, "media-col-default", IPP_TAG_BEGIN_COLLECTION);
        ipp_t* media = attribute != nullptr ? ippGetCollection(attribute, 0) : nullptr;
        if (media == nullptr) return std::nullopt;
        ipp_attribute_t* size_attribute =
            ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION);
        ipp_t* size = size_attribute != nullptr ? ippGetCollection(size_attribute, 0) : nullptr;
        if (size == nullptr) return std::nullopt;
        const int width = integer_of(size, "x-dimension", 0);
        const int length = integer_of(size, "y-dimension", 0);
        if (width <= 0 || length <= 0) return std::nullopt;
        return PaperSize{width,
                         length,
                         integer_of(media, "media-left-margin", 0),
                         integer_of(media, "media-right-margin", 0),
                         integer_of(media, "media-top-margin", 0),
                         integer_of(media, "media-bottom-margin", 0)};
    }

    // A destination with a driver takes text; one without takes the bytes as they are.
    bool takes_text() const {
        const char* model = option("printer-make-and-model");
        if (model != nullptr && model == kRawQueueModel) return false;
        return info_ != nullptr && cupsCheckDestSupported(http(), dest(), info_.get(),
                                                          "document-format", CUPS_FORMAT_TEXT) != 0;
    }

    [[noreturn]] void fail(FailureCode code, std::string_view at, const std::string& words) const {
        throw Failure(code, at, name_ + ": " + words);
    }

    // The destination as it stands before the job.
    DestinationState refuse_when_unready() const {
        const DestinationState state = destination_state();
        if (!state.answered)
            fail(FailureCode::DeviceUnavailable, place::kPrinterSend, last_words());
        if (!state.accepting) {
            fail(FailureCode::DeviceUnavailable, place::kPrinterSend,
                 said("non accetta lavori", state, {}));
        }
        if (state.stopped()) {
            fail(FailureCode::DeviceFault, place::kPrinterSend, said("stampante ferma", state, {}));
        }
        return state;
    }

    int create_job() const {
        cups_option_t* options = nullptr;
        int count = 0;
        if (as_text_) {
            for (const auto& [name, value] :
                 layout_options(text_layout(paper_, job_.sheet_lines))) {
                count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
            }
        }
        const std::string title = cp437_to_utf8(job_.title);
        int job_id = 0;
        const ipp_status_t status =
            cupsCreateDestJob(http(), dest(), info_.get(), &job_id, title.c_str(), count, options);
        cupsFreeOptions(count, options);
        if (failed(status) || job_id <= 0) {
            fail(code_for_status(status), place::kPrinterSend, last_words());
        }
        return job_id;
    }

    // Sends the document piece by piece, so a job of any size weighs little.
    void send_document(int job_id, std::FILE* document) const {
        const std::string title = cp437_to_utf8(job_.title);
        const char* format = as_text_ ? CUPS_FORMAT_TEXT : CUPS_FORMAT_RAW;
        if (cupsStartDestDocument(http(), dest(), info_.get(), job_id, title.c_str(), format, 0,
                                  nullptr, 1) != HTTP_STATUS_CONTINUE) {
            cupsFinishDestDocument(http(), dest(), info_.get());
            fail(FailureCode::DeviceIoError, place::kPrinterSend, last_words());
        }
        SpooledTextWriter writer;
        std::vector<char> piece(kDocumentPiece);
        for (;;) {
            if (g_stopped) throw JobGivenUp{};
            const std::size_t got = std::fread(piece.data(), 1, piece.size(), document);
            if (got == 0) break;
            const std::string text =
                as_text_ ? writer.convert(std::string_view(piece.data(), got)) : std::string();
            const char* bytes = as_text_ ? text.data() : piece.data();
            const std::size_t size = as_text_ ? text.size() : got;
            if (size > 0 && cupsWriteRequestData(http(), bytes, size) != HTTP_STATUS_CONTINUE) {
                cupsFinishDestDocument(http(), dest(), info_.get());
                fail(FailureCode::DeviceIoError, place::kPrinterSend, last_words());
            }
        }
        if (std::ferror(document)) {
            cupsFinishDestDocument(http(), dest(), info_.get());
            fail(FailureCode::DeviceIoError, place::kPrinterSend,
                 "il file del lavoro non si legge");
        }
        const ipp_status_t status = cupsFinishDestDocument(http(), dest(), info_.get());
        if (failed(status)) fail(code_for_status(status), place::kPrinterSend, last_words());
    }

    // Looks at the job, more and more slowly, until it has printed; a fault of the destination
    // or a job that stands still ends the wait. A job pending while the printer is at work on
    // another one waits its turn, however long. A printer that said it was out of paper
    // before the job, and was not told otherwise since, is given a moment to print all the
    // same: the spooler keeps a printer's word until the printer takes it back.
    void wait_for(int job_id, const DestinationState& before) const {
        std::chrono::milliseconds pause = limits_.first_look;
        JobState last_job;
        DestinationState last_destination;
        const Clock::time_point submitted = Clock::now();
        Clock::time_point last_move = submitted;
        std::string_view said_wait = spooler_agent::kWaiting;
        Clock::time_point said_at = submitted;
        for (;;) {
            if (g_stopped) throw JobGivenUp{};
            const JobState job = job_state(job_id);
            if (job.state == IPP_JSTATE_COMPLETED) return;
            const DestinationState destination = destination_state();
            const bool behind_others = job.answered && job.state == IPP_JSTATE_PENDING &&
                                       destination.state == IPP_PSTATE_PROCESSING;
            const std::string_view wait =
                behind_others ? spooler_agent::kQueued : spooler_agent::kWaiting;
            if (wait != said_wait || Clock::now() - said_at >= kSayAgain) {
                say(wait);
                said_wait = wait;
                said_at = Clock::now();
            }
            if (behind_others) last_move = Clock::now();
            if (job.state == IPP_JSTATE_ABORTED || job.state == IPP_JSTATE_CANCELED) {
                fail(FailureCode::DeviceIoError, place::kPrinterFinish,
                     said(job.state == IPP_JSTATE_ABORTED ? "il lavoro è stato interrotto"
                                                          : "il lavoro è stato annullato",
                          destination, job));
            }
            const bool standing_still = job == last_job && destination == last_destination &&
                                        Clock::now() - last_move >= limits_.stuck_after;
            if (destination.out_of_paper() && (!before.out_of_paper() || standing_still ||
                                               Clock::now() - submitted >= kOldWordsGrace)) {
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
                last_move = Clock::now();
            } else if (standing_still) {
                fail(FailureCode::DeviceTimeout, place::kPrinterFinish,
                     job.answered ? said("il lavoro non si muove", destination, job)
                                  : "lo spooler di stampa non risponde: " + last_words());
            }
            if (g_stopped) throw JobGivenUp{};
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, limits_.longest_look);
        }
    }

    Message ask(ipp_op_t operation, std::vector<const char*> attributes,
                std::optional<int> job_id) const {
        ipp_t* request = ippNewRequest(operation);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
        if (job_id) ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", *job_id);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(attributes.size()), nullptr, attributes.data());
        Message answer(cupsDoRequest(http(), request, "/"));
        if (answer != nullptr && failed(ippGetStatusCode(answer.get()))) answer.reset();
        return answer;
    }

    DestinationState destination_state() const {
        DestinationState state;
        const Message answer = ask(IPP_OP_GET_PRINTER_ATTRIBUTES,
                                   {"printer-state", "printer-state-reasons",
                                    "printer-state-message", "printer-is-accepting-jobs"},
                                   std::nullopt);
        if (answer == nullptr) return state;
        state.answered = true;
        state.state = integer_of(answer.get(), "printer-state", IPP_PSTATE_IDLE);
        ipp_attribute_t* accepting =
            ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        state.accepting = accepting == nullptr || ippGetBoolean(accepting, 0) != 0;
        state.reasons = strings_of(answer.get(), "printer-state-reasons");
        std::erase(state.reasons, "none");
        state.message = joined(strings_of(answer.get(), "printer-state-message"), " ");
        return state;
    }

    JobState job_state(int job_id) const {
        JobState state;
        const Message answer = ask(
            IPP_OP_GET_JOB_ATTRIBUTES,
            {"job-state", "job-state-reasons", "job-printer-state-message",
             "job-impressions-completed", "job-media-sheets-completed", "job-k-octets-processed"},
            job_id);
        if (answer == nullptr) return state;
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

    // The spooler's own words on the destination and the job, for the failure's detail, after
    // what the suite says itself.
    static std::string said(std::string ours, const DestinationState& destination,
                            const JobState& job) {
        std::vector<std::string> words;
        if (!ours.empty()) words.push_back(std::move(ours));
        if (!destination.reasons.empty()) {
            words.push_back("printer-state-reasons " + joined(destination.reasons, ", "));
        }
        if (!destination.message.empty()) words.push_back("\"" + destination.message + "\"");
        if (!job.reasons.empty()) {
            words.push_back("job-state-reasons " + joined(job.reasons, ", "));
        }
        if (!job.message.empty() && job.message != destination.message) {
            words.push_back("job-printer-state-message \"" + job.message + "\"");
        }
        return joined(words, "; ");
    }

    Connection connection_;
    Destination destination_;
    DestinationInfo info_;
    Limits limits_;
    std::string uri_;
    std::string name_;
    bool as_text_ = false;
    PaperSize paper_ = kA4Paper;
    PrintJob job_;
};

Connection connect_to_spooler(milliseconds within, std::string& refusal);
Destination find_destination(http_t* http, const std::string& name);

// Leaves a process behind, detached from the program and its terminal, that cancels the job
// as soon as the spooler answers again, for ten minutes at most.
void leave_canceller(const std::string& name, int job_id) {
    std::fflush(stdout);
    const pid_t first = ::fork();
    if (first != 0) {
        if (first > 0) ::waitpid(first, nullptr, 0);
        return;
    }
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    ::prctl(PR_SET_PDEATHSIG, 0);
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
        if (connection != nullptr) {
            const Destination destination = find_destination(connection.get(), name);
            if (destination != nullptr &&
                answered(cupsCancelDestJob(connection.get(), destination.get(), job_id))) {
                ::_exit(0);
            }
        }
        std::this_thread::sleep_for(kCancellerPause);
    }
    ::_exit(1);
}

// The spooler as the operator knows it: its host and port, or its socket.
std::string spooler_address() {
    const std::string server = cupsServer();
    if (server.starts_with("/")) return server;
    return server.find(':') == std::string::npos ? server + ":" + std::to_string(ippPort())
                                                 : server;
}

// A spooler that takes the connection but does not answer a request is given up.
int give_up_waiting(http_t*, void*) {
    return 0;
}

Connection connect_to_spooler(milliseconds within, std::string& refusal) {
    cupsSetPasswordCB2(no_password, nullptr);
    const char* server = cupsServer();
    http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                static_cast<int>(within.count()), nullptr);
    if (http == nullptr) {
        refusal = "lo spooler di stampa su " + spooler_address() + " non risponde";
    } else {
        httpSetTimeout(http, std::chrono::duration<double>(kAnswerWithin).count(), give_up_waiting,
                       nullptr);
    }
    return Connection(http);
}

// The destination by name and instance, the default one for an empty name.
Destination find_destination(http_t* http, const std::string& name) {
    const std::size_t slash = name.find('/');
    const std::string queue = name.substr(0, slash);
    const std::string instance = slash == std::string::npos ? "" : name.substr(slash + 1);
    return Destination(cupsGetNamedDest(http, queue.empty() ? nullptr : queue.c_str(),
                                        instance.empty() ? nullptr : instance.c_str()));
}

// A spooler that takes the connection and does not answer would hold the lookup for long:
// the agent ends by the alarm after a few seconds, and the program says which spooler it was.
void bound_lookup() {
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(static_cast<unsigned>(std::chrono::ceil<std::chrono::seconds>(kAnswerWithin).count()));
}

// Why no destination was found: a spooler that did not answer, or for the default one a
// spooler without a default or a default that names no queue, else the spooler's own words.
std::string why_not_found(bool the_default) {
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL ||
        status == IPP_STATUS_ERROR_TIMEOUT) {
        return "lo spooler di stampa su " + spooler_address() + " non risponde";
    }
    if (!the_default) return last_words();
    const char* named = cupsGetDefault2(CUPS_HTTP_DEFAULT);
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

int print_command(const std::string& name, const Limits& limits, const PrintJob& job) {
    say(std::string(spooler_agent::kSpooler) + " " + spooler_address());
    try {
        bound_lookup();
        std::string refusal;
        Connection connection = connect_to_spooler(limits.connect_within, refusal);
        if (connection == nullptr) {
            throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen, refusal);
        }
        Destination destination = find_destination(connection.get(), name);
        if (destination == nullptr) {
            throw Failure(
                FailureCode::DeviceUnavailable, place::kPrinterOpen,
                (name.empty() ? "spooler di stampa" : name) + ": " + why_not_found(name.empty()));
        }
        SpoolerJob spooler_job(std::move(connection), std::move(destination), limits);
        ::alarm(0);
        spooler_job.print(job, stdin);
    } catch (const Failure& failure) {
        say(std::string(spooler_agent::kFailed) + " " + std::to_string(failure.code()) + " " +
            std::string(failure.place()));
        say(failure.detail());
        return 1;
    } catch (const JobGivenUp&) {
        return 3;
    }
    say(spooler_agent::kPrinted);
    return 0;
}

int default_command(milliseconds connect_within) {
    say(std::string(spooler_agent::kSpooler) + " " + spooler_address());
    bound_lookup();
    std::string refusal;
    Connection connection = connect_to_spooler(connect_within, refusal);
    if (connection == nullptr) {
        say(refusal);
        return 1;
    }
    const Destination destination = find_destination(connection.get(), {});
    if (destination == nullptr) {
        say(why_not_found(true));
        return 1;
    }
    std::string name = destination->name;
    if (destination->instance != nullptr) name += "/" + std::string(destination->instance);
    say(name);
    return 0;
}

int cancel_command(const std::string& name, int job_id, milliseconds connect_within) {
    std::string refusal;
    Connection connection = connect_to_spooler(connect_within, refusal);
    const Destination destination =
        connection != nullptr ? find_destination(connection.get(), name) : nullptr;
    if (destination != nullptr &&
        answered(cupsCancelDestJob(connection.get(), destination.get(), job_id))) {
        return 0;
    }
    leave_canceller(name, job_id);
    return 1;
}

milliseconds argument_ms(const char* text) {
    return milliseconds(std::strtoll(text, nullptr, 10));
}

}  // namespace

}  // namespace primola

int main(int argc, char** argv) {
    using namespace primola;
    // A program that dies takes its job with it.
    struct sigaction stop {};
    stop.sa_handler = on_stop;
    sigemptyset(&stop.sa_mask);
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal_number, &stop, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1) g_stopped = 1;

    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == spooler_agent::kDefaultCommand && argc == 3) {
        return default_command(argument_ms(argv[2]));
    }
    if (command == spooler_agent::kPrintCommand && argc == 9) {
        return print_command(argv[2],
                             {argument_ms(argv[3]), argument_ms(argv[4]), argument_ms(argv[5]),
                              argument_ms(argv[6])},
                             {argv[8], std::atoi(argv[7])});
    }
    if (command == spooler_agent::kCancelCommand && argc == 5) {
        return cancel_command(argv[2], std::atoi(argv[3]), argument_ms(argv[4]));
    }
    std::fprintf(stderr, "%s: lo avviano i programmi della suite per stampare sullo spooler\n",
                 argv[0]);
    return 2;
}
