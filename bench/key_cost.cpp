// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes sent for one key: what the program sent, and its ratio to the least the changed cells
// need.
#include <algorithm>
#include <string>
#include <vector>

#include "bench/measures.h"
#include "bench/needed_bytes.h"
#include "bench/program_run.h"

namespace primola::bench {

namespace {

// One key on a program's first page, and how the screen shows that it was taken.
struct KeyChange {
    // The line's label in the table, also put before the reason on stderr when the figure cannot
    // be taken.
    const char* measure;
    const SuiteProgram& program;
    // A plain function pointer: the lambdas in the table convert to it because they capture
    // nothing. One that captured something would not compile here.
    void (*type)(PtyTerminal&);
    // The condition handed to wait_until; it has to be false on the first page and true once the
    // key has taken effect, or the wait would end before the key's output has come.
    bool (*shown)(const PtyTerminal&);
    const char* failure;
};

// Each condition asks for two signs of the change. For the menu, the arrow stands on row 17 and
// has gone from row 15; for the name fields, the letter is in the first column and the cursor one
// column further, 18 to 19 or 26 to 27.
const KeyChange kKeyChanges[] = {
    {
        "PRIMOLA: bytes sent for one down arrow",
        kMenu,
        [](PtyTerminal& terminal) { terminal.press(harness::Key::Down); },
        [](const PtyTerminal& terminal) {
            return terminal.text_at(17, 25, 4) == "-> L" && terminal.text_at(15, 25, 4) == "   I";
        },
        "the down arrow did not move the highlight",
    },
    {
        "VELT: bytes sent for one key typed in the name field",
        kVelt,
        [](PtyTerminal& terminal) { terminal.send("M"); },
        [](const PtyTerminal& terminal) {
            PtyTerminal::Cursor cursor = terminal.cursor();
            return terminal.text_at(10, 18, 2) == "M▬" && cursor.row == 10 && cursor.col == 19;
        },
        "the letter did not appear in the name field",
    },
    {
        "CALORIE: bytes sent for one key typed in the name field",
        kCalorie,
        [](PtyTerminal& terminal) { terminal.send("M"); },
        [](const PtyTerminal& terminal) {
            PtyTerminal::Cursor cursor = terminal.cursor();
            return terminal.text_at(10, 26, 2) == "M▬" && cursor.row == 10 && cursor.col == 27;
        },
        "the letter did not appear in the name field",
    },
};

// Both counts are whole bytes, kept as double because median works on doubles.
struct KeyCost {
    double sent;
    double needed;
};

// One run in a fresh program. The screen and the byte counter are taken before the key and again
// after the output has gone quiet, so both numbers describe the same change.
KeyCost key_cost(const std::filesystem::path& folder, const KeyChange& change) {
    ProgramRun run(folder, change.program);
    PtyTerminal& terminal = run.terminal();
    // Without this wait, the tail of the first page could still be arriving and would be counted
    // as the key's output.
    terminal.settle(kQuiet);
    Snapshot before = snapshot(terminal);
    std::size_t bytes_before = terminal.bytes_received();
    change.type(terminal);
    if (!terminal.wait_until(change.shown))
        throw NotMeasured(screen_report(terminal, change.failure));
    // The condition can hold while the program is still writing; bytes sent after the visible
    // change belong to the key's cost as well.
    terminal.settle(kQuiet);
    KeyCost cost{static_cast<double>(terminal.bytes_received() - bytes_before),
                 static_cast<double>(
                     needed_bytes(before, snapshot(terminal), terminal.rows(), terminal.cols()))};
    // Leaves after the cost is computed, so what the program writes on its way out is not in the
    // count.
    run.quit();
    return cost;
}

// The two medians are taken separately and then divided. With 30 bytes sent and 24 needed the cell
// reads "30 (1.25 x the 24 needed)" and the goal is met. The test uses the unrounded ratio, so
// 1.504 shows as 1.50 and still misses.
Result key_cost_result(const std::filesystem::path& folder, const KeyChange& change) {
    std::vector<double> sent;
    std::vector<double> needed;
    for (const KeyCost& cost : repeated([&] { return key_cost(folder, change); })) {
        sent.push_back(cost.sent);
        needed.push_back(cost.needed);
    }
    double sent_bytes = median(sent);
    double needed_at_least = median(needed);
    // The floor of one byte keeps the division defined when no cell changed and nothing was
    // needed.
    double ratio = sent_bytes / std::max(needed_at_least, 1.0);
    return {fixed(sent_bytes, 0) + " (" + fixed(ratio, 2) + " x the " + fixed(needed_at_least, 0) +
                " needed)",
            "within 1.5 x", ratio <= 1.5};
}

}  // namespace

// Every change has its own measured() call, so a program that fails costs its own line and the
// rest are still taken.
std::vector<Line> key_cost_lines(const std::filesystem::path& folder) {
    std::vector<Line> lines;
    for (const KeyChange& change : kKeyChanges)
        lines.push_back(measured(change.measure, [&] { return key_cost_result(folder, change); }));
    return lines;
}

}  // namespace primola::bench
