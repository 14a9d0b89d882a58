// SPDX-License-Identifier: GPL-3.0-or-later
// A shell script as a program file: the hand-over's check takes it for a program of this machine,
// so it stands in for one of the suite's, and a test that runs it has it do `body`.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string_view>

namespace primola::test_support {

inline void write_script_program(const std::filesystem::path& path, std::string_view body = {},
                                 mode_t mode = 0755) {
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), mode);
}

}  // namespace primola::test_support
