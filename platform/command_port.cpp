#include "platform/command_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

#include "console/console.h"
#include "core/failure.h"
#include "platform/child_process.h"
#include "platform/printer_io.h"
#include "platform/whole_job_port.h"

namespace primola {

namespace {

// The tail of a print command's messages that a failure keeps.
constexpr std::size_t kMessagesKept = 4096;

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

// How often the wait for a command looks up to watch the keys.
constexpr std::chrono::milliseconds kLookUp{100};

// A print command run once for every job: it is started when the job is complete and reads
// the whole of it from the job's file, so a program that ends before leaves no command and
// no part of a job. A command counts as stuck only while it takes no byte; once it has taken
// everything it is waited for as long as it runs.
class CommandPort : public WholeJobPort {
  public:
    CommandPort(std::string command, std::chrono::milliseconds not_ready_limit, LookUp look_up)
        : command_(std::move(command)),
          not_ready_limit_(not_ready_limit),
          look_up_(std::move(look_up)) {}

  private:
    void deliver(const WholeJob& job, const WhileWaiting& while_waiting) override {
        const int input = job.fd;
        int messages = unnamed_temporary_file();
        if (messages < 0) fail_to_start(errno);
        ChildProcess command;
        const int error = command.start(
            {"/bin/sh", {"-c", command_}, input, messages, messages, /*own_group=*/true});
        if (error != 0) {
            close_quietly(messages);
            fail_to_start(error);
        }
        try {
            watch(command, input, job.size, messages, while_waiting);
        } catch (const Failure& failure) {
            const bool at_work = end_command(command, messages);
            if (!at_work) throw;
            const std::string& said = failure.detail();
            throw Failure(failure.code(), failure.place(),
                          said.empty() ? withdrawn() : said + '\n' + withdrawn());
        } catch (BreakStop& stop) {
            if (end_command(command, messages)) stop.detail = withdrawn();
            throw;
        } catch (...) {
            end_command(command, messages);
            throw;
        }
        close_quietly(messages);
    }

    // Ends the command, its group with it; whether anything of it was still at work.
    static bool end_command(ChildProcess& command, int& messages) {
        const bool at_work = command.running() || command.group_alive();
        command.end();
        close_quietly(messages);
        return at_work;
    }

    // The detail line that tells the operator the job will not come out.
    std::string withdrawn() const { return command_ + ": il lavoro di stampa viene ritirato"; }

    // Follows the command to its end: 24 when it takes nothing for the limit, 57 when it ends
    // before it has read everything or with a status other than 0.
    void watch(ChildProcess& command, int input, std::uint64_t size, int messages,
               const WhileWaiting& while_waiting) const {
        off_t taken = 0;
        Clock::time_point last_taken = Clock::now();
        for (;;) {
            const bool ended = command.wait_for_end(kLookUp);
            // The command reads the file through the descriptor it shares with us.
            const off_t now_taken = ::lseek(input, 0, SEEK_CUR);
            if (now_taken != taken) {
                taken = now_taken;
                last_taken = Clock::now();
            }
            const bool all_taken = taken >= 0 && static_cast<std::uint64_t>(taken) >= size;
            // A reader the command left behind in its group may still take the rest.
            if (ended && (all_taken || !command.group_alive())) {
                const int status = command.status();
                if (!all_taken) {
                    fail_printer(EPIPE, std::nullopt, place::kPrinterClose,
                                 detail(messages, status,
                                        "comando di stampa finito prima di leggere tutto"));
                }
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
                fail_printer(EIO, std::nullopt, place::kPrinterClose, detail(messages, status));
            }
            if (!all_taken && Clock::now() - last_taken >= not_ready_limit_) {
                fail_printer(ETIMEDOUT, std::nullopt, place::kPrinterClose,
                             detail(messages, command.status(),
                                    command_ + ": il comando di stampa non prende nulla"));
            }
            if (while_waiting) {
                while_waiting(JobWait::Printing);
            } else if (look_up_) {
                look_up_();
            }
            if (ended) std::this_thread::sleep_for(kLookUp);
        }
    }

    // What the command said, or else how it ended.
    static std::string detail(int messages, int wait_status, const std::string& unsaid = {}) {
        std::string said = command_messages(messages);
        if (!said.empty()) return said;
        return unsaid.empty() ? how_it_ended(wait_status) : unsaid;
    }

    [[noreturn]] void fail_to_start(int error_number) const {
        throw Failure(FailureCode::DeviceIoError, place::kPrinterOpen,
                      system_says("/bin/sh -c " + command_, error_number));
    }

    std::string command_;
    std::chrono::milliseconds not_ready_limit_;
    LookUp look_up_;
};

}  // namespace

std::unique_ptr<PrinterPort> open_command_port(const std::string& command,
                                               std::chrono::milliseconds not_ready_limit,
                                               const LookUp& look_up) {
    return std::make_unique<CommandPort>(command, not_ready_limit, look_up);
}

}  // namespace primola
