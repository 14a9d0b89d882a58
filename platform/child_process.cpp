#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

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

}  // namespace

void end_child_groups_now() {
    for (std::atomic<pid_t>& slot : g_groups) {
        const pid_t group = slot.load();
        if (group > 0) ::kill(-group, SIGKILL);
    }
}

int ChildProcess::start(const ChildStart& how) {
    end();
    group_ = -1;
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
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (how.own_group) {
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal_number : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP})
            sigaddset(&defaults, signal_number);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    }
    std::vector<std::string> words{how.program};
    words.insert(words.end(), how.words.begin(), how.words.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, how.program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return error;
    pid_ = pid;
    own_group_ = how.own_group;
    status_ = 0;
    group_ = own_group_ ? pid_ : -1;
    if (own_group_) remember_group(pid_);
    pidfd_ = open_pidfd(pid_);
    return 0;
}

bool ChildProcess::wait_for_end(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return true;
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
        if (pidfd_ >= 0) {
            pollfd ended{pidfd_, POLLIN, 0};
            ::poll(&ended, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, kReapPoll));
        }
    }
}

void ChildProcess::signal(int signal_number) const {
    if (pid_ > 0) ::kill(own_group_ ? -pid_ : pid_, signal_number);
}

void ChildProcess::end() noexcept {
    if (group_ > 0) ::kill(-group_, SIGKILL);
    if (pid_ <= 0) return;
    signal(SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped(status);
}

bool ChildProcess::group_alive() const {
    return group_ > 0 && ::kill(-group_, 0) == 0;
}

void ChildProcess::reaped(int status) noexcept {
    if (own_group_) forget_group(pid_);
    status_ = status;
    pid_ = -1;
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
}

}  // namespace primola
