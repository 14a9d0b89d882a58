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

int poll_milliseconds(Clock::duration left) {
    return static_cast<int>(
        std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

// One run of the agent, its standard input and output on pipes.
class AgentRun {
  public:
    AgentRun(const std::filesystem::path& agent, const std::vector<std::string>& arguments)
        : program_(agent.string()) {
        ignore_broken_pipe_signal();
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0) fail_to_start(errno);
        if (::pipe2(output, O_CLOEXEC) != 0) {
            const int error = errno;
            ::close(input[0]);
            ::close(input[1]);
            fail_to_start(error);
        }
        input_ = input[1];
        output_ = output[0];
        ::fcntl(input_, F_SETFL, O_NONBLOCK);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> words{program_};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const int error =
            ::posix_spawn(&pid_, program_.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        if (error != 0) {
            pid_ = -1;
            fail_to_start(error);
        }
    }
    // An agent still at work is told to give the job up.
    ~AgentRun() {
        stop();
        close_quietly(input_);
        close_quietly(output_);
    }
    AgentRun(const AgentRun&) = delete;
    AgentRun& operator=(const AgentRun&) = delete;

    // Hands the bytes over within the limit; false when the agent took them not all.
    bool give(std::string_view bytes, std::chrono::milliseconds limit) {
        const Clock::time_point deadline = Clock::now() + limit;
        while (!bytes.empty()) {
            const ssize_t written = ::write(input_, bytes.data(), bytes.size());
            if (written > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(written));
                continue;
            }
            if (written < 0 && errno == EINTR) continue;
            if (written < 0 && errno != EAGAIN) return false;
            pollfd ready{input_, POLLOUT, 0};
            if (::poll(&ready, 1, poll_milliseconds(deadline - Clock::now())) == 0) return false;
        }
        close_quietly(input_);
        return true;
    }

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
        int status = 0;
        if (pid_ <= 0) return status;
        const Clock::time_point deadline = Clock::now() + kAgentLeaves;
        std::chrono::milliseconds pause{1};
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
        pid_ = -1;
        return status;
    }

    // Tells the agent to give its job up and waits for it to go.
    void stop() noexcept {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        finish();
    }

  private:
    [[noreturn]] void fail_to_start(int error_number) const {
        throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen,
                      system_says(program_, error_number));
    }

    std::string program_;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string said_;
};

std::string ms(std::chrono::milliseconds span) {
    return std::to_string(span.count());
}

// A destination of the spooler, its jobs collected whole and handed to an agent when complete.
class SpoolerPort : public PrinterPort {
  public:
    SpoolerPort(std::string name, const SpoolerLimits& limits, std::filesystem::path agent)
        : name_(std::move(name)), limits_(limits), agent_(std::move(agent)) {}

    void begin_document(const PrintJob& job) override {
        job_ = job;
        bytes_.clear();
    }
    void send(std::uint8_t byte) override { bytes_ += static_cast<char>(byte); }
    void end_document(const WhileWaiting& while_waiting) override { print(while_waiting); }
    void abandon_document() override { bytes_.clear(); }
    void close() override { print({}); }

  private:
    void print(const WhileWaiting& while_waiting) {
        if (bytes_.empty()) return;
        const std::string bytes = std::exchange(bytes_, {});
        AgentRun agent(
            agent_, {std::string(spooler_agent::kPrintCommand), name_, ms(limits_.stuck_after),
                     ms(limits_.first_look), ms(limits_.longest_look), ms(limits_.connect_within)});
        const std::string head = std::to_string(job_.sheet_lines) + " " +
                                 std::to_string(bytes.size()) + "\n" + job_.title + "\n";
        const std::chrono::milliseconds silent_limit =
            limits_.stuck_after + limits_.connect_within + kAgentSlack;
        if (agent.give(head + bytes, silent_limit)) {
            listen(agent, while_waiting, silent_limit);
        } else {
            // An agent that did not take the whole job has ended: what it said tells why.
            const Clock::time_point deadline = Clock::now() + kAgentLeaves;
            while (agent.hear(kLookUp) && Clock::now() < deadline) {
            }
        }
        answer(agent.lines(), agent.finish());
    }

    // Follows the agent until it has finished saying; while the spooler has the job, the
    // program looks up from the wait now and then.
    void listen(AgentRun& agent, const WhileWaiting& while_waiting,
                std::chrono::milliseconds silent_limit) const {
        Clock::time_point last_word = Clock::now();
        std::size_t heard = 0;
        for (;;) {
            const std::vector<std::string> lines = agent.lines();
            const bool waiting = !lines.empty() && lines.front() == spooler_agent::kWaiting;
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
            if (waiting && while_waiting) {
                try {
                    while_waiting(wait);
                } catch (...) {
                    agent.stop();
                    throw;
                }
            }
        }
    }

    // The agent's last words: printed, or the failure.
    void answer(const std::vector<std::string>& lines, int wait_status) const {
        std::size_t at = 0;
        while (at < lines.size() &&
               (lines[at] == spooler_agent::kWaiting || lines[at] == spooler_agent::kQueued)) {
            ++at;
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
        throw Failure(FailureCode::DeviceIoError, place::kPrinterFinish,
                      name_or_default() + ": l'agente dello spooler " + ended + " senza risposta");
    }

    std::string name_or_default() const { return name_.empty() ? "spooler di stampa" : name_; }

    std::string name_;
    SpoolerLimits limits_;
    std::filesystem::path agent_;
    PrintJob job_;
    std::string bytes_;
};

}  // namespace

std::filesystem::path spooler_agent_beside_program() {
    std::error_code unknown;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", unknown);
    return program.parent_path() / spooler_agent::kFileName;
}

std::unique_ptr<PrinterPort> open_spooler_port(const std::string& name, const SpoolerLimits& limits,
                                               const std::filesystem::path& agent) {
    if (::access(agent.c_str(), X_OK) != 0) {
        throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen,
                      system_says(agent.string(), errno));
    }
    return std::make_unique<SpoolerPort>(name, limits, agent);
}

std::unique_ptr<PrinterPort> open_default_spooler_port(const SpoolerLimits& limits,
                                                       const std::filesystem::path& agent) {
    if (::access(agent.c_str(), X_OK) != 0) return nullptr;
    try {
        AgentRun lookup(agent,
                        {std::string(spooler_agent::kDefaultCommand), ms(limits.connect_within)});
        const Clock::time_point deadline = Clock::now() + limits.connect_within + kAgentSlack;
        while (lookup.hear(kLookUp) && Clock::now() < deadline) {
        }
        lookup.finish();
        const std::vector<std::string> lines = lookup.lines();
        if (lines.empty() || lines.front().empty()) return nullptr;
        return std::make_unique<SpoolerPort>(lines.front(), limits, agent);
    } catch (const Failure&) {
        return nullptr;
    }
}

}  // namespace primola
