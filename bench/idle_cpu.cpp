// SPDX-License-Identifier: GPL-3.0-or-later
// Idle CPU: every kind of wait, all runs side by side.
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/measures.h"
#include "bench/process_figures.h"
#include "bench/program_run.h"

namespace primola::bench {

namespace {

constexpr std::chrono::seconds kIdleSpan{5};
constexpr double kNoFigure = std::numeric_limits<double>::quiet_NaN();

// A wait measured idle: the program's first page, or what `reach` brings it to.
struct IdleWait {
    const char* measure;
    const SuiteProgram& program;
    void (*reach)(PtyTerminal&);
};

const IdleWait kIdleWaits[] = {
    {"PRIMOLA: CPU over 5 s idle at the menu", kMenu, nullptr},
    {"VELT: CPU over 5 s idle in the name field", kVelt, nullptr},
    {"CALORIE: CPU over 5 s idle in the name field", kCalorie, nullptr},
    {"VELT: CPU over 5 s idle at the final wait, after a person", kVelt, type_person_into_velt},
    {"CALORIE: CPU over 5 s idle at the final wait, after a person", kCalorie,
     type_person_into_calorie},
    {"QUIRNO: CPU over 5 s idle at the command line", kNotes, nullptr},
};

// The runs of one idle wait, what each program used, and what stopped them if anything did.
struct IdleRuns {
    const IdleWait* wait;
    std::vector<std::unique_ptr<ProgramRun>> runs;
    std::vector<double> seconds;  // kNoFigure where the CPU time could not be read
    std::optional<std::string> failure;
};

// Starts the runs of `wait` and brings each to its wait.
IdleRuns start_idle_runs(const std::filesystem::path& folder, const IdleWait& wait) {
    IdleRuns idle{&wait, {}, {}, std::nullopt};
    try {
        for (int run = 0; run < kRuns; ++run) {
            ProgramRun& started =
                *idle.runs.emplace_back(std::make_unique<ProgramRun>(folder, wait.program));
            if (wait.reach != nullptr) wait.reach(started.terminal());
            started.terminal().settle(kQuiet);
        }
    } catch (const NotMeasured& failure) {
        idle.failure = failure.what();
    }
    idle.seconds.assign(idle.runs.size(), kNoFigure);
    return idle;
}

// The CPU the program used while its output was read for the idle span.
double idle_cpu_seconds(PtyTerminal& terminal) {
    try {
        const double before = cpu_seconds(terminal.pid());
        terminal.pump(kIdleSpan);
        return cpu_seconds(terminal.pid()) - before;
    } catch (const NotMeasured&) {
        return kNoFigure;
    }
}

// Pumps every run of every wait on a thread of its own at the same time, so the 5-s spans
// overlap: a program's CPU time is its own and an idle one competes for nothing. Every program
// was started before the first thread, so only the pumping runs on the threads.
void measure_side_by_side(std::vector<IdleRuns>& waits) {
    std::vector<std::thread> pumps;
    for (IdleRuns& idle : waits) {
        if (idle.failure) continue;
        for (std::size_t run = 0; run < idle.runs.size(); ++run) {
            pumps.emplace_back(
                [&idle, run] { idle.seconds[run] = idle_cpu_seconds(idle.runs[run]->terminal()); });
        }
    }
    for (std::thread& pump : pumps)
        pump.join();
}

// Leaves every run of the wait; its line is the median, or why there is none.
Line idle_line(IdleRuns& idle) {
    for (std::unique_ptr<ProgramRun>& run : idle.runs) {
        try {
            run->quit();
        } catch (const NotMeasured& failure) {
            if (!idle.failure) idle.failure = failure.what();
        }
    }
    for (double seconds : idle.seconds) {
        if (!idle.failure && std::isnan(seconds)) idle.failure = "no CPU figures for the process";
    }
    return measured(idle.wait->measure, [&]() -> Result {
        if (idle.failure) throw NotMeasured(*idle.failure);
        const double seconds = median(idle.seconds);
        return {fixed(seconds, 6) + " s", "under 0.005 s", seconds < 0.005};
    });
}

}  // namespace

std::size_t idle_wait_count() {
    return std::size(kIdleWaits);
}

std::vector<Line> idle_lines(const std::filesystem::path& folder) {
    std::vector<IdleRuns> waits;
    for (const IdleWait& wait : kIdleWaits)
        waits.push_back(start_idle_runs(folder, wait));
    measure_side_by_side(waits);
    std::vector<Line> lines;
    for (IdleRuns& idle : waits)
        lines.push_back(idle_line(idle));
    return lines;
}

}  // namespace primola::bench
