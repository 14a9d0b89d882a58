// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/process_figures.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench/figures.h"

namespace primola::bench {

namespace {

std::string proc_file(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

}  // namespace

// Nanoseconds from schedstat where the system keeps it, else the clock ticks of utime and stime.
double cpu_seconds(pid_t pid) {
    std::ifstream schedstat(proc_file(pid, "schedstat"));
    unsigned long long nanoseconds = 0;
    if (schedstat >> nanoseconds) return static_cast<double>(nanoseconds) / 1e9;

    std::ifstream stat_file(proc_file(pid, "stat"));
    std::string text;
    std::getline(stat_file, text);
    auto name_end = text.rfind(')');
    if (name_end == std::string::npos) throw NotMeasured("no CPU figures for the process");
    // After the name come the state (field 3) and ten more fields before utime (field 14).
    std::istringstream fields(text.substr(name_end + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    unsigned long long user_ticks = 0;
    unsigned long long system_ticks = 0;
    fields >> user_ticks >> system_ticks;
    return static_cast<double>(user_ticks + system_ticks) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

double peak_memory_mib(pid_t pid) {
    std::ifstream status(proc_file(pid, "status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    throw NotMeasured("no VmHWM for the process");
}

}  // namespace primola::bench
