// SPDX-License-Identifier: GPL-3.0-or-later
// The menu in a real xterm on a virtual X display: the screenshot's pixels show the PC palette's
// nearest 256 colours, the frame's blue and yellow and the blue of the page behind; a window
// opened a row short grows to the screen's 25 rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness/suite_folder.h"
#include "harness/temp_dir.h"
#include "harness/xwd_image.h"

extern char** environ;

namespace primola::e2e {

using namespace primola::harness;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr const char* kTitle = "primola-xterm";
// PC blue and yellow as a 256-colour xterm draws their nearest, and black.
constexpr int kPaletteBlue = 0x0000AF;
constexpr int kPaletteYellow = 0xFFFF5F;
constexpr int kPaletteBlack = 0x000000;

std::optional<fs::path> on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    for (std::size_t from = 0; from <= folders.size();) {
        const std::size_t colon = folders.find(':', from);
        const std::size_t end = colon == std::string::npos ? folders.size() : colon;
        const fs::path candidate = fs::path(folders.substr(from, end - from)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        from = end + 1;
    }
    return std::nullopt;
}

// The caller's environment with some variables set and some left out.
std::vector<std::string> environment(const std::map<std::string, std::string>& set,
                                     const std::set<std::string>& left_out) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        if (!set.contains(name) && !left_out.contains(name)) result.push_back(text);
    }
    for (const auto& [name, value] : set)
        result.push_back(name + "=" + value);
    return result;
}

// A program the test starts and ends itself: SIGTERM, then SIGKILL, and it is reaped.
class Child {
  public:
    // `quiet`: its error messages are expected and go nowhere.
    Child(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
          const fs::path& cwd = {}, bool quiet = false) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& variable : env)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        if (quiet)
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }

    // The exit status once it has ended by itself within `timeout`.
    std::optional<int> wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        if (!wait(2s) && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
};

// An X server of its own, on a display number that no other test's server tries at the same time:
// each number is taken under a lock file of its own, because servers that look for a free number
// side by side can leave one of them unreachable under the number it told. The server tells its
// number once it takes connections; a number some other server already has is left for the next
// one.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const fs::path& xvfb) {
        for (int number = kFirstDisplay; number < kFirstDisplay + kDisplays && name_.empty();
             ++number) {
            const std::string lock = "/tmp/primola-tests-display-" + std::to_string(number);
            const int held = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (held < 0) continue;
            if (::flock(held, LOCK_EX | LOCK_NB) != 0) {
                ::close(held);
                continue;
            }
            if (start(xvfb, number)) {
                lock_ = held;
            } else {
                server_.reset();
                ::close(held);
            }
        }
    }
    ~VirtualDisplay() {
        server_.reset();
        if (lock_ >= 0) ::close(lock_);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty when no server came up.
    const std::string& name() const { return name_; }

  private:
    static constexpr int kFirstDisplay = 140;
    static constexpr int kDisplays = 100;

    // True once the server on `number` takes connections.
    bool start(const fs::path& xvfb, int number) {
        int told[2];
        if (::pipe(told) != 0) return false;
        ::fcntl(told[0], F_SETFD, FD_CLOEXEC);
        server_.emplace(std::vector<std::string>{xvfb.string(), ":" + std::to_string(number),
                                                 "-displayfd", std::to_string(told[1]), "-screen",
                                                 "0", "1024x768x24", "-nolisten", "tcp"},
                        environment({}, {}), fs::path{}, true);
        ::close(told[1]);
        std::string said;
        pollfd readable{told[0], POLLIN, 0};
        char byte = 0;
        while (::poll(&readable, 1, 10'000) > 0 && ::read(told[0], &byte, 1) == 1 && byte != '\n')
            said += byte;
        ::close(told[0]);
        if (said != std::to_string(number)) return false;
        name_ = ":" + said;
        return true;
    }

    std::optional<Child> server_;
    int lock_ = -1;
    std::string name_;
};

class MenuInXterm : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "xterm", "xwd"}) {
            const std::optional<fs::path> found = on_path(program);
            if (!found)
                GTEST_SKIP() << program << " is not installed (Debian: xvfb, xterm, x11-apps)";
            programs[program] = *found;
        }
    }

    // The xterm window as xwd dumps it; nullopt while the window is not there.
    std::optional<XwdImage> screenshot(const std::string& display,
                                       const std::string& title = kTitle) {
        const fs::path file = shots.path() / "xterm.xwd";
        Child xwd({programs["xwd"].string(), "-name", title, "-silent", "-out", file.string()},
                  environment({{"DISPLAY", display}}, {}), {}, true);
        if (xwd.wait(10s) != 0) return std::nullopt;
        std::string error;
        return XwdImage::read(file.string(), error);
    }

    std::optional<XwdImage> menu_shown(const std::string& display,
                                       const std::string& title = kTitle);

    std::map<std::string, fs::path> programs;
    harness::TempDir shots;
    SuiteFolder folder{PRIMOLA_SUITE_DIR, {"PRIMOLA.EXE", "VELT.EXE"}};
};

// The colours of one character cell's pixels.
std::set<int> colors_of_cell(const XwdImage& image, int row, int col) {
    const int width = image.width() / kColumns;
    const int height = image.height() / kRows;
    std::set<int> colors;
    for (int y = (row - 1) * height; y < row * height; ++y) {
        for (int x = (col - 1) * width; x < col * width; ++x)
            colors.insert(image.pixel(x, y));
    }
    return colors;
}

// The menu in an xterm of `rows` rows, started with `resources` besides the test's own.
std::unique_ptr<Child> start_menu_in_xterm(const std::map<std::string, fs::path>& programs,
                                           const std::string& display, const SuiteFolder& folder,
                                           int rows, const std::vector<std::string>& resources) {
    // No border, so that the window is the 80 x 25 cells and nothing else.
    std::vector<std::string> arguments{
        programs.at("xterm").string(),
        "-tn",
        "xterm-256color",
        "-geometry",
        std::to_string(kColumns) + "x" + std::to_string(rows) + "+0+0",
        "-b",
        "0",
        "-bw",
        "0",
        "+sb",
        "-T",
        kTitle,
        "-fa",
        "DejaVu Sans Mono:antialias=false",
        "-fs",
        "10"};
    for (const std::string& resource : resources) {
        arguments.push_back("-xrm");
        arguments.push_back(resource);
    }
    arguments.push_back("-e");
    arguments.push_back((folder.path() / "PRIMOLA.EXE").string());
    return std::make_unique<Child>(
        arguments,
        environment({{"DISPLAY", display},
                     {"LANG", "C.UTF-8"},
                     {"LC_ALL", "C.UTF-8"},
                     {"PRIMOLA_PRINTER", (folder.path() / "STAMPA.TXT").string()}},
                    {"COLORTERM", "PRIMOLA_COLORS", "LINES", "COLUMNS"}),
        folder.path());
}

// The page is there once the frame's corner and the blue behind the letterhead are, in a
// window of whole 80 x 25 cells.
std::optional<XwdImage> MenuInXterm::menu_shown(const std::string& display,
                                                const std::string& title) {
    std::optional<XwdImage> shot;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        shot = screenshot(display, title);
        if (shot && shot->width() % kColumns == 0 && shot->height() % kRows == 0 &&
            colors_of_cell(*shot, 2, 5) == std::set<int>{kPaletteBlue} &&
            colors_of_cell(*shot, 1, 2).contains(kPaletteYellow)) {
            return shot;
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

TEST_F(MenuInXterm, ShowsTheFrameAndThePageInThePaletteOf256Colours) {
    const VirtualDisplay display(programs["Xvfb"]);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not come up";
    const auto xterm = start_menu_in_xterm(programs, display.name(), folder, kRows, {});
    ASSERT_TRUE(xterm->started());

    const std::optional<XwdImage> shot = menu_shown(display.name());
    ASSERT_TRUE(shot.has_value()) << "no screenshot of the menu in the xterm window";
    EXPECT_EQ(colors_of_cell(*shot, 1, 2), (std::set<int>{kPaletteYellow, kPaletteBlue}))
        << "the frame";
    EXPECT_EQ(colors_of_cell(*shot, 24, 40), (std::set<int>{kPaletteYellow, kPaletteBlue}))
        << "the frame";
    for (const auto& [row, col] : {std::pair{2, 5}, std::pair{12, 40}, std::pair{20, 70}})
        EXPECT_EQ(colors_of_cell(*shot, row, col), std::set<int>{kPaletteBlue})
            << row << "," << col;
    EXPECT_EQ(colors_of_cell(*shot, 15, 25), (std::set<int>{kPaletteYellow, kPaletteBlack}))
        << "the highlight";
    xterm->end();
}

// An xterm opened at 80 x 24, as every common terminal opens, grows to 80 x 25 when the menu
// asks, where window operations are allowed; the menu then shows, its frame down to row 24.
TEST_F(MenuInXterm, OpenedAt80By24GrowsAndShowsTheMenu) {
    const VirtualDisplay display(programs["Xvfb"]);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not come up";
    const auto xterm = start_menu_in_xterm(programs, display.name(), folder, kRows - 1,
                                           {"XTerm*allowWindowOps: true"});
    ASSERT_TRUE(xterm->started());

    const std::optional<XwdImage> shot = menu_shown(display.name());
    ASSERT_TRUE(shot.has_value()) << "the window did not grow to show the menu";
    EXPECT_EQ(colors_of_cell(*shot, 24, 2), (std::set<int>{kPaletteYellow, kPaletteBlue}))
        << "the frame";
    EXPECT_EQ(colors_of_cell(*shot, 15, 25), (std::set<int>{kPaletteYellow, kPaletteBlack}))
        << "the highlight";
    xterm->end();
}

// The desktop entry's command, primola --desktop, with xterm as x-terminal-emulator names it and
// the user's resources as xterm has them, window operations not allowed: the window opens at
// 80 x 25 at once and shows the menu.
TEST_F(MenuInXterm, TheDesktopEntryOpensAnXtermAt80By25) {
    const VirtualDisplay display(programs["Xvfb"]);
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not come up";
    // The installation's layout: the launcher in bin/, the programs in libexec/primola.
    const fs::path prefix = shots.path() / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "libexec");
    fs::copy_file(PRIMOLA_LAUNCHER, prefix / "bin" / "primola");
    fs::create_directory_symlink(folder.path(), prefix / "libexec" / "primola");
    const fs::path path = shots.path() / "path";
    fs::create_directories(path);
    fs::create_symlink(programs["xterm"], path / "x-terminal-emulator");
    const fs::path resources = shots.path() / "resources";
    {
        std::ofstream out(resources);
        out << "*faceName: DejaVu Sans Mono:antialias=false\n*faceSize: 10\n"
               "*internalBorder: 0\n*borderWidth: 0\n*scrollBar: false\n"
               "*termName: xterm-256color\n";
    }
    Child desktop({(prefix / "bin" / "primola").string(), "--desktop"},
                  environment({{"DISPLAY", display.name()},
                               {"PATH", path.string() + ":/usr/bin:/bin"},
                               {"XENVIRONMENT", resources.string()},
                               {"LANG", "C.UTF-8"},
                               {"LC_ALL", "C.UTF-8"},
                               {"PRIMOLA_PRINTER", (folder.path() / "STAMPA.TXT").string()}},
                              {"COLORTERM", "PRIMOLA_COLORS", "LINES", "COLUMNS"}),
                  shots.path());
    ASSERT_TRUE(desktop.started());

    // The window as soon as it is there, and once the menu shows.
    std::optional<XwdImage> first;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!first && std::chrono::steady_clock::now() < deadline) {
        first = screenshot(display.name(), "primola");
        if (!first) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(first.has_value()) << "no xterm window";
    const std::optional<XwdImage> shot = menu_shown(display.name(), "primola");
    ASSERT_TRUE(shot.has_value()) << "the menu never showed in the window";
    EXPECT_EQ(first->width(), shot->width()) << "the window changed its size";
    EXPECT_EQ(first->height(), shot->height()) << "the window changed its size";
    EXPECT_EQ(colors_of_cell(*shot, 24, 2), (std::set<int>{kPaletteYellow, kPaletteBlue}))
        << "the frame";
    EXPECT_EQ(colors_of_cell(*shot, 15, 25), (std::set<int>{kPaletteYellow, kPaletteBlack}))
        << "the highlight";
}

}  // namespace
}  // namespace primola::e2e
