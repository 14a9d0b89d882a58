// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/command_port.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/failure.h"
#include "platform/child_process.h"
#include "platform/descriptor.h"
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

// A print command at work on one job, started with the whole job on its standard input. It
// counts as stuck only while it takes no byte; once it has taken everything it is waited for
// as long as it runs, and so is a reader it left behind in its group.
class CommandAtWork : public JobInFlight {
  public:
    CommandAtWork(const std::string& command, int input, std::uint64_t size,
                  std::chrono::milliseconds not_ready_limit)
        : command_(command), input_(input), size_(size), not_ready_limit_(not_ready_limit) {
        messages_.reset(unnamed_temporary_file());
        if (!messages_.is_open()) fail_to_start(errno);
        const int error = child_.start({"/bin/sh",
                                        {"-c", command_},
                                        input_,
                                        messages_.get(),
                                        messages_.get(),
                                        /*own_group=*/true});
        if (error != 0) fail_to_start(error);
    }

    // Printed once the command ends with status 0, whatever it read of its input (a command
    // may well take the job's size without reading it); 57 when it ends with another status,
    // 24 when it takes nothing for the limit.
    std::optional<JobWait> look() override {
        const bool ended = child_.wait_for_end(kLookUpEvery);
        // The command reads the file through the descriptor it shares with us.
        const off_t now_taken = ::lseek(input_, 0, SEEK_CUR);
        if (now_taken != taken_) {
            taken_ = now_taken;
            last_taken_ = Clock::now();
        }
        const bool all_taken = taken_ >= 0 && static_cast<std::uint64_t>(taken_) >= size_;
        // A reader the command left behind in its group may still take the rest.
        if (ended && (all_taken || !child_.group_alive())) {
            const int status = child_.status();
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
            if (!all_taken) {
                fail_printer(EPIPE, std::nullopt, place::kPrinterClose,
                             detail(status, "comando di stampa finito prima di leggere tutto"));
            }
            fail_printer(EIO, std::nullopt, place::kPrinterClose, detail(status));
        }
        if (!all_taken && Clock::now() - last_taken_ >= not_ready_limit_) {
            fail_printer(
                ETIMEDOUT, std::nullopt, place::kPrinterClose,
                detail(child_.status(), command_ + ": il comando di stampa non prende nulla"));
        }
        if (ended) std::this_thread::sleep_for(kLookUpEvery);
        return JobWait::Printing;
    }

    // Ends the command, its group with it.
    std::optional<std::string> give_up() noexcept override {
        const bool at_work = child_.running() || child_.group_alive();
        child_.end();
        messages_.reset();
        if (!at_work) return std::nullopt;
        return command_ + ": " + withdrawn_words();
    }

  private:
    // What the command said, or else how it ended.
    std::string detail(int wait_status, const std::string& unsaid = {}) const {
        std::string said = command_messages(messages_.get());
        if (!said.empty()) return said;
        return unsaid.empty() ? how_it_ended(wait_status) : unsaid;
    }

    [[noreturn]] void fail_to_start(int error_number) const {
        throw Failure(FailureCode::DeviceIoError, place::kPrinterOpen,
                      system_says("/bin/sh -c " + command_, error_number));
    }

    const std::string& command_;
    int input_;
    std::uint64_t size_;
    std::chrono::milliseconds not_ready_limit_;
    Descriptor messages_;
    ChildProcess child_;
    off_t taken_ = 0;
    Clock::time_point last_taken_ = Clock::now();
};

// A print command run once for every job: it is started when the job is complete and reads
// the whole of it from the job's file, so a program that ends before leaves no command and
// no part of a job.
class CommandPort : public WholeJobPort {
  public:
    CommandPort(std::string command, std::chrono::milliseconds not_ready_limit, LookUp look_up)
        : command_(std::move(command)),
          not_ready_limit_(not_ready_limit),
          look_up_(std::move(look_up)) {}

  private:
    void deliver(const WholeJob& job, const WhileWaiting& while_waiting) override {
        CommandAtWork command(command_, job.fd, job.size, not_ready_limit_);
        follow_job(command, while_waiting, look_up_);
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
