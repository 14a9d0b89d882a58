// SPDX-License-Identifier: GPL-3.0-or-later
// One printer file shared by many sessions at once, as the operators of one server share it:
// the real QUIRNO.EXE in a pseudo-terminal for each, each with notes of its own, all printing
// into the same file. The file holds whole reports only, one after the other, never mixed, and
// a report taken back (a full disk, a hang-up) never cuts into a colleague's.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"
#include "harness/temp_dir.h"
#include "tests/e2e/notes_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kSheetQuestion = "Digitare lunghezza foglio (66 o 72)";

bool sheets_finished(const PtyTerminal& t) {
    return t.row_text(14).find("HO FINITO, GRAZIE") != std::string::npos;
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A notes print text of about `bytes` bytes whose every line names the session.
std::string print_text(int session, std::size_t bytes) {
    std::string text;
    char line[96];
    for (int number = 1; text.size() < bytes; ++number) {
        std::snprintf(line, sizeof line,
                      "Sessione %03d, riga %07d: note sul peso e sulla corporatura.\r\n", session,
                      number);
        text += line;
    }
    return text;
}

// One operator's session: a suite folder with its own print text, QUIRNO printing its notes
// into the shared file, and the sheets that must come out of it.
struct Session {
    Session(int number, std::size_t text_bytes, const std::filesystem::path& printer)
        : folder(PRIMOLA_SUITE_DIR, {"PRIMOLA.EXE", "QUIRNO.EXE", "QUIRNO"}) {
        const std::filesystem::path text = folder.path() / "TESTO01.prg";
        std::ofstream(text, std::ios::binary) << print_text(number, text_bytes);
        notes::TextFile file(open_notes_file(text));
        std::vector<std::string> lines;
        while (!notes::at_end_of_file(file))
            lines.push_back(notes::read_text_line(file));
        sheets = expected_sheets(lines);
        PtyOptions options;
        options.program = (folder.path() / "QUIRNO.EXE").string();
        options.cwd = folder.path().string();
        options.env = {{"PRIMOLA_PRINTER", printer.string()}};
        terminal = std::make_unique<PtyTerminal>(options);
    }

    // The notes' first page, then the print command, up to the question of the sheets.
    bool ready_to_print() {
        if (!terminal->wait_until([](const PtyTerminal& t) { return notes_command_waits(t); },
                                  20s)) {
            return false;
        }
        terminal->send("S\r");
        return terminal->wait_for_text(23, kSheetQuestion, 20s);
    }

    // Whether the sheets were confirmed printed; nullopt when the program said neither that
    // nor a failure.
    std::optional<bool> confirmed(std::chrono::milliseconds within) {
        if (!terminal->wait_until(
                [](const PtyTerminal& t) { return sheets_finished(t) || key_prompt_shown(t); },
                within)) {
            return std::nullopt;
        }
        return sheets_finished(*terminal);
    }

    SuiteFolder folder;
    std::string sheets;
    std::unique_ptr<PtyTerminal> terminal;
};

// The file read as whole reports of the sessions, one after the other: the sessions in the
// order their reports lie there, or what is wrong at the first place that is no whole report.
struct FileReading {
    std::vector<int> sessions;
    std::string fault;
};

FileReading read_reports(const std::string& file,
                         const std::vector<std::unique_ptr<Session>>& sessions) {
    FileReading reading;
    std::vector<bool> found(sessions.size(), false);
    std::size_t at = 0;
    while (at < file.size()) {
        std::optional<std::size_t> whole;
        for (std::size_t s = 0; s < sessions.size() && !whole; ++s) {
            const std::string& sheets = sessions[s]->sheets;
            if (!found[s] && file.compare(at, sheets.size(), sheets) == 0) whole = s;
        }
        if (!whole) {
            reading.fault = "no whole report at byte " + std::to_string(at) + " of " +
                            std::to_string(file.size()) + ": \"" + file.substr(at, 120) + "\"";
            return reading;
        }
        found[*whole] = true;
        reading.sessions.push_back(static_cast<int>(*whole));
        at += sessions[*whole]->sheets.size();
    }
    return reading;
}

// Every session brought to the question of the sheets, then all answered at once.
void print_all_at_once(std::vector<std::unique_ptr<Session>>& sessions) {
    for (std::size_t s = 0; s < sessions.size(); ++s)
        ASSERT_TRUE(sessions[s]->ready_to_print()) << s << "\n" << sessions[s]->terminal->dump();
    for (const auto& session : sessions)
        session->terminal->send("66\r");
}

TEST(SharedPrinterFile, ManySessionsPrintingLargeNotesAtOnceLeaveWholeReports) {
    const TempDir dir;
    const std::filesystem::path printer = dir.path() / "STAMPANTE.TXT";
    constexpr int kSessions = 20;
    std::vector<std::unique_ptr<Session>> sessions;
    for (int s = 0; s < kSessions; ++s)
        sessions.push_back(std::make_unique<Session>(s, 4 << 20, printer));
    print_all_at_once(sessions);
    for (int s = 0; s < kSessions; ++s) {
        EXPECT_EQ(sessions[s]->confirmed(90s), true) << s << "\n" << sessions[s]->terminal->dump();
    }
    const FileReading reading = read_reports(contents(printer), sessions);
    EXPECT_EQ(reading.fault, "");
    EXPECT_EQ(reading.sessions.size(), static_cast<std::size_t>(kSessions));
}

// A file system of its own, mounted for the test as root, and as small as asked.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const std::string& size) {
        const std::string options = "size=" + size + ",mode=0755";
        if (::mount("primola-test", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.c_str()) != 0) {
            why_not_ = std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    const std::filesystem::path& path() const { return dir_.path(); }

  private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_not_;
};

// The file system fills up while the sessions print: a report that does not fit is taken
// back, never cutting into a colleague's, and every report confirmed is in the file, whole.
TEST(SharedPrinterFile, ManySessionsOnAFullFileSystemLeaveNoFragmentAndLoseNothingConfirmed) {
    const SmallFileSystem small("1m");
    if (!small.mounted()) {
        GTEST_SKIP() << "a file system of 1 MB cannot be mounted here (" << small.why_not()
                     << "); the test needs root and tmpfs";
    }
    const std::filesystem::path printer = small.path() / "STAMPANTE.TXT";
    constexpr int kSessions = 200;
    std::vector<std::unique_ptr<Session>> sessions;
    for (int s = 0; s < kSessions; ++s)
        sessions.push_back(std::make_unique<Session>(s, 16 << 10, printer));
    print_all_at_once(sessions);
    std::vector<int> confirmed;
    int failed = 0;
    for (int s = 0; s < kSessions; ++s) {
        const std::optional<bool> printed = sessions[s]->confirmed(60s);
        ASSERT_TRUE(printed.has_value()) << s << "\n" << sessions[s]->terminal->dump();
        if (*printed) {
            confirmed.push_back(s);
        } else {
            ++failed;
            EXPECT_NE(sessions[s]->terminal->screen_text().find("Device I/O error"),
                      std::string::npos)
                << s << "\n"
                << sessions[s]->terminal->dump();
        }
    }
    // The file system is too small for all of them.
    EXPECT_GT(failed, 0);
    FileReading reading = read_reports(contents(printer), sessions);
    EXPECT_EQ(reading.fault, "");
    std::sort(reading.sessions.begin(), reading.sessions.end());
    EXPECT_EQ(reading.sessions, confirmed);
}

// Hung up while its notes go into the file: the report already there stays whole, and of the
// one going in there is either all or nothing.
TEST(SharedPrinterFile, AHangUpWhileTheNotesGoIntoTheFileLeavesWholeReportsOnly) {
    const TempDir dir;
    const std::filesystem::path printer = dir.path() / "STAMPANTE.TXT";
    std::vector<std::unique_ptr<Session>> sessions;
    sessions.push_back(std::make_unique<Session>(0, 64 << 10, printer));
    ASSERT_TRUE(sessions[0]->ready_to_print()) << sessions[0]->terminal->dump();
    sessions[0]->terminal->send("66\r");
    ASSERT_EQ(sessions[0]->confirmed(20s), true) << sessions[0]->terminal->dump();
    const std::string before = contents(printer);

    sessions.push_back(std::make_unique<Session>(1, 32 << 20, printer));
    Session& hung_up = *sessions[1];
    ASSERT_TRUE(hung_up.ready_to_print()) << hung_up.terminal->dump();
    // Told of the first write into the file, to hang up while the notes go in.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, printer.c_str(), IN_MODIFY), 0);
    hung_up.terminal->send("66\r");
    pollfd written{watch, POLLIN, 0};
    ASSERT_EQ(::poll(&written, 1, 60000), 1) << hung_up.terminal->dump();
    hung_up.terminal->close_master();
    ::close(watch);
    EXPECT_TRUE(hung_up.terminal->wait_exit(20s).has_value());

    const std::string after = contents(printer);
    EXPECT_TRUE(after == before || after == before + hung_up.sheets)
        << "the file has " << after.size() << " bytes, " << before.size() << " before and "
        << hung_up.sheets.size() << " in the report going in";
}

}  // namespace
}  // namespace primola::e2e
