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

#include "console/console.h"
#include "core/failure.h"
#include "core/spool_protocol.h"
#include "platform/child_process.h"
#include "platform/printer_io.h"
#include "platform/whole_job_port.h"

extern char** environ;

namespace primola {

namespace {

namespace protocol = spool_protocol;

// How long the agent is given to go once told to, and how often the program looks up from a
// wait to watch its keys.
constexpr std::chrono::milliseconds kAgentLeaves{5000};
constexpr std::chrono::milliseconds kLookUp{100};
// Beyond the agent's own limits: an agent silent for longer has hung.
constexpr std::chrono::milliseconds kAgentSlack{5000};
// How long the spooler is given to answer a lookup of its default or a cancel.
constexpr std::chrono::milliseconds kLookupWithin{3000};
constexpr std::chrono::milliseconds kLookupSlack{2000};

// One run of the agent for a request: its standard input the job's file (or nothing), its
// output on a pipe.
class AgentRun {
  public:
    AgentRun(const std::filesystem::path& agent, const protocol::Request& request, int input = -1)
        : program_(agent.string()) {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) fail_to_start(errno);
        output_ = output[0];
        const int error = child_.start(
            {program_, protocol::request_arguments(request), input, output[1], -1, false});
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

    // Adds what the agent says, up to `limit`, to `said`; false at the end of its output.
    bool hear(std::chrono::milliseconds limit, std::string& said) {
        pollfd ready{output_, POLLIN, 0};
        const int got = ::poll(&ready, 1, static_cast<int>(limit.count()));
        if (got <= 0) return true;
        char buffer[4096];
        const ssize_t read = ::read(output_, buffer, sizeof buffer);
        if (read < 0) return errno == EINTR || errno == EAGAIN;
        if (read == 0) return false;
        said.append(buffer, static_cast<std::size_t>(read));
        return true;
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
};

// The agent ended with the outcome.
bool ended_with(int wait_status, protocol::AgentExit outcome) {
    return WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == static_cast<int>(outcome);
}

// A spooler that did not answer within the lookup's limit, by its address when it is known.
std::string not_answering(const std::string& address) {
    const std::string within =
        " non risponde entro " + std::to_string(kLookupWithin.count() / 1000) + " s";
    return address.empty() ? "lo spooler di stampa" + within
                           : "lo spooler di stampa su " + address + within;
}

// A destination of the spooler, its jobs handed to an agent whole, through their file, so that
// neither side holds them in memory.
class SpoolerPort : public WholeJobPort {
  public:
    SpoolerPort(std::string name, const SpoolerLimits& limits, std::filesystem::path agent,
                LookUp look_up)
        : name_(std::move(name)),
          limits_(limits),
          agent_(std::move(agent)),
          look_up_(std::move(look_up)) {}

  private:
    void deliver(const WholeJob& job, const WhileWaiting& while_waiting) override {
        protocol::PrintAnswer answer;
        int status = 0;
        {
            const protocol::WaitLimits limits{limits_.stuck_after, limits_.first_look,
                                              limits_.longest_look, limits_.connect_within};
            AgentRun agent(agent_, protocol::PrintRequest{name_, limits, job.job}, job.fd);
            const std::chrono::milliseconds silent_limit =
                limits_.stuck_after + limits_.connect_within + kAgentSlack;
            listen(agent, answer, while_waiting, silent_limit);
            status = agent.finish();
        }
        conclude(answer, status);
    }

    // Follows the agent until it has finished saying, the program looking up from the wait now
    // and then: before the spooler has the job too, for the spooler may be slow to answer.
    void listen(AgentRun& agent, protocol::PrintAnswer& answer, const WhileWaiting& while_waiting,
                std::chrono::milliseconds silent_limit) const {
        Clock::time_point last_word = Clock::now();
        std::size_t heard = 0;
        for (;;) {
            const bool waiting = answer.spooler_has_document();
            const JobWait wait = answer.behind_others() ? JobWait::BehindOthers : JobWait::Printing;
            if (answer.lines() != heard) {
                heard = answer.lines();
                last_word = Clock::now();
            }
            std::string said;
            const bool talking = agent.hear(kLookUp, said);
            answer.take(said);
            if (!talking) return;
            if (answer.lines() != heard) continue;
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
            } catch (BreakStop& stop) {
                // The agent given up cancels the job, or leaves a canceller behind for it.
                agent.stop();
                if (const std::optional<int> job_id = answer.job_id())
                    stop.detail = name_or_default() + ": " + withdrawn(*job_id);
                throw;
            } catch (...) {
                agent.stop();
                throw;
            }
        }
    }

    // The agent's last words: printed, or the failure.
    void conclude(const protocol::PrintAnswer& answer, int wait_status) const {
        if (answer.printed()) return;
        if (const std::optional<protocol::Failed> failed = answer.failure()) {
            throw Failure(failed->code, failed->place, failed->detail);
        }
        const std::optional<int> job_id = answer.job_id();
        const std::string ended =
            WIFSIGNALED(wait_status)
                ? "terminato dal segnale " + std::to_string(WTERMSIG(wait_status))
                : "finito con stato " + std::to_string(WEXITSTATUS(wait_status));
        if (WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGALRM && !job_id) {
            throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen,
                          name_or_default() + ": " + not_answering(answer.spooler_address()));
        }
        std::string detail = name_or_default() + ": l'agente dello spooler " + ended;
        if (job_id) {
            withdraw(*job_id);
            detail += "; " + withdrawn(*job_id);
        }
        throw Failure(FailureCode::DeviceIoError, place::kPrinterFinish, detail);
    }

    // A second, short run of the agent cancels the job its first run left behind.
    void withdraw(int job_id) const {
        try {
            AgentRun cancel(agent_, protocol::CancelRequest{name_, job_id, kLookupWithin});
            const Clock::time_point deadline = Clock::now() + kLookupWithin + kAgentSlack;
            std::string said;
            while (cancel.hear(kLookUp, said) && Clock::now() < deadline) {
            }
            cancel.finish();
        } catch (const Failure&) {
            // The failure that brought us here is the one to report.
        }
    }

    // The detail's words for a job that will not come out.
    static std::string withdrawn(int job_id) {
        return "il lavoro " + std::to_string(job_id) + " viene ritirato";
    }

    std::string name_or_default() const { return name_.empty() ? "spooler di stampa" : name_; }

    std::string name_;
    SpoolerLimits limits_;
    std::filesystem::path agent_;
    LookUp look_up_;
};

}  // namespace

std::filesystem::path spooler_agent_beside_program() {
    std::error_code unknown;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", unknown);
    return program.parent_path() / protocol::kAgentFileName;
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
            AgentRun lookup(
                agent, protocol::DefaultRequest{std::min(limits.connect_within, kLookupWithin)});
            // The agent's own limit first, so that it is the one to say which spooler failed.
            const Clock::time_point deadline = Clock::now() + kLookupWithin + kLookupSlack;
            std::string said;
            bool talking = true;
            while (talking && Clock::now() < deadline) {
                talking = lookup.hear(kLookUp, said);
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
            const bool found = !talking && ended_with(lookup.finish(), protocol::AgentExit::Done);
            const protocol::DefaultAnswer answer = protocol::default_answer_from(said);
            if (found && answer.line && !answer.line->empty()) {
                port = std::make_unique<SpoolerPort>(*answer.line, limits, agent, look_up);
            } else if (answer.line) {
                why = *answer.line;
            } else {
                why = not_answering(answer.spooler_address);
            }
        } catch (const Failure& failure) {
            why = failure.detail();
        }
    }
    if (why_none != nullptr) *why_none = why;
    return port;
}

}  // namespace primola
