// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <string_view>

#include "core/failure.h"
#include "core/program_names.h"
#include "platform/descriptor.h"

namespace primola {

namespace {

constexpr std::string_view kForbiddenInName = "*?\"+,:;<=>[]|";
constexpr std::size_t kBaseNameLength = 8;

[[noreturn]] void fail(FailureCode code) {
    throw Failure(code, place::kRunProgram);
}

// What the system reads of a script's first line, and how many scripts it lets run one another.
constexpr std::size_t kScriptHeadLength = 256;
constexpr int kMostScriptLevels = 4;

bool holds_a_program(int fd, int script_levels_left);

// An executable file of this machine's kind.
bool is_executable_of_this_machine(std::string_view head) {
    if (head.size() < 20 || !head.starts_with("\x7f"
                                              "ELF")) {
        return false;
    }
    const bool class_matches = head[4] == (sizeof(void*) == 8 ? 2 : 1);
    const bool little_endian = head[5] == 1;
    const unsigned type =
        static_cast<unsigned char>(head[16]) | (static_cast<unsigned char>(head[17]) << 8);
    const bool runnable_type =
        type == 2 || type == 3;  // an executable or a position-independent one
    return class_matches && little_endian && runnable_type;
}

// The interpreter a script's first line names, as the system reads it: after "#!" and blanks,
// up to a blank or the line end. Empty when the line names none, or when the name does not end
// within what the system reads of the line.
std::string interpreter_of(std::string_view head) {
    std::string_view line = head.substr(2);
    const std::size_t line_end = line.find('\n');
    line = line.substr(0, line_end);
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    line.remove_prefix(start);
    const std::size_t name_end = line.find_first_of(std::string_view(" \t\0", 3));
    const bool cut_short = line_end == std::string_view::npos &&
                           name_end == std::string_view::npos && head.size() == kScriptHeadLength;
    if (cut_short) return {};
    return std::string(line.substr(0, name_end));
}

// The interpreter can run when it is an executable file that holds a program in turn; one the
// system lets run but not read is taken on trust.
bool interpreter_runs(const std::string& interpreter, int script_levels_left) {
    struct stat status {};
    if (interpreter.empty() || ::stat(interpreter.c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode) || ::access(interpreter.c_str(), X_OK) != 0) {
        return false;
    }
    const Descriptor file(
        ::open(interpreter.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.is_open()) return errno == EACCES;
    return holds_a_program(file.get(), script_levels_left);
}

// An executable of this machine's kind, or a script whose interpreter can run.
bool holds_a_program(int fd, int script_levels_left) {
    std::array<char, kScriptHeadLength> bytes{};
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
    if (got < 2) return false;
    const std::string_view head(bytes.data(), static_cast<std::size_t>(got));
    if (head.starts_with("#!")) {
        return script_levels_left > 0 &&
               interpreter_runs(interpreter_of(head), script_levels_left - 1);
    }
    return is_executable_of_this_machine(head);
}

}  // namespace

std::string program_file_name(std::string_view name) {
    std::string file;
    for (char ch : name) {
        const auto code = static_cast<unsigned char>(ch);
        if (code < 32 || code == 127 || kForbiddenInName.find(ch) != std::string_view::npos ||
            ch == '/') {
            fail(FailureCode::BadFileName);
        }
        file += static_cast<char>(std::toupper(code));
    }
    const std::size_t dot = file.find('.');
    if (dot == std::string::npos) {
        if (file.size() > kBaseNameLength) {
            file = file.substr(0, kBaseNameLength) + "." + file.substr(kBaseNameLength);
        }
    } else if (dot > kBaseNameLength) {
        file.erase(kBaseNameLength, dot - kBaseNameLength);
    }
    if (file.empty()) fail(FailureCode::BadFileName);
    if (file.find('.') == std::string::npos) file += kProgramExtension;
    return file;
}

std::filesystem::path check_program_file(std::string_view name,
                                         const std::filesystem::path& directory) {
    const std::filesystem::path path = directory / program_file_name(name);
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.is_open()) fail(open_failure(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        fail(FailureCode::BadFileMode);
    }
    if (!holds_a_program(file.get(), kMostScriptLevels)) fail(FailureCode::BadFileMode);
    if (::access(path.c_str(), X_OK) != 0) fail(FailureCode::PathFileAccessError);
    return path;
}

}  // namespace primola
