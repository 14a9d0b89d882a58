// SPDX-License-Identifier: GPL-3.0-or-later
// The mark every program of the suite carries, by which a hand-over tells them from any other
// program put in their place.
#pragma once

#include <filesystem>

namespace primola {

// Whether the file is a program of the suite: an executable of this machine with the suite's
// note among its notes. Reads the file's head and its notes, nothing more.
bool carries_suite_mark(const std::filesystem::path& program_file);

}  // namespace primola
