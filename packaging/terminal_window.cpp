// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal_window.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "core/window_size.h"

namespace fs = std::filesystem;

namespace primola::launcher {

namespace {

// How an emulator takes the window's size and the command to run; the size is filled in where
// a "%s" stands ("80x25").
struct Emulator {
    std::string_view name;
    std::array<std::string_view, 4> size_options;
    std::string_view command_option;
};

constexpr std::string_view kSize = "%s";
constexpr std::array<Emulator, 10> kEmulators{{
    {"xterm", {"-geometry", kSize}, "-e"},
    {"uxterm", {"-geometry", kSize}, "-e"},
    {"lxterm", {"-geometry", kSize}, "-e"},
    {"koi8rxterm", {"-geometry", kSize}, "-e"},
    {"urxvt", {"-geometry", kSize}, "-e"},
    {"rxvt-unicode", {"-geometry", kSize}, "-e"},
    {"gnome-terminal", {"--geometry=%s"}, "--"},
    {"xfce4-terminal", {"--geometry=%s"}, "-x"},
    // Konsole takes the size as properties of its profile.
    {"konsole", {"-p", "TerminalColumns=%c", "-p", "TerminalRows=%r"}, "-e"},
    {"mate-terminal", {"--geometry=%s"}, "-x"},
}};
// Debian's policy for x-terminal-emulator: any of them runs a command after -e.
constexpr std::string_view kAnyEmulatorsCommandOption = "-e";
constexpr std::string_view kDebiansEmulator = "x-terminal-emulator";
constexpr std::string_view kWrapperSuffix = ".wrapper";

std::string filled(std::string_view option) {
    const WindowSize screen = screen_window();
    std::string text(option);
    const auto replace = [&text](std::string_view mark, const std::string& value) {
        if (const std::size_t at = text.find(mark); at != std::string::npos)
            text.replace(at, mark.size(), value);
    };
    replace("%s", std::to_string(screen.second) + "x" + std::to_string(screen.first));
    replace("%c", std::to_string(screen.second));
    replace("%r", std::to_string(screen.first));
    return text;
}

std::optional<fs::path> on_search_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    const std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t from = 0; from <= folders.size();) {
        const std::size_t colon = std::min(folders.find(':', from), folders.size());
        const fs::path candidate = fs::path(folders.substr(from, colon - from)) / name;
        if (!candidate.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        from = colon + 1;
    }
    return std::nullopt;
}

// The program a name on the search path is in the end: x-terminal-emulator is a link through
// the alternatives to the emulator, and some of Debian's emulators are installed there as a
// wrapper beside the program it wraps, whose own options are the ones to use.
fs::path real_program(const fs::path& found) {
    std::error_code error;
    fs::path program = fs::canonical(found, error);
    if (error) return found;
    if (const std::string name = program.filename().string(); name.ends_with(kWrapperSuffix)) {
        const fs::path wrapped =
            program.parent_path() / name.substr(0, name.size() - kWrapperSuffix.size());
        if (::access(wrapped.c_str(), X_OK) == 0) program = wrapped;
    }
    return program;
}

const Emulator* known(const fs::path& program) {
    for (const Emulator& emulator : kEmulators) {
        if (program.filename() == emulator.name) return &emulator;
    }
    return nullptr;
}

TerminalWindow window_of(const fs::path& program, const Emulator* emulator,
                         const std::vector<std::string>& command) {
    TerminalWindow window{program, {program.filename().string()}, emulator != nullptr};
    if (emulator != nullptr) {
        for (const std::string_view option : emulator->size_options) {
            if (!option.empty()) window.arguments.push_back(filled(option));
        }
    }
    window.arguments.emplace_back(emulator != nullptr ? emulator->command_option
                                                      : kAnyEmulatorsCommandOption);
    window.arguments.insert(window.arguments.end(), command.begin(), command.end());
    return window;
}

}  // namespace

std::optional<TerminalWindow> terminal_window(const std::vector<std::string>& command) {
    if (const std::optional<fs::path> debians = on_search_path(kDebiansEmulator)) {
        const fs::path program = real_program(*debians);
        const Emulator* emulator = known(program);
        return window_of(emulator != nullptr ? program : *debians, emulator, command);
    }
    for (const Emulator& emulator : kEmulators) {
        if (const std::optional<fs::path> found = on_search_path(emulator.name))
            return window_of(*found, &emulator, command);
    }
    return std::nullopt;
}

}  // namespace primola::launcher
