// SPDX-License-Identifier: GPL-3.0-or-later
// The suite's four programs by name, as they start one another, and the file each is run from:
// written here once for the programs and the launcher.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace primola {

inline constexpr std::string_view kMenuProgram = "PRIMOLA";
inline constexpr std::string_view kBmiProgram = "VELT";
inline constexpr std::string_view kCalorieProgram = "CALORIE";
inline constexpr std::string_view kNotesProgram = "QUIRNO";
inline constexpr std::array<std::string_view, 4> kSuitePrograms{kMenuProgram, kBmiProgram,
                                                                kCalorieProgram, kNotesProgram};

// A program's file is its name with this extension, added where a name has none.
inline constexpr std::string_view kProgramExtension = ".EXE";

inline std::string program_file_of(std::string_view program) {
    return std::string(program) + std::string(kProgramExtension);
}

}  // namespace primola
