// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory: each program's VmHWM after its typical use.
#include <string>
#include <vector>

#include "bench/measures.h"
#include "bench/process_figures.h"
#include "bench/program_run.h"

namespace primola::bench {

namespace {

// What a program is put through before its peak memory is read.
struct Workout {
    const char* measure;
    const SuiteProgram& program;
    // Need not wait for the screen to come to rest, as `peak_memory_of_run_mib` settles the
    // terminal afterwards.
    void (*exercise)(PtyTerminal&);
};

const Workout kWorkouts[] = {
    {"PRIMOLA: peak memory, after the highlight went down and up", kMenu,
     [](PtyTerminal& terminal) {
         terminal.press(harness::Key::Down);
         terminal.press(harness::Key::Up);
     }},
    {"VELT: peak memory, after one person", kVelt, type_person_into_velt},
    {"CALORIE: peak memory, after one person", kCalorie, type_person_into_calorie},
    // Every page in turn, the index, and the notes printed on 66-line sheets.
    {"QUIRNO: peak memory, after every page and a print job", kNotes,
     [](PtyTerminal& terminal) {
         // Twelve returns, from the first page to the thirteenth.
         for (int page = 2; page <= 13; ++page)
             terminal.send("\r");
         terminal.send("I\rS\r66\r");
         // Without this wait the peak could be read before the print job had added its share.
         if (!terminal.wait_for_text(14, "HO FINITO, GRAZIE")) {
             throw NotMeasured(screen_report(terminal, "the notes were not printed"));
         }
     }},
};

// Each run is a new process, because VmHWM only rises during a process's life and would carry over
// from an earlier workout. It is read before `quit`, while the process still exists.
double peak_memory_of_run_mib(const std::filesystem::path& folder, const Workout& workout) {
    ProgramRun run(folder, workout.program);
    PtyTerminal& terminal = run.terminal();
    workout.exercise(terminal);
    terminal.settle(kQuiet);
    double peak = peak_memory_mib(terminal.pid());
    run.quit();
    return peak;
}

Result memory_result(const std::filesystem::path& folder, const Workout& workout) {
    // A NotMeasured from any of the runs passes through `repeated` and leaves the whole line
    // without a figure; no median is taken of the runs that worked.
    double mib = median(repeated([&] { return peak_memory_of_run_mib(folder, workout); }));
    return {fixed(mib, 2) + " MiB", "under 8 MiB", mib < 8};
}

}  // namespace

std::vector<Line> memory_lines(const std::filesystem::path& folder) {
    std::vector<Line> lines;
    for (const Workout& workout : kWorkouts)
        lines.push_back(measured(workout.measure, [&] { return memory_result(folder, workout); }));
    return lines;
}

}  // namespace primola::bench
