// SPDX-License-Identifier: GPL-3.0-or-later
// Printing a notes text of 100 MB through a print command and through the print spooler: the
// peak memory of QUIRNO and of the spooler's agent, which keep the job in a temporary file.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/measures.h"
#include "bench/process_figures.h"
#include "bench/program_run.h"
#include "core/process_names.h"
#include "harness/private_spooler.h"

namespace primola::bench {

namespace {

namespace fs = std::filesystem;

// 100 MiB, that is 104,857,600 bytes. The braces make the shift happen in the wide type.
constexpr std::uintmax_t kTextBytes = std::uintmax_t{100} << 20;
// The goal texts below spell out 16 MiB by themselves, so a change here has to be made there too.
constexpr double kMemoryGoalMib = 16;

// The largest VmHWM of the agents running from `folder`, in MiB.
double agents_peak_mib(const fs::path& folder) {
    // Stays 0 when no agent is found, which the caller can tell from a real figure.
    double peak = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        // A process may end between the listing and this read. The stream then fails to open, the
        // line stays empty and the entry is skipped below, as are entries of /proc that have no
        // cmdline.
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // The command line must begin with the path of the copy in this folder, so an agent
        // started from another folder is not counted.
        if (line.find((folder / "primola-spool").string()) != 0) continue;
        const std::string name = entry.path().filename().string();
        // Skips names such as "self", which have a cmdline too but are no process number, and
        // keeps std::stoi from being given one.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        peak = std::max(peak, peak_memory_mib(std::stoi(name)));
    }
    return peak;
}

// The notes printed on 66-line sheets to `printer`: the peaks of QUIRNO and of the agents.
std::pair<double, double> large_print_peaks(const fs::path& folder, const std::string& printer,
                                            std::vector<std::pair<std::string, std::string>> env) {
    // A subfolder of its own, so the huge TESTO01.prg does not replace the one the other measures
    // use.
    const fs::path large = folder / "large-notes";
    fs::create_directories(large);
    // The second printing finds the copies of the first still there; skip_existing keeps copy_file
    // from failing on them.
    for (const char* file : {kNotes.file, kMenu.file, "QUIRNO", "primola-spool"})
        fs::copy_file(folder / file, large / file, fs::copy_options::skip_existing);
    {
        // The line has 61 bytes with its CR and LF, so the loop writes 1,718,978 of them and ends
        // 58 bytes above the target. The enclosing block closes the stream, so the whole text is
        // in the file before QUIRNO starts.
        const std::string line = "Riga di prova del testo che si stampa, lunga come le altre.\r\n";
        std::ofstream text(large / "TESTO01.prg", std::ios::binary | std::ios::trunc);
        for (std::uintmax_t written = 0; written < kTextBytes; written += line.size())
            text << line;
    }
    // `env` is this function's own copy, so adding the printer leaves the caller's list as it was.
    env.push_back({kPrinterVariable, printer});
    ProgramRun run(large, kNotes, env);
    PtyTerminal& terminal = run.terminal();
    terminal.send("s\r");
    // Lets the answer to the first entry finish drawing before the sheet length is typed.
    terminal.settle(kQuiet);
    terminal.send("66\r");
    double agent_peak = 0;
    const auto deadline = PtyTerminal::Clock::now() + std::chrono::minutes(5);
    // The wait doubles as the sampling interval. An agent's figures vanish with its process, so
    // they are read about every 50 ms while the job runs. VmHWM is itself a high-water mark, so a
    // peak between two samples still shows in the next one if the agent is alive.
    while (!terminal.wait_for_text(14, "HO FINITO, GRAZIE", std::chrono::milliseconds(50))) {
        agent_peak = std::max(agent_peak, agents_peak_mib(large));
        if (PtyTerminal::Clock::now() >= deadline) {
            throw NotMeasured(screen_report(terminal, "the notes were not printed"));
        }
    }
    // Read before quit(), while the process still exists. One reading is enough here, since the
    // mark covers its whole life so far.
    const double peak = peak_memory_mib(terminal.pid());
    run.quit();
    fs::remove(large / "TESTO01.prg");
    return {peak, agent_peak};
}

}  // namespace

std::vector<Line> large_print_lines(const std::filesystem::path& folder) {
    std::vector<Line> lines;
    lines.push_back(measured("QUIRNO: peak memory, 100 MB of notes through a print command", [&] {
        // Takes the first of the pair, QUIRNO's peak; this way of printing has no line for the
        // agent.
        const double mib = large_print_peaks(folder, "|cat > /dev/null", {}).first;
        return Result{fixed(mib, 2) + " MiB", "under 16 MiB", mib < kMemoryGoalMib};
    }));
    // Declared outside the measures, so the scheduler and its queue last for the whole of the
    // spooled printing.
    harness::PrivateSpooler spooler(SPOOL_BACKEND);
    spooler.add_queue("Banco", harness::PrivateSpooler::Driver::Text);
    // Shared by the next two lines: the first prints and fills it, the second reports its other
    // half without printing again. It works because measured() runs its function at once, so their
    // order must stay.
    std::pair<double, double> spooled{0, 0};
    lines.push_back(measured("QUIRNO: peak memory, 100 MB of notes through the spooler", [&] {
        spooled = large_print_peaks(folder, "cups:Banco", spooler.environment());
        return Result{fixed(spooled.first, 2) + " MiB", "under 16 MiB",
                      spooled.first < kMemoryGoalMib};
    }));
    // If the printing above failed, or no agent was seen, the peak is still 0. The test for more
    // than 0 then marks the line as missed, where 0 MiB would otherwise pass as under the goal.
    lines.push_back(measured("primola-spool: peak memory, sending those 100 MB", [&] {
        return Result{fixed(spooled.second, 2) + " MiB", "under 16 MiB",
                      spooled.second > 0 && spooled.second < kMemoryGoalMib};
    }));
    return lines;
}

}  // namespace primola::bench
