// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the installed suite share: the files an installation holds, shell commands
// with their answers, and the launcher started in a pseudo-terminal for a first visit.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Environment = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* kPrograms[] = {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE"};
inline constexpr const char* kNotesFiles[] = {"QUIRNO", "TESTO01.prg"};

// Every file the installation holds besides the programs and the notes files, below the prefix.
inline constexpr const char* kInstalledFiles[] = {
    "bin/primola",
    "share/doc/primola/README.md.gz",
    "share/doc/primola/guida-operatore.md.gz",
    "share/doc/primola/guida-operatore.html",
    "share/doc/primola/changelog.gz",
    "share/doc/primola/copyright",
    "share/doc/primola/docs/pictures/primola.svg",
    "share/man/man1/primola.1.gz",
    "share/man/it/man1/primola.1.gz",
    "share/applications/primola.desktop",
    "share/applications/primola-guida.desktop",
    "share/icons/hicolor/scalable/apps/primola.svg",
    "share/primola/utf-8/QUIRNO",
    "share/primola/utf-8/TESTO01.prg",
};

struct CommandResult {
    int status;
    std::string output;
};

// A shell command's exit status, with what it wrote where `redirection` sends it.
inline CommandResult run_command_as(const std::string& command, const std::string& redirection) {
    FILE* pipe = ::popen((command + " " + redirection).c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output};
}

// A shell command's exit status, with its standard output and error together.
inline CommandResult run_command(const std::string& command) {
    return run_command_as(command, "2>&1");
}

inline std::string quoted(const fs::path& path) {
    std::string text = "'";
    for (char ch : path.string())
        text += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return text + "'";
}

inline std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A gzip-compressed file's content.
inline std::string unpacked_text(const fs::path& file) {
    return run_command_as("gzip -dc " + quoted(file), "2>/dev/null").output;
}

inline std::unique_ptr<PtyTerminal> start_launcher(const fs::path& launcher, const fs::path& cwd,
                                                   Environment env = {},
                                                   std::vector<std::string> args = {}) {
    PtyOptions options;
    options.program = launcher.string();
    options.args = std::move(args);
    options.cwd = cwd.string();
    options.env = std::move(env);
    return std::make_unique<PtyTerminal>(options);
}

// The viewer's page waiting for a command, with `first_line` as its line 1.
inline PtyTerminal::Predicate notes_page_waits(const std::string& first_line) {
    return [first_line](const PtyTerminal& t) {
        return t.text_at(2, 8, static_cast<int>(first_line.size())) == first_line &&
               notes_command_waits(t);
    };
}

inline const std::string kShippedFirstLine = "  IL B M I: CHE COS'E'";

// The menu's entry 1 from the menu: Up, then Enter.
inline void open_notes(PtyTerminal& t) {
    t.press(Key::Up);
    ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) {
        return s.text_at(13, 25, 17) == "-> NOTE SUL B M I";
    })) << t.dump();
    t.send("\r");
}

// From the viewer back to the menu, then ESC: the suite over, the user's terminal as before.
inline void leave_through_the_menu(PtyTerminal& t) {
    t.send("M\r");
    ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
    t.send("\x1b");
    EXPECT_EQ(t.wait_exit(5s), 0);
    EXPECT_TRUE(t.cooked());
    EXPECT_TRUE(t.cursor().visible);
    EXPECT_EQ(t.row_text(1, true), "") << t.dump();
}

// The whole visit the studio makes first: menu, notes, menu, end.
inline void visit_the_notes(const fs::path& launcher, const fs::path& cwd) {
    auto t = start_launcher(launcher, cwd);
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    open_notes(*t);
    ASSERT_TRUE(t->wait_until(notes_page_waits(kShippedFirstLine))) << t->dump();
    EXPECT_EQ(t->text_at(2, 71, 6), "Pag. 1");
    leave_through_the_menu(*t);
}

}  // namespace primola::e2e
