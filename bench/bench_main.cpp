// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the programs of the suite in a pseudo-terminal: idle CPU in every kind of wait, output
// per key, the hand-overs between the programs, start times and peak memory, each the median of
// repeated runs, printed as a Markdown table beside its goal.
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/measures.h"
#include "harness/suite_folder.h"

namespace primola::bench {
namespace {

namespace fs = std::filesystem;

// Takes the second list by value and moves its lines out, so the figures' strings are handed on
// instead of copied. The lines land at the end, which keeps the table in the order the measures
// are called.
void append(std::vector<Line>& lines, std::vector<Line> more) {
    lines.insert(lines.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
}

// localtime_r fills a tm of the caller's own, so the date is the local one and no shared buffer is
// involved. The ten characters of a date such as 2031-04-09 and its closing NUL fit in the 16
// bytes.
std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

int run_bench(const fs::path& suite, const fs::path& bare_program, bool timing_only) {
    // A file missing from the ready-to-run folder stops the run here, named.
    const harness::SuiteFolder folder(suite,
                                      {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE",
                                       "QUIRNO", "TESTO01.prg", "primola-spool"},
                                      harness::Placing::Copied);
    // A reference into `folder`, so `folder` has to stay alive until the last measure below has
    // run.
    const fs::path& at = folder.path();
    // Progress goes to stderr, which keeps stdout free for the Markdown text when it is redirected
    // to a file.
    std::fprintf(stderr, "primola_bench: measuring %s (about half a minute)\n", suite.c_str());

    std::vector<Line> lines;
    // Both branches call timing_lines with the same arguments, so the quick run gives the same
    // lines as the full one, without the others around them.
    if (timing_only) {
        append(lines, timing_lines(at, bare_program));
    } else {
        append(lines, idle_lines(at));
        append(lines, key_cost_lines(at));
        append(lines, timing_lines(at, bare_program));
        append(lines, memory_lines(at));
        append(lines, spooler_lines(at));
        // This measure yields a single Line and not a list, hence push_back where its neighbours
        // use append.
        lines.push_back(nul_notes_line(at));
        append(lines, large_print_lines(at));
    }

    // The arguments follow the order of the placeholders: runs, timed runs, then the idle waits as
    // a size_t for %zu and the runs of each. With six waits and five runs the last two read "6 x
    // 5". A change to the wording has to keep this order.
    std::printf(
        "The four programs in an 80 x 25 pseudo-terminal (TERM=xterm-256color), each figure the\n"
        "median of %d runs (the hand-overs, starts and bare exec of %d). Idle CPU: what the "
        "program used in 5 s of waiting for a key (the\n"
        "%zu x %d idle runs wait side by side). Bytes for a key: sent, and the ratio to the least\n"
        "the changed cells need, in the PC palette. The bare exec: a program of the C library\n"
        "alone that reads the key, execs itself and writes a whole frame, before and after the\n"
        "suite's (the median of both); the bare start: the same program's own start, from the\n"
        "fork, for what the fork in this process adds. A hand-over: from the key written to the\n"
        "last bytes of the next program's first full frame read, timed on the raw bytes (the\n"
        "screen read back only afterwards, to check the frame), with ESCDELAY=0 (a lone ESC\n"
        "otherwise waits 25 ms to be told from the start of a key's sequence), and its ratio to\n"
        "the bare exec, timed alike. A start: from the fork to the first full frame, and its\n"
        "ratio to the bare start. Peak memory: VmHWM.\n"
        "Printing through the spooler: a private CUPS scheduler, a queue without a driver whose\n"
        "printer (the tests' backend) prints at once; from S to the confirmation on the screen.\n"
        "The notes file of NUL bytes is sparse: from the fork to the fatal report.\n\n",
        kRuns, kTimedRuns, idle_wait_count(), kRuns);
    // The macro is a string literal, so looking at its first character tells whether the build was
    // given a type.
    const char* build_type = *PRIMOLA_BUILD_TYPE != '\0' ? PRIMOLA_BUILD_TYPE : "unnamed";
    std::printf("Figures of %s, %s build:\n\n", today().c_str(), build_type);
    print_markdown_table(lines);
    // A line without a result makes the exit status 1. A goal that was measured but missed leaves
    // it at 0: the table marks it, the status does not.
    bool all_measured = std::all_of(lines.begin(), lines.end(),
                                    [](const Line& line) { return line.result.has_value(); });
    return all_measured ? 0 : 1;
}

}  // namespace
}  // namespace primola::bench

// Exit status: 0 when every line has a figure, 1 when some line has none, 2 for a wrong call or an
// exception that ended the run.
int main(int argc, char** argv) {
    // --timing: the hand-overs and starts alone, for repeating them quickly.
    const bool timing_only = argc == 4 && std::string_view(argv[3]) == "--timing";
    // Four arguments pass when the last is exactly --timing; any other word in that place leads to
    // the usage text.
    if (argc != 3 && !timing_only) {
        std::cerr << "usage: primola_bench <the ready-to-run folder of the suite> <the bare "
                     "exec program> [--timing]\n";
        return 2;
    }
    // A NotMeasured thrown inside measured() becomes a table line and does not get this far. What
    // arrives here is any other standard exception, and it ends the run before the table is
    // printed.
    try {
        return primola::bench::run_bench(argv[1], argv[2], timing_only);
    } catch (const std::exception& error) {
        std::cerr << "primola_bench: " << error.what() << "\n";
        return 2;
    }
}
