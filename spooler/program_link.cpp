// SPDX-License-Identifier: GPL-3.0-or-later
#include "spooler/program_link.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace primola::spooler {

namespace {

// Set when the program that runs the agent has gone, or gives the job up.
volatile sig_atomic_t g_stopped = 0;
// Nonzero while the handler may end the process itself; sig_atomic_t because the handler can
// interrupt the code that writes it.
volatile sig_atomic_t g_end_at_once = 0;

void on_stop(int) {
    // _exit may be called inside a signal handler; exit may not, as it runs exit handlers and
    // flushes stdio.
    if (g_end_at_once != 0) ::_exit(static_cast<int>(spool_protocol::AgentExit::GivenUp));
    g_stopped = 1;
}

void write_now(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void listen_to_program() {
    struct sigaction stop {};
    stop.sa_handler = on_stop;
    sigemptyset(&stop.sa_mask);
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal_number, &stop, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after prctl, so one already gone is looked
    // for afterwards.
    if (::getppid() == 1) g_stopped = 1;
}

void end_at_once_on_stop(bool at_once) {
    g_end_at_once = at_once ? 1 : 0;
    // A stop that came earlier only set g_stopped; raising the flag first and testing second
    // leaves no gap.
    if (at_once && g_stopped != 0) ::_exit(static_cast<int>(spool_protocol::AgentExit::GivenUp));
}

bool given_up() {
    return g_stopped != 0;
}

void unless_given_up() {
    if (given_up()) throw JobGivenUp{};
}

void say(const spool_protocol::Reply& reply) {
    write_now(spool_protocol::reply_text(reply));
}

void say_line(std::string_view text) {
    write_now(spool_protocol::answer_line(text));
}

}  // namespace primola::spooler
