/*
 * Cancels a print job, at once when the spooler answers and otherwise from a background process.
 * Both forms of cancel_job try once themselves, then call leave_canceller and return false without
 * waiting for its outcome. The process left behind knows the queue's name and the job's number,
 * and makes a new connection for each try until a cancel is answered or its time is up.
 */
#include "spooler/canceller.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "spooler/connection.h"
#include "spooler/ipp_values.h"

namespace primola::spooler {

namespace {

using Clock = std::chrono::steady_clock;

// How long a canceller left behind keeps asking a spooler that does not answer, and how often.
constexpr std::chrono::minutes kCancellerGivesUp{10};
// Serves both as the limit on connecting and as the sleep between tries. As each pass sleeps a
// full second, ten minutes allow 600 tries at most.
constexpr std::chrono::milliseconds kCancellerPause{1000};

void leave_canceller(const std::string& name, int job_id) {
    std::fflush(stdout);
    const pid_t first = ::fork();
    if (first != 0) {
        // The first child exits as soon as it has forked the second, so this wait is short and
        // leaves no zombie.
        if (first > 0) ::waitpid(first, nullptr, 0);
        return;
    }
    ::setsid();
    // The second child is no session leader, so it cannot take a controlling terminal by opening
    // one, and it is not the program's to wait for. _exit skips the exit handlers and stdio
    // buffers copied from the program.
    if (::fork() != 0) ::_exit(0);
    ::prctl(PR_SET_PDEATHSIG, 0);
    // Detached from the program it served, it ends as any process does when told to.
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT})
        ::signal(signal_number, SIG_DFL);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        const int nothing = ::open("/dev/null", O_RDWR);
        // If the program had closed this descriptor, open may return that very number; it is then
        // already in place and must not be closed.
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

}  // namespace

bool cancel_job(http_t* http, cups_dest_t* dest, int job_id) {
    if (answered(cupsCancelDestJob(http, dest, job_id))) return true;
    // A connection is not carried into the canceller: it gets the name alone and connects anew.
    leave_canceller(dest->name, job_id);
    return false;
}

bool cancel_job(const std::string& name, int job_id, std::chrono::milliseconds connect_within) {
    std::string refusal;
    Connection connection = connect_to_spooler(connect_within, refusal);
    const Destination destination =
        connection != nullptr ? find_destination(connection.get(), name) : nullptr;
    if (destination != nullptr &&
        answered(cupsCancelDestJob(connection.get(), destination.get(), job_id))) {
        return true;
    }
    leave_canceller(name, job_id);
    return false;
}

}  // namespace primola::spooler
