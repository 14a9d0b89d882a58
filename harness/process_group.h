// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests see of a process group, from /proc: whether anything of it still runs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace primola::harness {

// The state letter and the process group of a process, from its stat line; state '\0' once
// it is gone.
struct ProcessStat {
    char state = '\0';
    pid_t group = -1;
    pid_t session = -1;
    std::string name;
};

inline ProcessStat process_stat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold blanks; the fields after it may not.
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return {};
    const std::size_t name_start = stat.find('(');
    if (name_start == std::string::npos || name_start > name_end) return {};
    ProcessStat read;
    read.name = stat.substr(name_start + 1, name_end - name_start - 1);
    pid_t parent = -1;
    std::istringstream fields(stat.substr(name_end + 1));
    fields >> read.state >> parent >> read.group >> read.session;
    return fields ? read : ProcessStat{};
}

// The processes of the session that go by the name, as ps and killall show it.
inline std::vector<pid_t> named_in_session(const std::string& name, pid_t session) {
    std::vector<pid_t> named;
    std::error_code unreadable;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", unreadable)) {
        const std::string number = entry.path().filename().string();
        if (number.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::stol(number));
        const ProcessStat stat = process_stat(pid);
        if (stat.session == session && stat.name == name) named.push_back(pid);
    }
    return named;
}

// The processes that still run (zombies waiting to be reaped do not) and are members of the
// group, or of the session when `of_session` is set.
inline int running_members(pid_t group_or_session, bool of_session) {
    int running = 0;
    std::error_code unreadable;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", unreadable)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const ProcessStat stat = process_stat(static_cast<pid_t>(std::stol(name)));
        const pid_t member_of = of_session ? stat.session : stat.group;
        if (member_of == group_or_session && stat.state != 'Z' && stat.state != 'X') ++running;
    }
    return running;
}

inline int running_in_group(pid_t group) {
    return running_members(group, false);
}

// Waits up to `limit` for nothing of the group, or of the session, to run; whether it came to
// that.
inline bool members_end_within(pid_t group_or_session, bool of_session,
                               std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running_members(group_or_session, of_session) > 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline bool group_ends_within(pid_t group, std::chrono::milliseconds limit) {
    return members_end_within(group, false, limit);
}

// A program in a terminal of its own leads a session, which what it starts shares (the print
// command, the spooler's agent): once nothing of it runs, nothing it started can still act.
inline bool session_ends_within(pid_t session, std::chrono::milliseconds limit) {
    return members_end_within(session, true, limit);
}

// Polls `done` every 50 ms until it holds or `limit` has passed.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace primola::harness
