// SPDX-License-Identifier: GPL-3.0-or-later
// The check phase of a hand-over: which file a program name designates and whether it can run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace primola {

// The program file's name: upper case, a 9th character before any dot starts the extension,
// ".EXE" added when there is none. Raises Failure 64 for wildcards and forbidden characters.
std::string program_file_name(std::string_view name);

// The path of the program file in `directory` (never looked up on the search path), after
// checking that it opens and holds a program: Failure 75, 67 or 53 when it does not open,
// 54 for a device, a directory or a file that is not a program.
std::filesystem::path check_program_file(std::string_view name,
                                         const std::filesystem::path& directory);

}  // namespace primola
