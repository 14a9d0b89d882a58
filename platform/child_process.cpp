// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace primola {

namespace {

// The groups a fatal signal must end with the program; plain slots a handler can read.
constexpr int kGroupSlots = 4;
std::atomic<pid_t> g_groups[kGroupSlots];

void remember_group(pid_t group) {
    for (std::atomic<pid_t>& slot : g_groups) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, group)) return;
    }
}

void forget_group(pid_t group) {
    for (std::atomic<pid_t>& slot : g_groups) {
        pid_t held = group;
        slot.compare_exchange_strong(held, 0);
    }
}

// Without pidfds the wait looks again this often.
constexpr std::chrono::milliseconds kReapPoll{20};

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    static_cast<void>(pid);
    return -1;
#endif
}

// The child's program and words, as exec takes them.
struct Arguments {
    explicit Arguments(const ChildStart& how) : words{how.program} {
        words.insert(words.end(), how.words.begin(), how.words.end());
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
    }
    std::vector<std::string> words;
    std::vector<char*> argv;
};

// What the guard says once the child has ended: its wait status, and whether anything the
// child started still runs.
struct ChildEnd {
    int status = 0;
    int others_run = 0;
};

// Reads one thing the guard says, whole (a pipe passes small writes whole); false at the end
// of what it says.
template <typename Word>
bool read_word(int fd, Word& word) {
    for (;;) {
        const ssize_t got = ::read(fd, &word, sizeof word);
        if (got < 0 && errno == EINTR) continue;
        return got == static_cast<ssize_t>(sizeof word);
    }
}

template <typename Word>
void say_word(int fd, const Word& word) {
    while (::write(fd, &word, sizeof word) < 0 && errno == EINTR) {
    }
}

// Reaps what has ended among the guard's children; whether any still runs.
bool others_run() {
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, WNOHANG);
        if (ended > 0 || (ended < 0 && errno == EINTR)) continue;
        return ended == 0;
    }
}

// Everything the guard needs, made before the fork: after it only async-signal-safe calls.
struct GuardPlan {
    const char* program;
    char* const* argv;
    int descriptors[3];
    int says;
    pid_t parent;
};

// The guard's process name, as ps, pkill and killall show and match it.
constexpr char kGuardName[] = "primola-guard";
static_assert(sizeof kGuardName <= 16, "the system keeps 15 characters of a process name");

// The signal the guard gets when the program that started it is gone, whatever ended it.
constexpr int kProgramGone = SIGTERM;
// The signals a started program gets as a fresh program does.
constexpr int kFreshSignals[] = {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void set_disposition(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

void end_own_group(int) {
    ::kill(0, SIGKILL);
}

// The guard: leads the child's group, reaps everything the child leaves behind (orphans come
// to it) and leaves once nothing of it runs; the program's death ends the whole group.
[[noreturn]] void run_guard(const GuardPlan& plan) {
    ::setpgid(0, 0);
    // A name of its own, so that whoever kills the program by its name spares its guard.
    ::prctl(PR_SET_NAME, kGuardName);
    // The program's handlers are not the guard's; what the program ignores stays ignored.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        struct sigaction held {};
        if (::sigaction(signal_number, nullptr, &held) != 0) continue;
        if ((held.sa_flags & SA_SIGINFO) != 0 ||
            (held.sa_handler != SIG_IGN && held.sa_handler != SIG_DFL)) {
            set_disposition(signal_number, SIG_DFL);
        }
    }
    set_disposition(SIGCHLD, SIG_DFL);
    set_disposition(SIGPIPE, SIG_IGN);
    set_disposition(kProgramGone, end_own_group);
    // The hang-up an orphaned group with a stopped member gets means the program is gone too.
    set_disposition(SIGHUP, end_own_group);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_PDEATHSIG, kProgramGone);
    // The program may have gone before the guard asked to hear of it.
    if (::getppid() != plan.parent) end_own_group(0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    for (int target = 0; target < 3; ++target) {
        const int given = plan.descriptors[target];
        if (given == target) {
            ::fcntl(target, F_SETFD, 0);
        } else if (given >= 0) {
            ::dup2(given, target);
        } else {
            const int nothing = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
            if (nothing >= 0 && nothing != target) {
                ::dup2(nothing, target);
                ::close(nothing);
            }
        }
    }
    int exec_failed[2];
    if (::pipe2(exec_failed, O_CLOEXEC) != 0) {
        say_word(plan.says, errno);
        ::_exit(127);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        for (const int signal_number : kFreshSignals)
            set_disposition(signal_number, SIG_DFL);
        ::execve(plan.program, plan.argv, environ);
        say_word(exec_failed[1], errno);
        ::_exit(127);
    }
    int error = child < 0 ? errno : 0;
    ::close(exec_failed[1]);
    if (int said = 0; child > 0 && read_word(exec_failed[0], said)) error = said;
    ::close(exec_failed[0]);
    say_word(plan.says, error);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended == child) {
            const bool others = others_run();
            say_word(plan.says, ChildEnd{status, others ? 1 : 0});
            if (!others) ::_exit(0);
        } else if (ended < 0 && errno != EINTR) {
            ::_exit(0);
        }
    }
}

}  // namespace

void end_child_groups_now() {
    for (std::atomic<pid_t>& slot : g_groups) {
        const pid_t group = slot.load();
        if (group > 0) ::kill(-group, SIGKILL);
    }
}

int ChildProcess::start(const ChildStart& how) {
    end();
    if (how.own_group) return start_guarded(how);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int descriptors[] = {how.input, how.output, how.errors};
    for (int target = 0; target < 3; ++target) {
        if (descriptors[target] >= 0) {
            posix_spawn_file_actions_adddup2(&actions, descriptors[target], target);
        } else {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null",
                                             target == 0 ? O_RDONLY : O_WRONLY, 0);
        }
    }
    if (how.fourth >= 0) posix_spawn_file_actions_adddup2(&actions, how.fourth, 3);
    Arguments arguments(how);
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, how.program.c_str(), &actions, nullptr, arguments.argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return error;
    pid_ = pid;
    status_ = 0;
    pidfd_.reset(open_pidfd(pid_));
    return 0;
}

// The guard leads the child's group and is its parent: it tells the program whether the child
// started and how it ended, and ends the whole group as soon as the program is gone.
int ChildProcess::start_guarded(const ChildStart& how) {
    Arguments arguments(how);
    int says[2];
    if (::pipe2(says, O_CLOEXEC) != 0) return errno;
    Descriptor hears(says[0]);
    Descriptor tells(says[1]);
    const GuardPlan plan{how.program.c_str(),
                         arguments.argv.data(),
                         {how.input, how.output, how.errors},
                         tells.get(),
                         ::getpid()};
    const pid_t guard = ::fork();
    if (guard == 0) {
        hears.reset();
        run_guard(plan);
    }
    const int fork_error = errno;
    tells.reset();
    if (guard < 0) return fork_error;
    status_ = 0;
    guard_ = guard;
    group_ = guard;
    guard_says_ = std::move(hears);
    remember_group(group_);
    int error = 0;
    if (!read_word(guard_says_.get(), error)) error = ECHILD;
    if (error != 0) {
        end();
        return error;
    }
    pid_ = guard;
    return 0;
}

bool ChildProcess::wait_for_end(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return true;
    if (guard_says_.is_open()) return wait_for_guarded_end(limit);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_ || (got < 0 && errno != EINTR)) {
            reaped(status);
            return true;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (pidfd_.is_open()) {
            pollfd ended{pidfd_.get(), POLLIN, 0};
            ::poll(&ended, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, kReapPoll));
        }
    }
}

bool ChildProcess::wait_for_guarded_end(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready_to_read{guard_says_.get(), POLLIN, 0};
        const int ready =
            ::poll(&ready_to_read, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        ChildEnd said;
        if (!read_word(guard_says_.get(), said)) {
            // The guard went without a word: ended from outside, with the child.
            end();
            return true;
        }
        status_ = said.status;
        pid_ = -1;
        // The guard leaves at once when the child left nothing behind.
        if (said.others_run == 0) end();
        return true;
    }
}

void ChildProcess::signal(int signal_number) const {
    if (group_ > 0) {
        ::kill(-group_, signal_number);
    } else if (pid_ > 0) {
        ::kill(pid_, signal_number);
    }
}

void ChildProcess::end() noexcept {
    if (guard_ > 0) {
        ::kill(-group_, SIGKILL);
        int status = 0;
        while (::waitpid(guard_, &status, 0) < 0 && errno == EINTR) {
        }
        guard_ended(status);
        return;
    }
    if (pid_ <= 0) return;
    signal(SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped(status);
}

bool ChildProcess::group_alive() {
    if (guard_ <= 0) return false;
    int status = 0;
    if (::waitpid(guard_, &status, WNOHANG) == 0) return true;
    // The guard leaves once nothing of what the child started runs any more.
    guard_ended(status);
    return false;
}

void ChildProcess::guard_ended(int status) noexcept {
    if (pid_ > 0) {
        // The guard tells the child's end before its own, when it lives to.
        ChildEnd said;
        status_ = read_word(guard_says_.get(), said) ? said.status : status;
        pid_ = -1;
    }
    forget_group(group_);
    group_ = -1;
    guard_ = -1;
    guard_says_.reset();
}

void ChildProcess::reaped(int status) noexcept {
    status_ = status;
    pid_ = -1;
    pidfd_.reset();
}

}  // namespace primola
