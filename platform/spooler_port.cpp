// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/spooler_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "core/failure.h"
#include "core/spool_protocol.h"
#include "platform/child_process.h"
#include "platform/printer_io.h"
#include "platform/whole_job_port.h"

namespace primola {

namespace {

namespace protocol = spool_protocol;

// How long the agent is given to go once told to, and how often the program looks up from a
// wait to watch its keys.
constexpr std::chrono::milliseconds kAgentLeaves{5000};
constexpr std::chrono::milliseconds kLookUp = kLookUpEvery;
// Beyond the agent's own limits: an agent silent for longer has hung.
constexpr std::chrono::milliseconds kAgentSlack{5000};
// How long the spooler is given to answer a lookup of its default or a cancel.
constexpr std::chrono::milliseconds kLookupWithin{3000};
constexpr std::chrono::milliseconds kLookupSlack{2000};

// The request's texts on a pipe of their own, filled and closed before the agent starts (they
// fit in what a pipe holds): its end to read, -1 when there are none; 0 when no pipe could be
// had, the error number then in `error`.
int texts_pipe(const protocol::Request& request, int& error) {
    const std::string texts = protocol::request_texts(request);
    if (texts.empty()) return -1;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = errno;
        return 0;
    }
    const ssize_t written = ::write(ends[1], texts.data(), texts.size());
    error = errno;
    ::close(ends[1]);
    if (written != static_cast<ssize_t>(texts.size())) {
        ::close(ends[0]);
        return 0;
    }
    return ends[0];
}

// One run of the agent for a request: its standard input the job's file (or nothing), the
// request's texts (what may name a person) on a pipe, never among its arguments, its output
// on a pipe.
class AgentRun {
  public:
    AgentRun(const std::filesystem::path& agent, const protocol::Request& request, int input = -1)
        : program_(agent.string()) {
        int error = 0;
        int texts = texts_pipe(request, error);
        if (texts == 0) fail_to_start(error);
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            error = errno;
            close_quietly(texts);
            fail_to_start(error);
        }
        output_ = output[0];
        ChildStart how{program_, protocol::request_arguments(request), input, output[1], -1};
        how.fourth = texts;
        error = child_.start(how);
        ::close(output[1]);
        close_quietly(texts);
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

    bool running() const { return child_.running(); }

    // Tells the agent to give its job up and waits for it to go; its wait status, 0 when it
    // had gone already.
    int stop() noexcept {
        if (!child_.running()) return 0;
        child_.signal(SIGTERM);
        return finish();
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

// A spooler that took the connection and has not answered for `span`.
std::string silent_for(const std::string& address, std::chrono::milliseconds span) {
    return (address.empty() ? "lo spooler di stampa" : "lo spooler di stampa su " + address) +
           " non risponde da " +
           std::to_string(std::chrono::ceil<std::chrono::seconds>(span).count()) + " s";
}

// The name a destination is told by, the spooler's default one included.
std::string destination_name(const std::string& name) {
    return name.empty() ? "spooler di stampa" : name;
}

// A job handed to a run of the agent through its file, followed by what the agent says until
// it has finished saying: before the spooler has the job too, for the spooler may be slow to
// answer.
class SpooledJob : public JobInFlight {
  public:
    SpooledJob(const std::string& name, const SpoolerLimits& limits,
               const std::filesystem::path& agent, const PrintJob& job, int input)
        : name_(name),
          agent_path_(agent),
          agent_(agent,
                 protocol::PrintRequest{name,
                                        {limits.stuck_after, limits.first_look, limits.longest_look,
                                         limits.connect_within},
                                        job},
                 input),
          stuck_after_(limits.stuck_after),
          silent_limit_(limits.stuck_after + limits.connect_within + kAgentSlack) {}

    std::optional<JobWait> look() override {
        for (;;) {
            if (answer_.lines() != heard_) {
                heard_ = answer_.lines();
                last_word_ = Clock::now();
            }
            std::string said;
            const bool talking = agent_.hear(kLookUp, said);
            answer_.take(said);
            if (!talking) {
                conclude(agent_.finish());
                return std::nullopt;
            }
            if (answer_.lines() != heard_) continue;
            if (Clock::now() - last_word_ >= silent_limit_) {
                agent_.stop();
                throw Failure(FailureCode::DeviceTimeout, place::kPrinterFinish,
                              destination_name(name_) + ": l'agente dello spooler non risponde");
            }
            if (!answer_.spooler_has_document()) return JobWait::Printing;
            return answer_.behind_others() ? JobWait::BehindOthers : JobWait::Printing;
        }
    }

    // The agent given up cancels the job, or leaves a canceller behind for it and says so.
    std::optional<std::string> give_up() noexcept override {
        if (!agent_.running()) return std::nullopt;
        const int status = agent_.stop();
        const std::optional<int> job_id = answer_.job_id();
        if (!job_id) return std::nullopt;
        return destination_name(name_) + ": " +
               (ended_with(status, protocol::AgentExit::GivenUp)
                    ? withdrawn_words(*job_id)
                    : protocol::may_still_come_out(*job_id));
    }

  private:
    // The agent's last words: printed, or the failure.
    void conclude(int wait_status) const {
        if (answer_.printed()) return;
        if (const std::optional<protocol::Failed> failed = answer_.failure()) {
            throw Failure(failed->code, failed->place, failed->detail);
        }
        const std::optional<int> job_id = answer_.job_id();
        const std::string ended =
            WIFSIGNALED(wait_status)
                ? "terminato dal segnale " + std::to_string(WTERMSIG(wait_status))
                : "finito con stato " + std::to_string(WEXITSTATUS(wait_status));
        // A spooler busy with all the clients it takes is waited for as a job that stands
        // still would be.
        if (ended_with(wait_status, protocol::AgentExit::NoAnswer) && !job_id) {
            throw Failure(FailureCode::DeviceTimeout, place::kPrinterFinish,
                          destination_name(name_) + ": " +
                              silent_for(answer_.spooler_address(), stuck_after_));
        }
        std::string detail = destination_name(name_) + ": l'agente dello spooler " + ended;
        if (job_id) {
            detail += "; " + (withdraw(*job_id) ? withdrawn_words(*job_id)
                                                : protocol::may_still_come_out(*job_id));
        }
        throw Failure(FailureCode::DeviceIoError, place::kPrinterFinish, detail);
    }

    // A second, short run of the agent cancels the job its first run left behind; true once
    // the cancel is confirmed.
    bool withdraw(int job_id) const {
        try {
            AgentRun cancel(agent_path_, protocol::CancelRequest{name_, job_id, kLookupWithin});
            const Clock::time_point deadline = Clock::now() + kLookupWithin + kAgentSlack;
            std::string said;
            while (cancel.hear(kLookUp, said) && Clock::now() < deadline) {
            }
            return ended_with(cancel.finish(), protocol::AgentExit::Done);
        } catch (const Failure&) {
            // The failure that brought us here is the one to report.
            return false;
        }
    }

    const std::string& name_;
    const std::filesystem::path& agent_path_;
    AgentRun agent_;
    std::chrono::milliseconds stuck_after_;
    // How long the agent may say nothing before it counts as hung.
    std::chrono::milliseconds silent_limit_;
    protocol::PrintAnswer answer_;
    std::size_t heard_ = 0;
    Clock::time_point last_word_ = Clock::now();
};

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
        SpooledJob spooled(name_, limits_, agent_, job.job, job.fd);
        follow_job(spooled, while_waiting, look_up_);
    }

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
            const int status = talking ? 0 : lookup.finish();
            const bool found = !talking && ended_with(status, protocol::AgentExit::Done);
            const protocol::DefaultAnswer answer = protocol::default_answer_from(said);
            if (found && answer.line && !answer.line->empty()) {
                port = std::make_unique<SpoolerPort>(*answer.line, limits, agent, look_up);
            } else if (!talking && ended_with(status, protocol::AgentExit::NoAnswer)) {
                // A spooler that takes the connection is there, however busy: its default
                // destination is looked up again with the job, waited for as the job is.
                port = std::make_unique<SpoolerPort>(std::string(), limits, agent, look_up);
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
