// SPDX-License-Identifier: GPL-3.0-or-later
// A program the suite runs for a while beside itself: a print command or the spooler's agent.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/descriptor.h"

namespace primola {

// How a child is started: its program and words, and the descriptors it gets as its standard
// input, output and error (-1: /dev/null).
struct ChildStart {
    std::string program;
    std::vector<std::string> words;  // after the program's own name
    int input = -1;
    int output = -1;
    int errors = -1;
    // A group of its own, ended as a whole, with the signals of a fresh program. The group
    // never outlives the program: a guard leading it ends it when the program dies in any
    // way, SIGKILL included, and a fatal signal of the program ends it at once.
    bool own_group = false;
    // A descriptor the child gets as its fourth (3), -1 for none: for a child without a group
    // of its own.
    int fourth = -1;
};

class ChildProcess {
  public:
    // Starts the child; 0, or the error number when it cannot be started.
    int start(const ChildStart& how);
    // A child still running is ended (its group with it) and reaped.
    ~ChildProcess() { end(); }
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return pid_ > 0; }
    // Waits up to `limit` for the child to end, woken as soon as it does; true once it has
    // ended, its wait status then in status() (the child's own, also under a guard).
    bool wait_for_end(std::chrono::milliseconds limit);
    int status() const { return status_; }
    // Sends the signal to the child (its group, guard included, when it has one).
    void signal(int signal_number) const;
    // Kills the child, its group with it, and reaps it.
    void end() noexcept;
    // Whether anything the child started in its own group still runs, after the child itself.
    bool group_alive();

  private:
    int start_guarded(const ChildStart& how);
    bool wait_for_guarded_end(std::chrono::milliseconds limit);
    void guard_ended(int status) noexcept;
    void reaped(int status) noexcept;

    pid_t pid_ = -1;
    pid_t group_ = -1;
    Descriptor pidfd_;
    int status_ = 0;
    // A child of its own group runs under its guard, which tells its start and its end.
    pid_t guard_ = -1;
    Descriptor guard_says_;
};

// Kills the groups of the children that run now; safe in a signal handler.
void end_child_groups_now();

}  // namespace primola
