// SPDX-License-Identifier: GPL-3.0-or-later
// A notes file of NUL bytes: QUIRNO's fatal report comes at the speed of reading the file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "bench/measures.h"
#include "bench/program_run.h"
#include "harness/suite_pages.h"

namespace primola::bench {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kNulNotesBytes = std::uintmax_t{3} << 30;

// From the start of QUIRNO to its fatal report on a sparse file of 3 GB of NUL bytes, which
// holds one empty item and then ends.
double nul_notes_report_ms(const fs::path& folder) {
    const fs::path nul_folder = folder / "nul-notes";
    fs::create_directories(nul_folder);
    fs::copy_file(folder / kNotes.file, nul_folder / kNotes.file, fs::copy_options::skip_existing);
    { std::ofstream(nul_folder / "QUIRNO", std::ios::binary | std::ios::trunc); }
    fs::resize_file(nul_folder / "QUIRNO", kNulNotesBytes);
    harness::PtyOptions options;
    options.program = (nul_folder / kNotes.file).string();
    options.cwd = nul_folder.string();
    PtyTerminal terminal(options);
    const bool reported = terminal.wait_until(harness::key_prompt_shown, std::chrono::seconds(60));
    if (!reported) throw NotMeasured(screen_report(terminal, "no fatal report"));
    const double elapsed = milliseconds_of(terminal.last_output_at() - terminal.started_at());
    harness::answer_key_prompt(terminal);
    return elapsed;
}

}  // namespace

Line nul_notes_line(const std::filesystem::path& folder) {
    return measured("QUIRNO: the report on a 3 GB notes file of NUL bytes", [&] {
        const double ms = median(repeated([&] { return nul_notes_report_ms(folder); }));
        return Result{fixed(ms, 0) + " ms", "under 5000 ms", ms < 5000};
    });
}

}  // namespace primola::bench
