// SPDX-License-Identifier: GPL-3.0-or-later
// Printing through the print spooler: from S to the confirmation on the screen, with a private
// CUPS scheduler whose queue's printer prints at once.
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/measures.h"
#include "bench/process_figures.h"
#include "bench/program_run.h"
#include "core/process_names.h"
#include "harness/private_spooler.h"

namespace primola::bench {

namespace {

// A private CUPS scheduler with one queue without a driver, its printer the tests' backend,
// which prints at once.
class BenchSpooler {
  public:
    BenchSpooler() : spooler_(SPOOL_BACKEND) { spooler_.add_queue(kQueue, Driver::None); }

    std::vector<std::pair<std::string, std::string>> environment() const {
        std::vector<std::pair<std::string, std::string>> settings = spooler_.environment();
        settings.push_back({kPrinterVariable, std::string(kSpoolerPrefix) + kQueue});
        return settings;
    }

  private:
    using Driver = harness::PrivateSpooler::Driver;
    static constexpr const char* kQueue = "Banco";
    harness::PrivateSpooler spooler_;
};

// From S to the confirmation on the screen, for one person's report; the program's peak
// memory once it has printed.
struct SpooledReport {
    double milliseconds;
    double peak_mib;
};

SpooledReport spooled_report(const std::filesystem::path& folder, const BenchSpooler& spooler) {
    ProgramRun run(folder, kVelt, spooler.environment());
    PtyTerminal& terminal = run.terminal();
    type_person_into_velt(terminal);
    terminal.settle(kQuiet);
    const PtyTerminal::Clock::time_point pressed = PtyTerminal::Clock::now();
    terminal.send("S");
    if (!terminal.wait_for_text(19, "OK Ho stampato.", std::chrono::seconds(10))) {
        throw NotMeasured(screen_report(terminal, "the report was not confirmed"));
    }
    const double elapsed = milliseconds_of(terminal.last_output_at() - pressed);
    terminal.settle(kQuiet);
    const double peak = peak_memory_mib(terminal.pid());
    run.quit();
    return {elapsed, peak};
}

}  // namespace

std::vector<Line> spooler_lines(const std::filesystem::path& folder) {
    const char* report_measure = "VELT: S to \" OK Ho stampato.\" on a local spooler queue";
    const char* memory_measure = "VELT: peak memory, after a report printed through the spooler";
    std::vector<SpooledReport> runs;
    try {
        const BenchSpooler spooler;
        runs = repeated([&] { return spooled_report(folder, spooler); });
    } catch (const std::exception& failure) {
        std::cerr << report_measure << ": " << failure.what() << "\n";
        return {{report_measure, std::nullopt}, {memory_measure, std::nullopt}};
    }
    std::vector<double> milliseconds;
    std::vector<double> peaks;
    for (const SpooledReport& run : runs) {
        milliseconds.push_back(run.milliseconds);
        peaks.push_back(run.peak_mib);
    }
    const double ms = median(milliseconds);
    const double mib = median(peaks);
    return {{report_measure, Result{fixed(ms, 2) + " ms", "under 1000 ms", ms < 1000}},
            {memory_measure, Result{fixed(mib, 2) + " MiB", "under 8 MiB", mib < 8}}};
}

}  // namespace primola::bench
