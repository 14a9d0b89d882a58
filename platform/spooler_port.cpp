#include "platform/spooler_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/failure.h"
#include "platform/child_process.h"
#include "platform/printer_io.h"
#include "platform/spooler_agent.h"

extern char** environ;

namespace primola {

namespace {

// How long the agent is given to go once told to, and how often the program looks up from a
// wait to watch its keys.
constexpr std::chrono::milliseconds kAgentLeaves{5000};
constexpr std::chrono::milliseconds kLookUp{100};
// Beyond the agent's own limits: an agent silent for longer has hung.
constexpr std::chrono::milliseconds kAgentSlack{5000};
// How long the spooler is given to answer a lookup of its default or a cancel.
constexpr std::chrono::milliseconds kLookupWithin{3000};
constexpr std::chrono::milliseconds kLookupSlack{2000};

// One run of the agent: its standard input the job's file (or nothing), its output on a pipe.
class AgentRun {
  public:
    AgentRun(const std::filesystem::path& agent, const std::vector<std::string>& arguments,
             int input = -1)
        : program_(agent.string()) {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) fail_to_start(errno);
        output_ = output[0];
        const int error = child_.start({program_, arguments, input, output[1], -1, false});
        ::close(output[1]);
        if (error != 0) {
            close_quietly(output_);
            fail_to_start(error);
        }
    }
    // An agent still at work is told to give its job up.
    ~AgentRun() {
        stop();
        close_quietly(output_);
    }
    AgentRun(const AgentRun&) = delete;
    AgentRun& operator=(const AgentRun&) = delete;

    // Reads what the agent says, up to `limit`; false at the end of its output.
    bool hear(std::chrono::milliseconds limit) {
        pollfd ready{output_, POLLIN, 0};
        const int got = ::poll(&ready, 1, static_cast<int>(limit.count()));
        if (got <= 0) return true;
        char buffer[4096];
        const ssize_t read = ::read(output_, buffer, sizeof buffer);
        if (read < 0) return errno == EINTR || errno == EAGAIN;
        if (read == 0) return false;
        said_.append(buffer, static_cast<std::size_t>(read));
        return true;
    }

    // The lines said so far, whole ones only.
    std::vector<std::string> lines() const {
        std::vector<std::string> whole;
        std::size_t start = 0;
        for (std::size_t end; (end = said_.find('\n', start)) != std::string::npos;
             start = end + 1) {
            whole.push_back(said_.substr(start, end - start));
        }
        return whole;
    }

    // Waits for the agent to end, stopping it when it does not within the time it is given;
    // its wait status.
    int finish() noexcept {
        if (!child_.wait_for_end(kAgentLeaves)) child_.end();
        return child_.status();
    }

    // Ends an agent that has nothing left to give up.
    void kill_now() noexcept { child_.end(); }

    // Tells the agent to give its job up and waits for it to go.
    void stop() noexcept {
        if (!child_.running()) return;
        child_.signal(SIGTERM);
        finish();
    }

  private:
    [[noreturn]] void fail_to_start(int error_number) const {
        throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen,
                      system_says(program_, error_number));
    }

    std::string program_;
    ChildProcess child_;
    int output_ = -1;
    std::string said_;
};

// A spooler that did not answer within the lookup's limit, by its address when it is known.
std::string not_answering(const std::string& address) {
    const std::string within =
        " non risponde entro " + std::to_string(kLookupWithin.count() / 1000) + " s";
    return address.empty() ? "lo spooler di stampa" + within
                           : "lo spooler di stampa su " + address + within;
}

std::string ms(std::chrono::milliseconds span) {
    return std::to_string(span.count());
}

// A destination of the spooler, its jobs collected whole and handed to an agent when complete.
class SpoolerPort : public PrinterPort {
  public:
    SpoolerPort(std::string name, const SpoolerLimits& limits, std::filesystem::path agent,
                LookUp look_up)
        : name_(std::move(name)),
          limits_(limits),
          agent_(std::move(agent)),
          look_up_(std::move(look_up)) {}

    void begin_document(const PrintJob& job) override {
        job_ = job;
        bytes_.clear();
    }
    void send(std::uint8_t byte) override { bytes_.append(byte, place::kPrinterSend); }
    void end_document(const WhileWaiting& while_waiting) override { print(while_waiting); }
    void abandon_document() override { bytes_.clear(); }
    void close() override { print({}); }

  private:
    // The job goes to the agent through its file, so neither side holds it in memory.
    void print(const WhileWaiting& while_waiting) {
        if (bytes_.empty()) return;
        const int document = bytes_.rewound(place::kPrinterFinish);
        std::vector<std::string> lines;
        int status = 0;
        {
            AgentRun agent(
                agent_,
                {std::string(spooler_agent::kPrintCommand), name_, ms(limits_.stuck_after),
                 ms(limits_.first_look), ms(limits_.longest_look), ms(limits_.connect_within),
                 std::to_string(job_.sheet_lines), job_.title},
                document);
            const std::chrono::milliseconds silent_limit =
                limits_.stuck_after + limits_.connect_within + kAgentSlack;
            try {
                listen(agent, while_waiting, silent_limit);
            } catch (...) {
                bytes_.clear();
                throw;
            }
            lines = agent.lines();
            status = agent.finish();
        }
        bytes_.clear();
        answer(lines, status);
    }

    // Follows the agent until it has finished saying, the program looking up from the wait now
    // and then: before the spooler has the job too, for the spooler may be slow to answer.
    void listen(AgentRun& agent, const WhileWaiting& while_waiting,
                std::chrono::milliseconds silent_limit) const {
        Clock::time_point last_word = Clock::now();
        std::size_t heard = 0;
        for (;;) {
            const std::vector<std::string> lines = agent.lines();
            // The spooler has the document once the agent says it waits.
            const bool waiting =
                std::find(lines.begin(), lines.end(), spooler_agent::kWaiting) != lines.end();
            const JobWait wait = !lines.empty() && lines.back() == spooler_agent::kQueued
                                     ? JobWait::BehindOthers
                                     : JobWait::Printing;
            if (lines.size() != heard) {
                heard = lines.size();
                last_word = Clock::now();
            }
            if (!agent.hear(kLookUp)) return;
            if (agent.lines().size() != heard) continue;
            if (Clock::now() - last_word >= silent_limit) {
                agent.stop();
                throw Failure(FailureCode::DeviceTimeout, place::kPrinterFinish,
                              name_or_default() + ": l'agente dello spooler non risponde");
            }
            try {
                if (while_waiting) {
                    while_waiting(waiting ? wait : JobWait::Printing);
                } else if (look_up_) {
                    look_up_();
                }
            } catch (...) {
                agent.stop();
                throw;
            }
        }
    }

    // The agent's last words: printed, or the failure.
    void answer(const std::vector<std::string>& lines, int wait_status) const {
        std::size_t at = 0;
        std::optional<int> job_id;
        const std::string job_said = std::string(spooler_agent::kJob) + " ";
        const std::string spooler_said = std::string(spooler_agent::kSpooler) + " ";
        std::string address;
        for (; at < lines.size(); ++at) {
            if (lines[at].starts_with(spooler_said)) {
                address = lines[at].substr(spooler_said.size());
            } else if (lines[at].starts_with(job_said)) {
                job_id = std::atoi(lines[at].c_str() + job_said.size());
            } else if (lines[at] != spooler_agent::kWaiting &&
                       lines[at] != spooler_agent::kQueued) {
                break;
            }
        }
        if (at < lines.size() && lines[at] == spooler_agent::kPrinted) return;
        const std::string failed = std::string(spooler_agent::kFailed) + " ";
        if (at < lines.size() && lines[at].starts_with(failed)) {
            const std::string rest = lines[at].substr(failed.size());
            const std::size_t blank = rest.find(' ');
            const int code = std::atoi(rest.substr(0, blank).c_str());
            const std::string place = blank == std::string::npos
                                          ? std::string(place::kPrinterFinish)
                                          : rest.substr(blank + 1);
            std::string detail;
            for (std::size_t line = at + 1; line < lines.size(); ++line)
                detail += (detail.empty() ? "" : "\n") + lines[line];
            throw Failure(static_cast<std::uint16_t>(code), place, detail);
        }
        const std::string ended =
            WIFSIGNALED(wait_status)
                ? "terminato dal segnale " + std::to_string(WTERMSIG(wait_status))
                : "finito con stato " + std::to_string(WEXITSTATUS(wait_status));
        if (WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGALRM && !job_id) {
            throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen,
                          name_or_default() + ": " + not_answering(address));
        }
        std::string detail = name_or_default() + ": l'agente dello spooler " + ended;
        if (job_id) {
            withdraw(*job_id);
            detail += "; il lavoro " + std::to_string(*job_id) + " viene ritirato";
        }
        throw Failure(FailureCode::DeviceIoError, place::kPrinterFinish, detail);
    }

    // A second, short run of the agent cancels the job its first run left behind.
    void withdraw(int job_id) const {
        try {
            AgentRun cancel(agent_, {std::string(spooler_agent::kCancelCommand), name_,
                                     std::to_string(job_id), ms(kLookupWithin)});
            const Clock::time_point deadline = Clock::now() + kLookupWithin + kAgentSlack;
            while (cancel.hear(kLookUp) && Clock::now() < deadline) {
            }
            cancel.finish();
        } catch (const Failure&) {
            // The failure that brought us here is the one to report.
        }
    }

    std::string name_or_default() const { return name_.empty() ? "spooler di stampa" : name_; }

    std::string name_;
    SpoolerLimits limits_;
    std::filesystem::path agent_;
    LookUp look_up_;
    PrintJob job_;
    JobFile bytes_;
};

}  // namespace

std::filesystem::path spooler_agent_beside_program() {
    std::error_code unknown;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", unknown);
    return program.parent_path() / spooler_agent::kFileName;
}

std::unique_ptr<PrinterPort> open_spooler_port(const std::string& name, const SpoolerLimits& limits,
                                               const std::filesystem::path& agent,
                                               const LookUp& look_up) {
    if (::access(agent.c_str(), X_OK) != 0) {
        throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen,
                      system_says(agent.string(), errno));
    }
    return std::make_unique<SpoolerPort>(name, limits, agent, look_up);
}

std::unique_ptr<PrinterPort> open_default_spooler_port(const SpoolerLimits& limits,
                                                       const std::filesystem::path& agent,
                                                       std::string* why_none,
                                                       const LookUp& look_up) {
    std::string why;
    std::unique_ptr<PrinterPort> port;
    if (::access(agent.c_str(), X_OK) != 0) {
        why = system_says(agent.string(), errno);
    } else {
        try {
            AgentRun lookup(agent, {std::string(spooler_agent::kDefaultCommand),
                                    ms(std::min(limits.connect_within, kLookupWithin))});
            // The agent's own limit first, so that it is the one to say which spooler failed.
            const Clock::time_point deadline = Clock::now() + kLookupWithin + kLookupSlack;
            bool talking = true;
            while (talking && Clock::now() < deadline) {
                talking = lookup.hear(kLookUp);
                if (!talking || !look_up) continue;
                try {
                    look_up();
                } catch (...) {
                    // Nothing was begun on the spooler: the lookup goes at once.
                    lookup.kill_now();
                    throw;
                }
            }
            if (talking) lookup.kill_now();
            const int status = talking ? -1 : lookup.finish();
            std::vector<std::string> lines = lookup.lines();
            const std::string spooler_said = std::string(spooler_agent::kSpooler) + " ";
            std::string address;
            if (!lines.empty() && lines.front().starts_with(spooler_said)) {
                address = lines.front().substr(spooler_said.size());
                lines.erase(lines.begin());
            }
            if (status == 0 && !lines.empty() && !lines.front().empty()) {
                port = std::make_unique<SpoolerPort>(lines.front(), limits, agent, look_up);
            } else if (!lines.empty()) {
                why = lines.front();
            } else {
                why = not_answering(address);
            }
        } catch (const Failure& failure) {
            why = failure.detail();
        }
    }
    if (why_none != nullptr) *why_none = why;
    return port;
}

}  // namespace primola
