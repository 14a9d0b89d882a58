// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark's measures, each in a file of its own: the lines of its figures for the table,
// taken in `folder`, a folder of the suite's programs and notes files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "bench/figures.h"

namespace primola::bench {

// CPU over 5 s in every kind of wait, each run of each wait side by side.
std::vector<Line> idle_lines(const std::filesystem::path& folder);
std::size_t idle_wait_count();
// Bytes sent for one key, beside the least the changed cells need.
std::vector<Line> key_cost_lines(const std::filesystem::path& folder);
// The bare exec and bare start, the hand-overs and the starts beside them.
std::vector<Line> timing_lines(const std::filesystem::path& folder,
                               const std::filesystem::path& bare_program);
// Peak memory after each program's typical use.
std::vector<Line> memory_lines(const std::filesystem::path& folder);
// A report printed through a private print spooler, and the peak memory after it.
std::vector<Line> spooler_lines(const std::filesystem::path& folder);
// The fatal report on a notes file of 3 GB of NUL bytes.
Line nul_notes_line(const std::filesystem::path& folder);
// The peak memory of QUIRNO and of the spooler's agent printing 100 MB of notes.
std::vector<Line> large_print_lines(const std::filesystem::path& folder);

}  // namespace primola::bench
