// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-overs and starts: from the key to the next program's first full frame, and from the fork
// to a program's first, each beside the machine's limit, the bare program's exec or start,
// taken in the same run.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/measures.h"
#include "bench/program_run.h"

namespace primola::bench {

namespace {

namespace fs = std::filesystem;
using harness::Key;
using harness::PtyOptions;
using Clock = PtyTerminal::Clock;

// A hand-over beside the bare exec, or a start beside the bare start, measured in the same run.
Result milliseconds_result(const std::vector<double>& runs, double bare_ms,
                           std::string_view bare_name) {
    // The goal of a quiet machine: a busy one slows the larger programs more.
    constexpr double kMostTimesTheBare = 1.5;
    const double ms = median(runs);
    const double ratio = ms / bare_ms;
    return {fixed(ms, 2) + " ms (" + fixed(ratio, 2) + " x)",
            "under 10 ms, within 1.5 x the " + std::string(bare_name),
            ms < 10 && ratio <= kMostTimesTheBare};
}

void choose_entry(PtyTerminal& terminal, Key arrow, const char* highlighted_row_text, int row) {
    terminal.press(arrow);
    if (!terminal.wait_until(
            [&](const PtyTerminal& t) { return t.text_at(row, 25, 30) == highlighted_row_text; })) {
        throw NotMeasured(screen_report(terminal, "the arrow did not move the highlight"));
    }
}

struct HandOver {
    const char* measure;
    const SuiteProgram& from;
    // Brings the first page to where the keys hand over; none when it already is.
    void (*prepare)(PtyTerminal&);
    std::string (*keys)(PtyTerminal&);
    const SuiteProgram& to;
};

const HandOver kHandOvers[] = {
    {"PRIMOLA → VELT: Enter on entry 2", kMenu, nullptr, enter_key, kVelt},
    {"PRIMOLA → CALORIE: Enter on entry 3", kMenu,
     [](PtyTerminal& terminal) {
         choose_entry(terminal, Key::Down, "-> LE CALORIE DI UN GIORNO    ", 17);
     },
     enter_key, kCalorie},
    {"PRIMOLA → QUIRNO: Enter on entry 1", kMenu,
     [](PtyTerminal& terminal) {
         choose_entry(terminal, Key::Up, "-> NOTE SUL B M I             ", 13);
     },
     enter_key, kNotes},
    {"VELT → PRIMOLA: ESC in the name field", kVelt, nullptr, escape_key, kMenu},
    {"CALORIE → PRIMOLA: ESC in the name field", kCalorie, nullptr, escape_key, kMenu},
    {"QUIRNO → PRIMOLA: M and Enter", kNotes, nullptr, menu_command, kMenu},
    {"PRIMOLA → VELT: Enter with a name typed ahead", kMenu, nullptr, enter_and_a_name,
     kVeltWithAName},
};

double hand_over_ms(const fs::path& folder, const HandOver& hand_over) {
    ProgramRun run(folder, hand_over.from);
    if (hand_over.prepare != nullptr) hand_over.prepare(run.terminal());
    run.terminal().settle(kQuiet);
    double elapsed = milliseconds_of(run.hand_over(hand_over.keys, hand_over.to));
    run.quit();
    return elapsed;
}

bool bare_frame_drawn(const PtyTerminal& terminal) {
    return terminal.cell(24, 80).glyph == U'╝' && terminal.text_at(25, 1, 15) == "FINE DEL QUADRO";
}

// The bare program's key, exec and frame: the least a hand-over can take on this machine.
double bare_exec_ms(const fs::path& bare_program) {
    PtyOptions options;
    options.program = bare_program.string();
    PtyTerminal terminal(options);
    if (!terminal.wait_for_text(1, "PRONTO")) {
        throw NotMeasured(screen_report(terminal, "the bare program did not start"));
    }
    terminal.settle(kQuiet);
    const int wipes_before = terminal.screen_wipes();
    const std::string enter = terminal.key_bytes(Key::Enter);
    const Clock::time_point sent_at = terminal.send_raw(enter);
    const Clock::time_point drawn_at = frame_read_at(
        terminal,
        [&](const PtyTerminal& t) {
            return t.screen_wipes() > wipes_before && bare_frame_drawn(t);
        },
        "the bare program drew no frame");
    return milliseconds_of(drawn_at - sent_at);
}

// The bare program started with "frame": from the fork to its whole frame, for how much of a
// start the fork in the benchmark's own process takes.
double bare_start_ms(const fs::path& bare_program) {
    PtyOptions options;
    options.program = bare_program.string();
    options.args = {"frame"};
    PtyTerminal terminal(options);
    return milliseconds_of(
        frame_read_at(terminal, bare_frame_drawn, "the bare program drew no frame") -
        terminal.started_at());
}

double start_to_frame_ms(const fs::path& folder, const SuiteProgram& program) {
    ProgramRun run(folder, program);
    double elapsed = milliseconds_of(run.first_frame_after());
    run.quit();
    return elapsed;
}

// The runs of one hand-over or start, or why they could not be had.
struct Timed {
    std::string measure;
    std::vector<double> runs;
    std::optional<std::string> failure;
};

Timed time_runs(std::string measure, const std::function<double()>& once) {
    Timed timed{std::move(measure), {}, std::nullopt};
    try {
        timed.runs = repeated(once, kTimedRuns);
    } catch (const NotMeasured& failure) {
        timed.failure = failure.what();
    }
    return timed;
}

}  // namespace

// The bare exec is taken before and after the suite's, so that a machine that grows busier
// meanwhile weighs on both sides of the ratio.
std::vector<Line> timing_lines(const fs::path& folder, const fs::path& bare_program) {
    const auto bare_once = [&] { return bare_exec_ms(bare_program); };
    Timed bare = time_runs("bare exec: a key, exec and a whole frame (C library alone)", bare_once);
    std::vector<Timed> hand_overs;
    for (const HandOver& hand_over : kHandOvers)
        hand_overs.push_back(
            time_runs(hand_over.measure, [&] { return hand_over_ms(folder, hand_over); }));
    std::vector<Timed> starts;
    for (const SuiteProgram* program : kSuite) {
        starts.push_back(time_runs(std::string(program->name) + ": start to the first full frame",
                                   [&] { return start_to_frame_ms(folder, *program); }));
    }
    const Timed bare_after = time_runs(bare.measure, bare_once);
    bare.runs.insert(bare.runs.end(), bare_after.runs.begin(), bare_after.runs.end());
    if (!bare.failure) bare.failure = bare_after.failure;
    const Timed bare_start = time_runs("bare start: the fork to a whole frame (C library alone)",
                                       [&] { return bare_start_ms(bare_program); });

    std::vector<Line> lines;
    lines.push_back(measured(bare.measure, [&]() -> Result {
        if (bare.failure) throw NotMeasured(*bare.failure);
        return {fixed(median(bare.runs), 2) + " ms", "the machine's limit", true};
    }));
    lines.push_back(measured(bare_start.measure, [&]() -> Result {
        if (bare_start.failure) throw NotMeasured(*bare_start.failure);
        return {fixed(median(bare_start.runs), 2) + " ms", "the machine's limit for a start", true};
    }));
    const auto beside = [&](const std::vector<Timed>& runs, const Timed& bare_runs,
                            std::string_view bare_name) {
        for (const Timed& one : runs) {
            lines.push_back(measured(one.measure, [&]() -> Result {
                if (one.failure) throw NotMeasured(*one.failure);
                if (bare_runs.failure) throw NotMeasured(*bare_runs.failure);
                return milliseconds_result(one.runs, median(bare_runs.runs), bare_name);
            }));
        }
    };
    beside(hand_overs, bare, "bare exec");
    beside(starts, bare_start, "bare start");
    return lines;
}

}  // namespace primola::bench
