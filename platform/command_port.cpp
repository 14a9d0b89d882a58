#include "platform/command_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/failure.h"
#include "platform/printer_io.h"

extern char** environ;

namespace primola {

namespace {

// The tail of a print command's messages that a failure keeps.
constexpr std::size_t kMessagesKept = 4096;
constexpr std::chrono::milliseconds kLongestExitPoll{20};

// The command's messages, plain text for the failure's detail: the last few kilobytes, control
// codes other than line ends blanked, a cut character dropped.
std::string command_messages(int fd) {
    struct stat written {};
    if (::fstat(fd, &written) != 0 || written.st_size <= 0) return {};
    const auto size = static_cast<std::size_t>(written.st_size);
    const std::size_t start = size > kMessagesKept ? size - kMessagesKept : 0;
    std::string raw(size - start, '\0');
    const ssize_t got = ::pread(fd, raw.data(), raw.size(), static_cast<off_t>(start));
    raw.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    std::size_t first = 0;
    if (start > 0) {
        while (first < raw.size() && (static_cast<unsigned char>(raw[first]) & 0xC0) == 0x80)
            ++first;
    }
    std::string messages;
    for (std::size_t i = first; i < raw.size(); ++i) {
        const auto code = static_cast<unsigned char>(raw[i]);
        if (code == '\r') continue;
        messages += (code < 32 && code != '\n') || code == 127 ? ' ' : raw[i];
    }
    while (!messages.empty() && (messages.back() == '\n' || messages.back() == ' '))
        messages.pop_back();
    return messages;
}

// How a command ended, for a detail when it said nothing itself.
std::string how_it_ended(int wait_status) {
    if (WIFSIGNALED(wait_status)) {
        return "comando di stampa terminato dal segnale " + std::to_string(WTERMSIG(wait_status));
    }
    return "comando di stampa finito con stato " + std::to_string(WEXITSTATUS(wait_status));
}

// A descriptor above the standard ones, so that placing it on 0, 1 or 2 in the command moves it.
int above_standard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// A file without a name for the command's standard output and error.
int messages_file() {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string directory = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    int fd = open_retrying(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string pattern = directory + "/primola-printer-XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(pattern.c_str());
    }
    return above_standard(fd);
}

// Spawn settings that give the command the signals of a fresh program in a group of its own.
class SpawnSettings {
  public:
    SpawnSettings(int input, int messages) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_adddup2(&actions_, input, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, messages, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions_, messages, STDERR_FILENO);
        posix_spawnattr_init(&attributes_);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setpgroup(&attributes_, 0);
        posix_spawnattr_setflags(
            &attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

  private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// One run of the print command, taking the bytes on its standard input.
class RunningCommand {
  public:
    RunningCommand(std::string command, std::chrono::milliseconds not_ready_limit)
        : command_(std::move(command)), not_ready_limit_(not_ready_limit) {
        ignore_broken_pipe_signal();
        messages_ = messages_file();
        if (messages_ < 0) fail_to_start(errno);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) fail_to_start(errno);
        int their_end = above_standard(ends[0]);
        input_ = above_standard(ends[1]);
        if (their_end < 0 || input_ < 0 || ::fcntl(input_, F_SETFL, O_NONBLOCK) != 0) {
            const int error = errno;
            close_quietly(their_end);
            fail_to_start(error);
        }
        const SpawnSettings settings(their_end, messages_);
        char shell_name[] = "sh";
        char option[] = "-c";
        char* const arguments[] = {shell_name, option, command_.data(), nullptr};
        const int error = ::posix_spawn(&pid_, "/bin/sh", settings.actions(), settings.attributes(),
                                        arguments, environ);
        close_quietly(their_end);
        if (error != 0) {
            pid_ = -1;
            fail_to_start(error);
        }
    }
    // A command still running is stopped: what it was given is not all there is.
    ~RunningCommand() {
        if (pid_ > 0) finish(std::chrono::milliseconds::zero());
        close_quietly(input_);
        close_quietly(messages_);
    }
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;

    void send(std::uint8_t byte) {
        if (input_ < 0) fail_printer(EPIPE, std::nullopt, place::kPrinterSend, command_);
        const int error = write_byte(input_, byte, not_ready_limit_);
        if (error == 0) return;
        // The command has failed or hangs: it is ended now and what it said goes with the failure.
        const std::chrono::milliseconds grace =
            error == EPIPE ? not_ready_limit_ : std::chrono::milliseconds::zero();
        const int wait_status = finish(grace);
        fail_printer(error, std::nullopt, place::kPrinterSend, detail(wait_status));
    }

    // Ends the input and waits for the command; raises unless it read everything and ended
    // with status 0.
    void close() {
        if (pid_ <= 0) return;
        const Clock::time_point deadline = Clock::now() + not_ready_limit_;
        const Delivery delivery = wait_until_taken(deadline);
        const int wait_status = finish(std::chrono::ceil<std::chrono::milliseconds>(
            std::max<Clock::duration>(deadline - Clock::now(), Clock::duration::zero())));
        if (stopped_ || delivery == Delivery::Waiting) {
            fail_printer(ETIMEDOUT, std::nullopt, place::kPrinterClose, detail(wait_status));
        }
        // Bytes left in the pipe when the command ended never reached the printer.
        if (delivery == Delivery::Abandoned) {
            fail_printer(EPIPE, std::nullopt, place::kPrinterClose,
                         detail(wait_status, "comando di stampa finito prima di leggere tutto"));
        }
        if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) return;
        fail_printer(EIO, std::nullopt, place::kPrinterClose, detail(wait_status));
    }

  private:
    [[noreturn]] void fail_to_start(int error_number) {
        close_quietly(input_);
        close_quietly(messages_);
        throw Failure(FailureCode::DeviceIoError, place::kPrinterOpen,
                      system_says("/bin/sh -c " + command_, error_number));
    }

    // What became of the bytes sent: all read, left behind by the last reader, or still
    // waiting at the deadline.
    enum class Delivery { Taken, Abandoned, Waiting };

    Delivery wait_until_taken(Clock::time_point deadline) const {
        std::chrono::milliseconds pause{1};
        for (;;) {
            int unread = 0;
            if (::ioctl(input_, FIONREAD, &unread) != 0 || unread == 0) return Delivery::Taken;
            // The writing end of a pipe reports an error once nobody can read it any more.
            pollfd pipe_end{input_, POLLOUT, 0};
            if (::poll(&pipe_end, 1, 0) > 0 && (pipe_end.revents & POLLERR) != 0) {
                return Delivery::Abandoned;
            }
            if (Clock::now() >= deadline) return Delivery::Waiting;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, kLongestExitPoll);
        }
    }

    // Ends the command's input and reaps it, stopping it when it is still running after the
    // grace; its wait status.
    int finish(std::chrono::milliseconds grace) {
        close_quietly(input_);
        const Clock::time_point deadline = Clock::now() + grace;
        std::chrono::milliseconds pause{1};
        int wait_status = 0;
        for (;;) {
            const pid_t reaped = ::waitpid(pid_, &wait_status, WNOHANG);
            if (reaped == pid_ || (reaped < 0 && errno != EINTR)) break;
            if (reaped == 0 && Clock::now() >= deadline) {
                stopped_ = true;
                ::kill(-pid_, SIGKILL);
                while (::waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, kLongestExitPoll);
        }
        pid_ = -1;
        return wait_status;
    }

    // What the command said, or else how it ended.
    std::string detail(int wait_status, const std::string& unsaid = {}) const {
        std::string said = command_messages(messages_);
        if (!said.empty()) return said;
        return unsaid.empty() ? how_it_ended(wait_status) : unsaid;
    }

    std::string command_;
    std::chrono::milliseconds not_ready_limit_;
    pid_t pid_ = -1;
    int input_ = -1;
    int messages_ = -1;
    bool stopped_ = false;
};

// A print command run once for every job: it is started when the job is complete and gets
// the whole of it, so a program that ends before leaves no command and no part of a job.
class CommandPort : public PrinterPort {
  public:
    CommandPort(std::string command, std::chrono::milliseconds not_ready_limit)
        : command_(std::move(command)), not_ready_limit_(not_ready_limit) {}

    void begin_document(const PrintJob&) override { job_.clear(); }
    void send(std::uint8_t byte) override { job_ += static_cast<char>(byte); }
    void end_document(const WhileWaiting&) override { run(); }
    void abandon_document() override { job_.clear(); }
    void close() override { run(); }

  private:
    void run() {
        if (job_.empty()) return;
        const std::string job = std::exchange(job_, {});
        RunningCommand command(command_, not_ready_limit_);
        for (char c : job)
            command.send(static_cast<std::uint8_t>(c));
        command.close();
    }

    std::string command_;
    std::chrono::milliseconds not_ready_limit_;
    std::string job_;
};

}  // namespace

std::unique_ptr<PrinterPort> open_command_port(const std::string& command,
                                               std::chrono::milliseconds not_ready_limit) {
    return std::make_unique<CommandPort>(command, not_ready_limit);
}

}  // namespace primola
