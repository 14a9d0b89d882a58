// SPDX-License-Identifier: GPL-3.0-or-later
// The installed suite as the studio gets it: the install step into a folder of the test's,
// started through its launcher bin/primola in a pseudo-terminal; the launcher's options,
// answered without one; the manual pages and the desktop entry as their own tools read them.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness/job_shell.h"
#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"
#include "harness/temp_dir.h"
#include "tests/e2e/installed_suite.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

using primola::harness::TempDir;

// A command's answer with no terminal anywhere: input from /dev/null, output and error apart.
struct Answer {
    int status;
    std::string output;
    std::string errors;
};

Answer answer_of(const std::string& command) {
    const TempDir scratch;
    const fs::path errors = scratch.path() / "errors";
    const CommandResult result = run_command_as(command, "</dev/null 2>" + quoted(errors));
    return {result.status, result.output, file_text(errors)};
}

// The columns a line of UTF-8 text takes: one for each character, not for each byte.
int columns(const std::string& line) {
    int count = 0;
    for (unsigned char byte : line)
        count += (byte & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// From the menu to the notes' print command with sheets of 66 lines, answered.
void print_the_notes(PtyTerminal& t) {
    ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
    open_notes(t);
    ASSERT_TRUE(t.wait_until(notes_page_waits(kShippedFirstLine))) << t.dump();
    t.send("S\r");
    ASSERT_TRUE(t.wait_for_text(23, "Digitare lunghezza foglio (66 o 72)")) << t.dump();
    t.send("66\r");
}

using primola::harness::TempDir;
class InstalledSuite : public ::testing::Test {
  protected:
    // One installation for the whole suite of cases, as the studio makes it.
    static void SetUpTestSuite() {
        prefix_ = std::make_unique<TempDir>();
        install_ = run_command(quoted(PRIMOLA_CMAKE) + " --install " + quoted(PRIMOLA_BUILD_DIR) +
                               " --prefix " + quoted(prefix_->path()));
    }
    static void TearDownTestSuite() { prefix_.reset(); }

    void SetUp() override { ASSERT_EQ(install_.status, 0) << install_.output; }

    static fs::path launcher() { return prefix_->path() / "bin" / "primola"; }
    static fs::path installed() { return prefix_->path() / "libexec" / "primola"; }
    static fs::path shipped_data() { return prefix_->path() / "share" / "primola"; }

    // The suite's own process, the launcher's only child.
    static pid_t suite_of(pid_t launcher_pid) {
        const std::string children = file_text("/proc/" + std::to_string(launcher_pid) + "/task/" +
                                               std::to_string(launcher_pid) + "/children");
        std::istringstream in(children);
        pid_t child = -1;
        in >> child;
        return child;
    }

    // The suite's menu running, its terminal raw and in the alternate screen.
    std::unique_ptr<PtyTerminal> start_menu() {
        auto t = start_launcher(launcher(), elsewhere.path());
        EXPECT_TRUE(t->wait_until(menu_drawn)) << t->dump();
        EXPECT_FALSE(t->cooked());
        return t;
    }

    static void expect_terminal_given_back(const PtyTerminal& t) {
        EXPECT_TRUE(t.cooked());
        EXPECT_TRUE(t.cursor().visible);
        EXPECT_EQ(t.row_text(1, true), "") << "still on the suite's screen\n" << t.dump();
        EXPECT_TRUE(t.raw_output().ends_with("\x1b[m")) << "the colours are not reset";
    }

    static inline std::unique_ptr<TempDir> prefix_;
    static inline CommandResult install_;
    // The user's folder, unrelated to the suite's.
    TempDir elsewhere;
};

TEST_F(InstalledSuite, PutsTheProgramsTheNotesTheLauncherAndTheDocumentsInPlace) {
    for (const char* program : kPrograms) {
        const fs::path file = installed() / program;
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_exec, fs::perms::none);
    }
    for (const char* file : kInstalledFiles)
        EXPECT_TRUE(fs::is_regular_file(prefix_->path() / file)) << file;
    EXPECT_EQ(unpacked_text(prefix_->path() / "share/doc/primola/README.md.gz"),
              file_text(fs::path(PRIMOLA_SOURCE_DIR) / "README.md"));
    EXPECT_EQ(unpacked_text(prefix_->path() / "share/doc/primola/guida-operatore.md.gz"),
              file_text(fs::path(PRIMOLA_SOURCE_DIR) / "docs" / "guida-operatore.md"));
}

// The notes files are data: kept under share, reached from the programs' folder by links that
// stay inside the prefix, so the folder runs as it is wherever the prefix lies.
TEST_F(InstalledSuite, KeepsTheShippedNotesFilesWithTheDataAndLinksThemBesideThePrograms) {
    for (const char* notes_file : kNotesFiles) {
        const fs::path shipped = shipped_data() / notes_file;
        EXPECT_FALSE(fs::is_symlink(shipped)) << shipped;
        EXPECT_EQ(file_text(shipped), file_text(fs::path(PRIMOLA_SUITE_DIR) / notes_file));
        const fs::path beside = installed() / notes_file;
        ASSERT_TRUE(fs::is_symlink(beside)) << beside;
        EXPECT_TRUE(fs::read_symlink(beside).is_relative()) << fs::read_symlink(beside);
        EXPECT_TRUE(fs::equivalent(beside, shipped)) << beside;
    }
}

TEST_F(InstalledSuite, StartsFromAnyFolderWithTheProgramsAndNotesAtHand) {
    visit_the_notes(launcher(), elsewhere.path());
    EXPECT_TRUE(fs::is_empty(elsewhere.path())) << "nothing is left in the user's folder";
}

// "--" ends the options, and none follows: the suite starts.
TEST_F(InstalledSuite, StartsAfterTheEndOfOptions) {
    auto t = start_launcher(launcher(), elsewhere.path(), {}, {"--"});
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);
}

TEST_F(InstalledSuite, FillsAFreshStudioFolderWithLinksAndCopies) {
    const fs::path home = elsewhere.path() / "studio" / "suite";
    auto t = start_launcher(launcher(), elsewhere.path(), {{"PRIMOLA_HOME", home.string()}});
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    open_notes(*t);
    ASSERT_TRUE(t->wait_until(notes_page_waits(kShippedFirstLine))) << t->dump();
    leave_through_the_menu(*t);

    for (const char* program : kPrograms) {
        ASSERT_TRUE(fs::is_symlink(home / program)) << program;
        EXPECT_EQ(fs::read_symlink(home / program), installed() / program);
    }
    // The copies are UTF-8 text with line feeds, as an ordinary editor keeps them.
    for (const char* notes_file : kNotesFiles) {
        EXPECT_FALSE(fs::is_symlink(home / notes_file)) << "the studio's own copy to edit";
        const std::string copy = file_text(home / notes_file);
        EXPECT_EQ(copy, file_text(fs::path(PRIMOLA_SOURCE_DIR) / "notes" / "files" / notes_file));
        EXPECT_NE(copy.find("\xC3\xA8"), std::string::npos) << notes_file << " has no è in UTF-8";
        EXPECT_EQ(copy.find('\r'), std::string::npos) << notes_file;
    }
}

// A line of the studio's copy edited in UTF-8, its accents and all, shows as it was typed.
TEST_F(InstalledSuite, TheStudiosCopyEditedInUtf8ShowsItsAccents) {
    const fs::path home = elsewhere.path() / "studio";
    {
        auto t = start_launcher(launcher(), elsewhere.path(), {{"PRIMOLA_HOME", home.string()}});
        ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
        t->send("\x1b");
        ASSERT_EQ(t->wait_exit(5s), 0);
    }
    std::string notes = file_text(home / "QUIRNO");
    const std::string shipped_heading = "IL B M I: CHE COS'E'";
    ASSERT_NE(notes.find(shipped_heading), std::string::npos);
    notes.replace(notes.find(shipped_heading), shipped_heading.size(), "IL B M I: ecco cos'è");
    write_file(home / "QUIRNO", notes);

    auto t = start_launcher(launcher(), elsewhere.path(), {{"PRIMOLA_HOME", home.string()}});
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    open_notes(*t);
    const std::string edited = "  IL B M I: ecco cos'è";
    ASSERT_TRUE(t->wait_until([&edited](const PtyTerminal& s) {
        return s.text_at(2, 8, glyph_count(edited)) == edited && notes_command_waits(s);
    })) << t->dump();
    leave_through_the_menu(*t);
}

TEST_F(InstalledSuite, KeepsTheStudiosOwnNotesAndReplacesADanglingLink) {
    const fs::path home = elsewhere.path() / "studio";
    fs::create_directory(home);
    const std::string own_notes = "\"QUADERNO DELLO STUDIO\"\r\n***\r\n";
    const std::string own_print = "Note stampate dallo studio\r\n";
    write_file(home / "QUIRNO", own_notes);
    write_file(home / "TESTO01.prg", own_print);
    fs::create_symlink(elsewhere.path() / "old-installation" / "VELT.EXE", home / "VELT.EXE");

    auto t = start_launcher(launcher(), elsewhere.path(), {{"PRIMOLA_HOME", home.string()}});
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    open_notes(*t);
    ASSERT_TRUE(t->wait_until(notes_page_waits("QUADERNO DELLO STUDIO"))) << t->dump();
    leave_through_the_menu(*t);

    EXPECT_EQ(file_text(home / "QUIRNO"), own_notes);
    EXPECT_EQ(file_text(home / "TESTO01.prg"), own_print);
    EXPECT_EQ(fs::read_symlink(home / "VELT.EXE"), installed() / "VELT.EXE");
    EXPECT_TRUE(fs::exists(home / "CALORIE.EXE"));
}

// Versions before 0.2.0 kept the programs in lib/primola, where a studio folder made then still
// points; its links go to the programs of today, whether the old folder is gone (the package
// upgraded) or still there (an installation copied over an earlier one).
TEST_F(InstalledSuite, PointsAStudioFoldersLinksFromTheEarlierPlaceAtTheProgramsOfToday) {
    const fs::path earlier = prefix_->path() / "lib" / "primola";
    for (const bool earlier_programs_left : {false, true}) {
        const TempDir user;
        const fs::path home = user.path() / "studio";
        fs::create_directory(home);
        if (earlier_programs_left) fs::create_directories(earlier);
        for (const char* program : kPrograms) {
            if (earlier_programs_left) fs::copy_file(installed() / program, earlier / program);
            fs::create_symlink(earlier / program, home / program);
        }
        fs::copy_file(shipped_data() / "QUIRNO", home / "QUIRNO");
        fs::copy_file(shipped_data() / "TESTO01.prg", home / "TESTO01.prg");

        auto t = start_launcher(launcher(), user.path(), {{"PRIMOLA_HOME", home.string()}});
        ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
        open_notes(*t);
        ASSERT_TRUE(t->wait_until(notes_page_waits(kShippedFirstLine))) << t->dump();
        leave_through_the_menu(*t);

        for (const char* program : kPrograms) {
            EXPECT_EQ(fs::read_symlink(home / program), installed() / program)
                << program << (earlier_programs_left ? ", the earlier one left" : "");
        }
        fs::remove_all(earlier);
    }
}

TEST_F(InstalledSuite, ARelativePrinterFileIsWrittenWhereTheLauncherWasStarted) {
    fs::create_directory(elsewhere.path() / "stampe");
    auto t =
        start_launcher(launcher(), elsewhere.path(), {{"PRIMOLA_PRINTER", "stampe/STAMPA.TXT"}});
    ASSERT_NO_FATAL_FAILURE(print_the_notes(*t));
    ASSERT_TRUE(t->wait_for_text(14, "HO FINITO, GRAZIE")) << t->dump();
    t->send("\r");
    ASSERT_TRUE(t->wait_for_text(23, kNotesMenuPrompt)) << t->dump();
    leave_through_the_menu(*t);

    const std::string printed = file_text(elsewhere.path() / "stampe" / "STAMPA.TXT");
    const std::string print_text = file_text(installed() / "TESTO01.prg");
    EXPECT_NE(printed.find(print_text.substr(0, print_text.find('\r'))), std::string::npos);
    EXPECT_NE(printed.find("Pag.  1\r\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(installed() / "stampe"));
}

TEST_F(InstalledSuite, APrintCommandIsHandedOnAsItIs) {
    const fs::path printed = elsewhere.path() / "dal comando.txt";
    auto t = start_launcher(launcher(), elsewhere.path(),
                            {{"PRIMOLA_PRINTER", "|cat > " + quoted(printed)}});
    ASSERT_NO_FATAL_FAILURE(print_the_notes(*t));
    ASSERT_TRUE(t->wait_for_text(14, "HO FINITO, GRAZIE")) << t->dump();
    t->send("\r");
    ASSERT_TRUE(t->wait_for_text(23, kNotesMenuPrompt)) << t->dump();
    leave_through_the_menu(*t);

    const std::string print_text = file_text(installed() / "TESTO01.prg");
    EXPECT_NE(file_text(printed).find(print_text.substr(0, print_text.find('\r'))),
              std::string::npos);
    for (const fs::path& folder : {elsewhere.path(), installed()}) {
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(entry.path().filename().string().find('|'), std::string::npos) << entry;
    }
}

TEST_F(InstalledSuite, ASpoolerDestinationIsHandedOnAsItIs) {
    // No spooler answers there, so the named destination is unavailable rather than a file.
    auto t = start_launcher(launcher(), elsewhere.path(),
                            {{"PRIMOLA_PRINTER", "cups:NESSUNA"},
                             {"CUPS_SERVER", (elsewhere.path() / "no-spooler.sock").string()}});
    ASSERT_NO_FATAL_FAILURE(print_the_notes(*t));
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
        return s.screen_text().find("Device unavailable in module QUIRNO") != std::string::npos;
    })) << t->dump();
    EXPECT_FALSE(fs::exists(elsewhere.path() / "cups:NESSUNA"));
}

TEST_F(InstalledSuite, ASuiteKilledOutrightGetsTheTerminalBack) {
    auto t = start_menu();
    const pid_t suite = suite_of(t->pid());
    ASSERT_GT(suite, 0);
    ASSERT_EQ(::kill(suite, SIGKILL), 0);
    EXPECT_EQ(t->wait_exit(5s), 128 + SIGKILL);
    expect_terminal_given_back(*t);
}

// The suite asked an 80 x 24 window to grow; killed, it could not ask for the window's own size
// back, so the launcher does.
TEST_F(InstalledSuite, ASuiteKilledOutrightGivesTheWindowItsSizeBack) {
    PtyOptions options;
    options.program = launcher().string();
    options.cwd = elsewhere.path().string();
    options.rows = 24;
    PtyTerminal t(options);
    ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) {
        return s.raw_output().find("\x1b[8;25;80t") != std::string::npos;
    })) << t.dump();
    t.resize(25, 80);
    ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
    const std::size_t before_the_kill = t.raw_output().size();
    ASSERT_EQ(::kill(suite_of(t.pid()), SIGKILL), 0);
    EXPECT_EQ(t.wait_exit(5s), 128 + SIGKILL);
    EXPECT_NE(t.raw_output().find("\x1b[8;24;80t", before_the_kill), std::string::npos);
    expect_terminal_given_back(t);
}

// How the suite came to the page on which it is killed, from the menu's start on.
struct KilledStyleCase {
    const char* name;
    int users_style;  // as DECSCUSR sets it before the suite
    bool answers;     // whether the terminal tells the style at all
    std::optional<AnswerCut> cut;
    // Brings the suite to a page whose key shows that the terminal's answers were read.
    void (*reach)(PtyTerminal&);
    int given_back;
};

void PrintTo(const KilledStyleCase& c, std::ostream* out) {
    *out << c.name;
}

// Keys are read in order, so once the arrow is taken the terminal's answers are too.
void move_the_highlight(PtyTerminal& t) {
    ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
    t.press(Key::Down);
    ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) { return s.text_at(17, 25, 2) == "->"; }))
        << t.dump();
}

// Enter typed before the menu asked: VELT has the terminal when the answers come.
void hand_over_before_the_answers(PtyTerminal& t) {
    t.send("\r");
    ASSERT_TRUE(t.wait_until(bmi_name_field_waits)) << t.dump();
    ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) { return s.answers_delivered(); }));
    t.send("A");
    ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) { return cursor_shown_at(s, 10, 19); }))
        << t.dump();
}

void hand_over_to_velt(PtyTerminal& t) {
    move_the_highlight(t);
    t.press(Key::Up);
    ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) { return s.text_at(15, 25, 2) == "->"; }))
        << t.dump();
    t.send("\r");
    ASSERT_TRUE(t.wait_until(bmi_name_field_waits)) << t.dump();
}

constexpr int kUsersSteadyUnderline = 4;
constexpr int kUsersSteadyBar = 6;

const KilledStyleCase kKilledStyles[] = {
    {"ToldToTheMenu", kUsersSteadyUnderline, true, std::nullopt, move_the_highlight,
     kUsersSteadyUnderline},
    {"ASteadyBarAfterAHandOver", kUsersSteadyBar, true, std::nullopt, hand_over_to_velt,
     kUsersSteadyBar},
    // The menu hands its pipe on to VELT, which tells the style once it comes.
    {"ToldAfterAHandOverThatCameFirst", kUsersSteadyBar, true, AnswerCut{1, 300ms},
     hand_over_before_the_answers, kUsersSteadyBar},
    {"NeverTold", kUsersSteadyUnderline, false, std::nullopt, move_the_highlight, 0},
};

class KilledSuiteStyles : public InstalledSuite,
                          public ::testing::WithParamInterface<KilledStyleCase> {};

// The user's cursor style as the suite learnt it from the terminal, or, from a terminal that
// never told it, the terminal's own default.
TEST_P(KilledSuiteStyles, GiveTheUsersCursorStyleBack) {
    const KilledStyleCase& c = GetParam();
    PtyOptions options;
    options.program = launcher().string();
    options.cwd = elsewhere.path().string();
    options.cursor_style = c.users_style;
    options.answers_status_requests = c.answers;
    options.answer_cut = c.cut;
    PtyTerminal t(options);
    ASSERT_NO_FATAL_FAILURE(c.reach(t));
    ASSERT_EQ(::kill(suite_of(t.pid()), SIGKILL), 0);
    EXPECT_EQ(t.wait_exit(5s), 128 + SIGKILL);
    expect_terminal_given_back(t);
    ASSERT_FALSE(t.cursor_styles_sent().empty());
    EXPECT_EQ(t.cursor_styles_sent().back(), c.given_back);
    EXPECT_EQ(t.raw_output().find("\x1b[?12l"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledSuiteStyles, ::testing::ValuesIn(kKilledStyles),
                         [](const auto& named) { return std::string(named.param.name); });

TEST_F(InstalledSuite, SignalsForTheLauncherEndTheSuite) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        auto t = start_menu();
        const pid_t suite = suite_of(t->pid());
        ASSERT_EQ(::kill(t->pid(), signal_number), 0);
        EXPECT_EQ(t->wait_exit(5s), 128 + signal_number) << "signal " << signal_number;
        EXPECT_TRUE(::kill(suite, 0) != 0 && errno == ESRCH) << "signal " << signal_number;
        expect_terminal_given_back(*t);
    }
}

// The launcher as a shell's job, in its own process group in the terminal's foreground, with
// the menu drawn and waiting; the user's cursor a steady underline.
std::unique_ptr<PtyTerminal> start_launcher_job(const fs::path& launcher, const fs::path& cwd) {
    PtyOptions options;
    options.program = JOB_SHELL;
    options.args = {launcher.string()};
    options.cwd = cwd.string();
    options.cursor_style = kUsersSteadyUnderline;
    auto t = std::make_unique<PtyTerminal>(options);
    EXPECT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    return t;
}

// The highlight moved to the other entry and back, in turns: the menu takes keys.
void move_the_highlight_once_more(PtyTerminal& t, int round) {
    const bool down = round % 2 == 0;
    t.press(down ? Key::Down : Key::Up);
    const int row = down ? 17 : 15;
    ASSERT_TRUE(t.wait_until([row](const PtyTerminal& s) { return s.text_at(row, 25, 2) == "->"; }))
        << t.dump();
}

// The terminal as the user had it: settings, main screen, the cursor shown in the user's style.
void expect_users_terminal(const PtyTerminal& t) {
    const std::optional<termios> now = t.modes();
    ASSERT_TRUE(now.has_value());
    EXPECT_TRUE(same_modes(*now, t.modes_at_start())) << modes_difference(*now, t.modes_at_start());
    EXPECT_TRUE(on_the_main_screen(t));
    EXPECT_TRUE(t.cursor().visible);
    ASSERT_FALSE(t.cursor_styles_sent().empty());
    EXPECT_EQ(t.cursor_styles_sent().back(), kUsersSteadyUnderline);
}

// Who a stop from the shell goes to, and which.
struct StopCase {
    const char* name;
    bool to_the_group;
    bool to_the_launcher;  // else to the program
    int signal_number;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.name;
}

const StopCase kStops[] = {
    {"TheProcessGroup", true, false, SIGTSTP},
    {"TheLauncher", false, true, SIGTSTP},
    {"TheProgram", false, false, SIGTSTP},
    // A stop the program cannot see: the launcher gives the terminal back for it.
    {"TheProgramUncaught", false, false, SIGSTOP},
};

class StopsFromTheShell : public InstalledSuite, public ::testing::WithParamInterface<StopCase> {};

// Each stop stops the launcher and the suite once: the shell has the terminal as the user had
// it, and one fg brings the page back whole, taking keys at once, with no second stop.
TEST_P(StopsFromTheShell, StopTheSuiteOnceAndOneFgBringsThePageBack) {
    constexpr int kRounds = 20;
    const StopCase& c = GetParam();
    auto t = start_launcher_job(launcher(), elsewhere.path());
    const pid_t launcher_pid = child_of(t->pid());
    const pid_t suite = child_of(launcher_pid);
    ASSERT_GT(suite, 0);
    // Keys are read in order: once the highlight has moved, the terminal's answers are in.
    ASSERT_NO_FATAL_FAILURE(move_the_highlight_once_more(*t, 0));
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(t->settle());
        const std::string before = page_picture(*t);
        const int stops = times_shell_said(*t, "[fermo]");
        const pid_t target = c.to_the_group      ? -launcher_pid
                             : c.to_the_launcher ? launcher_pid
                                                 : suite;
        ASSERT_EQ(::kill(target, c.signal_number), 0);
        ASSERT_TRUE(t->wait_until([stops](const PtyTerminal& s) {
            return times_shell_said(s, "[fermo]") == stops + 1 && s.raw_output().ends_with("$ ");
        })) << t->dump();
        EXPECT_EQ(process_state(launcher_pid), 'T');
        EXPECT_EQ(process_state(suite), 'T');
        ASSERT_NO_FATAL_FAILURE(expect_users_terminal(*t));

        t->send("fg\r");
        ASSERT_TRUE(
            t->wait_until([&](const PtyTerminal& s) { return page_picture(s) == before; }, 10s))
            << "launcher " << process_state(launcher_pid) << ", suite " << process_state(suite)
            << "\n"
            << t->dump();
        EXPECT_FALSE(t->cooked());
        EXPECT_FALSE(on_the_main_screen(*t));
        ASSERT_NO_FATAL_FAILURE(move_the_highlight_once_more(*t, round));
        ASSERT_EQ(times_shell_said(*t, "[fermo]"), stops + 1) << "stopped again";
    }
    t->send("\x1b");
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) { return shell_says(s, "[fine 0]"); }))
        << t->dump();
    t->send("exit\r");
    EXPECT_EQ(t->wait_exit(5s), 0);
}

INSTANTIATE_TEST_SUITE_P(To, StopsFromTheShell, ::testing::ValuesIn(kStops),
                         [](const auto& named) { return std::string(named.param.name); });

// A stop to the whole group just as the menu hands over to VELT: the program that has the
// terminal takes it once, whichever it is, and one fg brings its page back. The Enter is the
// program's when it was typed before the stop; one still on its way reaches the shell, as in
// any shell, which answers the empty line, and fg brings the menu back.
TEST_F(InstalledSuite, AStopDuringAHandOverStopsTheSuiteOnce) {
    constexpr int kRounds = 20;
    auto t = start_launcher_job(launcher(), elsewhere.path());
    const pid_t launcher_pid = child_of(t->pid());
    ASSERT_NO_FATAL_FAILURE(move_the_highlight_once_more(*t, 0));
    ASSERT_NO_FATAL_FAILURE(move_the_highlight_once_more(*t, 1));
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int stops = times_shell_said(*t, "[fermo]");
        const int lines_for_the_shell = times_shell_said(*t, "[?]");
        t->send("\r");
        ASSERT_EQ(::kill(-launcher_pid, SIGTSTP), 0);
        ASSERT_TRUE(t->wait_until([stops](const PtyTerminal& s) {
            return times_shell_said(s, "[fermo]") == stops + 1 && s.raw_output().ends_with("$ ");
        })) << t->dump();
        ASSERT_NO_FATAL_FAILURE(expect_users_terminal(*t));
        t->send("fg\r");
        const auto enter_was_the_shells = [lines_for_the_shell](const PtyTerminal& s) {
            return times_shell_said(s, "[?]") > lines_for_the_shell;
        };
        ASSERT_TRUE(t->wait_until(
            [&](const PtyTerminal& s) {
                return bmi_name_field_waits(s) || (enter_was_the_shells(s) && menu_drawn(s));
            },
            10s))
            << t->dump();
        if (bmi_name_field_waits(*t)) {
            t->send("A");
            ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
                return s.text_at(10, 18, 2) == "A▬" && cursor_shown_at(s, 10, 19);
            })) << t->dump();
            t->send("\x1b");
            ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
        }
        ASSERT_NO_FATAL_FAILURE(move_the_highlight_once_more(*t, 0));
        ASSERT_NO_FATAL_FAILURE(move_the_highlight_once_more(*t, 1));
        ASSERT_EQ(times_shell_said(*t, "[fermo]"), stops + 1) << "stopped again";
    }
}

// With no shell to take the terminal, the launcher goes on at once after giving the terminal
// back for the stopped suite; the continue takes the suite's mode and screen again.
TEST_F(InstalledSuite, ASuiteStoppedAndContinuedOutrightDrawsItsPageAgain) {
    PtyOptions options;
    options.program = launcher().string();
    options.cwd = elsewhere.path().string();
    options.cursor_style = kUsersSteadyUnderline;
    PtyTerminal t(options);
    ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
    ASSERT_NO_FATAL_FAILURE(move_the_highlight_once_more(t, 0));
    ASSERT_TRUE(t.settle());
    const std::string before = page_picture(t);
    const pid_t suite = suite_of(t.pid());
    ASSERT_EQ(::kill(suite, SIGSTOP), 0);
    ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) { return on_the_main_screen(s); }))
        << t.dump();
    ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) { return s.cooked(); }));
    ASSERT_NO_FATAL_FAILURE(expect_users_terminal(t));

    ASSERT_EQ(::kill(suite, SIGCONT), 0);
    ASSERT_TRUE(t.wait_until([&](const PtyTerminal& s) { return page_picture(s) == before; }, 10s))
        << t.dump();
    EXPECT_FALSE(t.cooked());
    EXPECT_FALSE(on_the_main_screen(t));
    ASSERT_NO_FATAL_FAILURE(move_the_highlight_once_more(t, 1));
    t.send("\x1b");
    EXPECT_EQ(t.wait_exit(5s), 0);
}

// Nothing is left of the suite to share the terminal with the shell: it ends at once and leaves
// its screen; the shell puts its own settings back, as shells do after a job killed. What the
// shell wrote before the suite left its screen stays there.
TEST_F(InstalledSuite, ALauncherKilledEndsTheSuiteWithinASecond) {
    auto t = start_launcher_job(launcher(), elsewhere.path());
    const pid_t launcher_pid = child_of(t->pid());
    const pid_t suite = child_of(launcher_pid);
    ASSERT_GT(suite, 0);

    const auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(launcher_pid, SIGKILL), 0);
    while (!process_gone(suite) && std::chrono::steady_clock::now() - killed < 5s)
        t->pump(5ms);
    const auto took = std::chrono::steady_clock::now() - killed;
    EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                        << " ms";
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
        return on_the_main_screen(s) && s.cursor().visible && s.cooked();
    })) << t->dump();
}

TEST_F(InstalledSuite, AFatalReportStaysReadableWithItsStatus) {
    const fs::path home = elsewhere.path() / "studio";
    fs::create_directory(home);
    write_file(home / "QUIRNO", "");
    auto t = start_launcher(launcher(), elsewhere.path(), {{"PRIMOLA_HOME", home.string()}});
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    open_notes(*t);
    ASSERT_TRUE(t->wait_until(key_prompt_shown)) << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(5s), 255);
    EXPECT_TRUE(t->cooked());
    EXPECT_NE(t->screen_text().find("Input past end of file in module QUIRNO"), std::string::npos)
        << t->dump();
}

struct LauncherFailure {
    const char* name;
    const char* told;    // the message after "primola: "
    const char* reason;  // how the message ends, in Italian too
    // Makes the case in the user's folder; gives the launcher to start and its PRIMOLA_HOME.
    std::pair<fs::path, std::string> (*prepare)(const fs::path& user_folder,
                                                const fs::path& installed_launcher);
};

void PrintTo(const LauncherFailure& failure, std::ostream* out) {
    *out << "\"primola: " << failure.told << "\", status 1";
}

const LauncherFailure kLauncherFailures[] = {
    {"StudioFolderIsAFile", "impossibile creare la cartella", "(PRIMOLA_HOME): non è una cartella",
     [](const fs::path& user, const fs::path& launcher) {
         write_file(user / "studio", "");
         return std::pair(launcher, (user / "studio").string());
     }},
    {"StudioFolderBelowAFile", "impossibile creare la cartella",
     "(PRIMOLA_HOME): non è una cartella",
     [](const fs::path& user, const fs::path& launcher) {
         write_file(user / "studio", "");
         return std::pair(launcher, (user / "studio" / "suite").string());
     }},
    {"ProgramsFolderMissing", "cartella dei programmi non trovata", "/libexec/primola",
     [](const fs::path& user, const fs::path& launcher) {
         fs::create_directories(user / "bin");
         fs::copy_file(launcher, user / "bin" / "primola");
         return std::pair(user / "bin" / "primola", std::string());
     }},
    // The copies come from the shipped data, not from whatever lies beside the programs.
    {"ShippedNotesFileMissing", "impossibile copiare", ": file o cartella inesistente",
     [](const fs::path& user, const fs::path& launcher) {
         fs::create_directories(user / "bin");
         fs::create_directories(user / "libexec" / "primola");
         fs::create_directories(user / "share" / "primola");
         fs::copy_file(launcher, user / "bin" / "primola");
         for (const char* notes_file : kNotesFiles)
             write_file(user / "libexec" / "primola" / notes_file, "\"NOTE\"\r\n***\r\n");
         return std::pair(user / "bin" / "primola", (user / "studio").string());
     }},
    // Escape codes in the setting are shown, not acted on: no window title, no cleared screen.
    {"StudioFolderNamedWithEscapeCodes", "impossibile creare la cartella",
     "studio\\e]0;pwned\\a\\e[2J (PRIMOLA_HOME): non è una cartella",
     [](const fs::path& user, const fs::path& launcher) {
         const fs::path studio = user / "studio\x1b]0;pwned\a\x1b[2J";
         write_file(studio, "");
         return std::pair(launcher, studio.string());
     }},
    // A tilde quoted in ~/.profile reaches the launcher as it is.
    {"StudioFolderWithAQuotedTilde", "PRIMOLA_HOME comincia con '~'",
     "per esempio PRIMOLA_HOME=\"$HOME/primola\"",
     [](const fs::path&, const fs::path& launcher) {
         return std::pair(launcher, std::string("~/primola"));
     }},
    {"StudioFolderOfAnotherUsersTilde", "PRIMOLA_HOME comincia con '~'",
     "scrivere il percorso intero",
     [](const fs::path&, const fs::path& launcher) {
         return std::pair(launcher, std::string("~studio/primola"));
     }},
};

class LauncherFailures : public InstalledSuite,
                         public ::testing::WithParamInterface<LauncherFailure> {};

// The message is one line, however the terminal wraps it; no folder named "~" is made.
TEST_P(LauncherFailures, AreToldInItalianWithStatus1) {
    const auto [program, home] = GetParam().prepare(elsewhere.path(), launcher());
    auto t = start_launcher(program, elsewhere.path(), {{"PRIMOLA_HOME", home}});
    EXPECT_EQ(t->wait_exit(5s), 1);
    const std::string& output = t->raw_output();
    const std::string message = output.substr(0, output.find("\r\n"));
    EXPECT_EQ(message.find(std::string("primola: ") + GetParam().told), 0u) << t->dump();
    EXPECT_TRUE(message.ends_with(GetParam().reason)) << message;
    EXPECT_EQ(output.size(), message.size() + 2) << "more than one line: " << output;
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << "an escape code sent raw";
    EXPECT_FALSE(fs::exists(elsewhere.path() / "~"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherFailures, ::testing::ValuesIn(kLauncherFailures),
                         [](const auto& named) { return std::string(named.param.name); });

struct OptionCase {
    const char* name;
    const char* argument;
    int status;
    // The whole standard output, or its first line when it ends in "...".
    const char* output;
    const char* errors;
};

const OptionCase kOptionCases[] = {
    {"Help", "--help", 0, "Uso: primola [OPZIONE]\n...", ""},
    {"ShortHelp", "-h", 0, "Uso: primola [OPZIONE]\n...", ""},
    {"Version", "--version", 0, "primola " PRIMOLA_VERSION "\n", ""},
    {"UnknownOption", "--colori", 2, "",
     "primola: opzione non riconosciuta: '--colori'\nProvare 'primola --help' per le opzioni.\n"},
    {"UnknownShortOption", "-v", 2, "",
     "primola: opzione non riconosciuta: '-v'\nProvare 'primola --help' per le opzioni.\n"},
    {"Argument", "VELT", 2, "",
     "primola: argomento non previsto: 'VELT'\nProvare 'primola --help' per le opzioni.\n"},
    {"HelpWithMore", "--help extra", 2, "",
     "primola: argomento di troppo dopo --help: 'extra'\n"
     "Provare 'primola --help' per le opzioni.\n"},
    {"ShortHelpWithMore", "-h --version", 2, "",
     "primola: argomento di troppo dopo -h: '--version'\n"
     "Provare 'primola --help' per le opzioni.\n"},
    {"VersionWithMore", "--version --", 2, "",
     "primola: argomento di troppo dopo --version: '--'\n"
     "Provare 'primola --help' per le opzioni.\n"},
    {"DesktopWithMore", "--desktop VELT", 2, "",
     "primola: argomento di troppo dopo --desktop: 'VELT'\n"
     "Provare 'primola --help' per le opzioni.\n"},
    {"HoldWithMore", "--hold --hold", 2, "",
     "primola: argomento di troppo dopo --hold: '--hold'\n"
     "Provare 'primola --help' per le opzioni.\n"},
    {"OptionAfterTheEndOfOptions", "-- --help", 2, "",
     "primola: argomento non previsto: '--help'\nProvare 'primola --help' per le opzioni.\n"},
};

void PrintTo(const OptionCase& option, std::ostream* out) {
    *out << option.argument;
}

class LauncherOptions : public InstalledSuite, public ::testing::WithParamInterface<OptionCase> {};

// The answer comes before anything of the suite: no terminal is needed, no studio folder is
// made, no program starts.
TEST_P(LauncherOptions, AnswerWithoutATerminalOrTheMenu) {
    const OptionCase& option = GetParam();
    const fs::path home = elsewhere.path() / "studio";
    const Answer answer =
        answer_of("cd " + quoted(elsewhere.path()) + " && PRIMOLA_HOME=" + quoted(home) + " " +
                  quoted(launcher()) + " " + option.argument);
    EXPECT_EQ(answer.status, option.status);
    const std::string_view expected = option.output;
    if (expected.ends_with("...")) {
        EXPECT_TRUE(answer.output.starts_with(expected.substr(0, expected.size() - 3)))
            << answer.output;
    } else {
        EXPECT_EQ(answer.output, expected);
    }
    EXPECT_EQ(answer.errors, option.errors);
    std::istringstream lines(answer.output + answer.errors);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(columns(line), 80) << "wider than the terminal: " << line;
    EXPECT_FALSE(fs::exists(home));
}

INSTANTIATE_TEST_SUITE_P(Cases, LauncherOptions, ::testing::ValuesIn(kOptionCases),
                         [](const auto& named) { return std::string(named.param.name); });

TEST_F(InstalledSuite, AnAnswerThatCannotBeWrittenFails) {
    const Answer answer = answer_of(quoted(launcher()) + " --help >/dev/full");
    EXPECT_EQ(answer.status, 1);
    EXPECT_TRUE(answer.errors.starts_with("primola: errore di scrittura: ")) << answer.errors;
}

// The settings the suite reads from the environment, which the help and the manual name.
const char* const kSettings[] = {"PRIMOLA_HOME", "PRIMOLA_PRINTER", "PRIMOLA_COLORS", "CUPS_SERVER",
                                 "LPDEST"};

struct ManualPage {
    const char* name;
    const char* file;  // below the prefix
    const char* name_heading;
};

const ManualPage kManualPages[] = {
    {"English", "share/man/man1/primola.1.gz", "NAME"},
    {"Italian", "share/man/it/man1/primola.1.gz", "NOME"},
};

void PrintTo(const ManualPage& page, std::ostream* out) {
    *out << page.file;
}

class InstalledManualPages : public InstalledSuite,
                             public ::testing::WithParamInterface<ManualPage> {};

// man formats the page without a complaint, with this build's version in its footer.
TEST_P(InstalledManualPages, ReadCleanlyWithTheVersion) {
    const fs::path page = prefix_->path() / GetParam().file;
    const Answer answer =
        answer_of("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " + quoted(page));
    EXPECT_EQ(answer.status, 0) << answer.errors;
    EXPECT_EQ(answer.errors, "");
    EXPECT_NE(answer.output.find(std::string("\n") + GetParam().name_heading + "\n"),
              std::string::npos)
        << answer.output;
    EXPECT_NE(answer.output.find("PRIMOLA " PRIMOLA_VERSION), std::string::npos) << answer.output;
    for (const char* variable : kSettings)
        EXPECT_NE(answer.output.find(variable), std::string::npos) << variable;
    EXPECT_NE(answer.output.find("primola-spool"), std::string::npos);
    // The guide's page is named where the reader looks for more.
    EXPECT_NE(answer.output.find(PRIMOLA_INSTALL_PREFIX "/share/doc/primola/guida-operatore.html"),
              std::string::npos)
        << answer.output;
}

TEST_F(InstalledSuite, TheHelpNamesEverySetting) {
    const Answer answer = answer_of(quoted(launcher()) + " --help");
    for (const char* variable : kSettings)
        EXPECT_NE(answer.output.find(std::string("  ") + variable + " "), std::string::npos)
            << variable;
}

INSTANTIATE_TEST_SUITE_P(Languages, InstalledManualPages, ::testing::ValuesIn(kManualPages),
                         [](const auto& named) { return std::string(named.param.name); });

// The studio's desktop finds the suite in its menu and opens it in a terminal.
TEST_F(InstalledSuite, TheDesktopEntryIsValidAndOpensTheLauncherInATerminal) {
    const fs::path entry = prefix_->path() / "share/applications/primola.desktop";
    const CommandResult validated = run_command("desktop-file-validate " + quoted(entry));
    EXPECT_EQ(validated.status, 0) << validated.output;
    EXPECT_EQ(validated.output.find("error:"), std::string::npos) << validated.output;
    EXPECT_EQ(validated.output.find("warning:"), std::string::npos) << validated.output;
    EXPECT_EQ(validated.output.find("hint:"), std::string::npos) << validated.output;

    const std::string text = file_text(entry);
    // The launcher opens the terminal window itself, at the screen's size.
    EXPECT_NE(text.find("\nExec=" + launcher().filename().string() + " --desktop\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nTerminal=false\n"), std::string::npos);
    const std::size_t icon = text.find("\nIcon=");
    ASSERT_NE(icon, std::string::npos);
    const std::string icon_name = text.substr(icon + 6, text.find('\n', icon + 1) - icon - 6);
    EXPECT_TRUE(fs::is_regular_file(prefix_->path() / "share/icons/hicolor/scalable/apps" /
                                    (icon_name + ".svg")))
        << icon_name;
}

// A terminal emulator standing in for one of those Debian installs, linked as x-terminal-emulator
// through the alternatives' folder (or pointed at a wrapper beside it): it writes down how it was
// started and runs its command in the test's terminal. The search path that finds it.
std::string stand_in_emulator(const fs::path& folder, const std::string& name, const char* wrapper,
                              const std::string& command_option, const fs::path& told) {
    const fs::path bin = folder / "bin";
    const fs::path alternatives = folder / "alternatives";
    fs::create_directories(bin);
    fs::create_directories(alternatives);
    const fs::path emulator = bin / name;
    write_file(emulator, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + quoted(told) +
                             "\nwhile [ \"$#\" -gt 0 ] && [ \"$1\" != '" + command_option +
                             "' ]; do shift; done\nshift\nexec \"$@\"\n");
    fs::permissions(emulator, fs::perms::owner_all);
    fs::path target = emulator;
    if (wrapper != nullptr) {
        target = bin / wrapper;
        write_file(target, "#!/bin/sh\nexit 99\n");
        fs::permissions(target, fs::perms::owner_all);
    }
    fs::create_symlink(target, alternatives / "x-terminal-emulator");
    fs::create_symlink(alternatives / "x-terminal-emulator", bin / "x-terminal-emulator");
    return bin.string() + ":/usr/bin:/bin";
}

// How a run in the desktop's window ends, from the menu's start on.
struct WindowEnd {
    const char* name;
    Environment env;
    void (*end)(PtyTerminal&, pid_t launcher);
    int status;
    const char* shown;  // what stays readable in the window; empty where nothing is held
};

void PrintTo(const WindowEnd& end, std::ostream* out) {
    *out << end.name;
}

const std::string kHoldPrompt = "Premere Invio per chiudere la finestra.";

bool hold_prompt_shown(const PtyTerminal& t) {
    return t.screen_text().find(kHoldPrompt) != std::string::npos;
}

// Answers "Press any key to return to system" until the window's own prompt shows.
void answer_until_held(PtyTerminal& t) {
    ASSERT_TRUE(t.wait_until(key_prompt_shown)) << t.dump();
    for (int tries = 0; tries < 20 && !t.wait_until(hold_prompt_shown, 300ms); ++tries)
        t.send("x");
}

const WindowEnd kWindowEnds[] = {
    {"EscOnTheMenu",
     {},
     [](PtyTerminal& t, pid_t) {
         ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
         t.send("\x1b");
     },
     0,
     ""},
    {"AFailingPrinter",
     {{"PRIMOLA_PRINTER", "|echo 'la stampante non risponde' >&2; exit 1"}},
     [](PtyTerminal& t, pid_t) {
         ASSERT_NO_FATAL_FAILURE(print_the_notes(t));
         ASSERT_NO_FATAL_FAILURE(answer_until_held(t));
     },
     255,
     "la stampante non risponde"},
    {"TheBreak",
     {},
     [](PtyTerminal& t, pid_t) {
         ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
         t.send("\r");
         ASSERT_TRUE(t.wait_until(bmi_name_field_waits)) << t.dump();
         t.send("\x03");
         ASSERT_NO_FATAL_FAILURE(answer_until_held(t));
     },
     0,
     "*Break*"},
    {"ALauncherError",
     {{"PRIMOLA_HOME", "~/primola"}},
     [](PtyTerminal&, pid_t) {},
     1,
     "PRIMOLA_HOME comincia con '~'"},
    {"ASuiteKilled",
     {},
     [](PtyTerminal& t, pid_t launcher) {
         ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
         ASSERT_EQ(::kill(child_of(launcher), SIGKILL), 0);
     },
     128 + SIGKILL,
     ""},
};

class DesktopWindow : public InstalledSuite, public ::testing::WithParamInterface<WindowEnd> {};

// The desktop entry's command, in an xterm that is the test's terminal: after any end but ESC on
// the menu the window stays open with what was written last, keys typed before its prompt and
// after it keep it, and Enter closes it with the suite's status.
TEST_P(DesktopWindow, StaysOpenUntilInvioAfterAnyEndButEscOnTheMenu) {
    const WindowEnd& end = GetParam();
    Environment env = end.env;
    env.emplace_back("PATH", stand_in_emulator(elsewhere.path(), "xterm", nullptr, "-e",
                                               elsewhere.path() / "started-with"));
    auto t = start_launcher(launcher(), elsewhere.path(), env, {"--desktop"});
    ASSERT_NO_FATAL_FAILURE(end.end(*t, t->pid()));
    if (end.status == 0 && std::string_view(end.shown).empty()) {
        EXPECT_EQ(t->wait_exit(5s), 0);
        EXPECT_EQ(t->raw_output().find(kHoldPrompt), std::string::npos);
        return;
    }
    ASSERT_TRUE(t->wait_until(hold_prompt_shown)) << t->dump();
    EXPECT_NE(t->screen_text().find(end.shown), std::string::npos) << t->dump();
    EXPECT_TRUE(t->cooked());
    EXPECT_TRUE(on_the_main_screen(*t) || t->raw_output().find("\x1b[?1049h") == std::string::npos);
    t->send("x");
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
        return s.screen_text().find(kHoldPrompt + "x") != std::string::npos;
    })) << t->dump();
    EXPECT_FALSE(t->wait_exit(0ms).has_value()) << "the window closed before Invio";
    t->send("\r");
    EXPECT_EQ(t->wait_exit(5s), end.status);
}

INSTANTIATE_TEST_SUITE_P(Ends, DesktopWindow, ::testing::ValuesIn(kWindowEnds),
                         [](const auto& named) { return std::string(named.param.name); });

// A terminal emulator as x-terminal-emulator names it, standing in for one of those Debian
// installs: it writes down how it was started and runs its command in the test's terminal.
struct EmulatorCase {
    const char* name;
    const char* emulator;              // the program's own name
    const char* wrapper;               // what x-terminal-emulator points to instead, if anything
    const char* command_option;        // what precedes the command to run
    std::vector<std::string> options;  // expected before the command option
};

void PrintTo(const EmulatorCase& c, std::ostream* out) {
    *out << c.name;
}

const EmulatorCase kEmulators[] = {
    {"Xterm", "xterm", nullptr, "-e", {"-geometry", "80x25"}},
    {"Uxterm", "uxterm", nullptr, "-e", {"-geometry", "80x25"}},
    {"RxvtUnicode", "urxvt", nullptr, "-e", {"-geometry", "80x25"}},
    {"GnomeTerminalBehindItsWrapper",
     "gnome-terminal",
     "gnome-terminal.wrapper",
     "--",
     {"--geometry=80x25"}},
    {"XfceTerminalBehindItsWrapper",
     "xfce4-terminal",
     "xfce4-terminal.wrapper",
     "-x",
     {"--geometry=80x25"}},
    {"Konsole", "konsole", nullptr, "-e", {"-p", "TerminalColumns=80", "-p", "TerminalRows=25"}},
    // Any other gets the command as Debian's policy has it and the suite's request for the size.
    {"AnotherEmulator", "qualcheterm", nullptr, "-e", {}},
};

class DesktopEntryStart : public InstalledSuite,
                          public ::testing::WithParamInterface<EmulatorCase> {};

TEST_P(DesktopEntryStart, OpensTheEmulatorAtTheScreensSizeRunningTheHeldSuite) {
    const EmulatorCase& c = GetParam();
    const fs::path told = elsewhere.path() / "started-with";
    const std::string path =
        stand_in_emulator(elsewhere.path(), c.emulator, c.wrapper, c.command_option, told);
    auto t = start_launcher(launcher(), elsewhere.path(), {{"PATH", path}}, {"--desktop"});
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);

    std::string expected;
    for (const std::string& option : c.options)
        expected += option + "\n";
    expected += std::string(c.command_option) + "\n" + launcher().string() + "\n--hold\n";
    EXPECT_EQ(file_text(told), expected);
}

INSTANTIATE_TEST_SUITE_P(Emulators, DesktopEntryStart, ::testing::ValuesIn(kEmulators),
                         [](const auto& named) { return std::string(named.param.name); });

// Without any terminal emulator the desktop entry's start says so, for the session's log.
TEST_F(InstalledSuite, TheDesktopEntryWithoutAnEmulatorSaysSo) {
    const Answer answer =
        answer_of("PATH=" + quoted(elsewhere.path()) + " " + quoted(launcher()) + " --desktop");
    EXPECT_EQ(answer.status, 1);
    EXPECT_TRUE(answer.errors.starts_with("primola: nessun emulatore di terminale"))
        << answer.errors;
}

// A heading's Markdown as HTML: its code spans marked as code.
std::string heading_html(const std::string& heading) {
    std::string html;
    bool code = false;
    for (const char ch : heading) {
        if (ch == '`') {
            html += code ? "</code>" : "<code>";
            code = !code;
        } else {
            html += ch;
        }
    }
    return html;
}

// The guide is a web page of its own: Italian, UTF-8, every heading and the tables of the
// Markdown it is made from, as a browser shows it.
TEST_F(InstalledSuite, TheGuideIsAWebPageWithEveryHeadingAndTable) {
    const std::string page = file_text(prefix_->path() / "share/doc/primola/guida-operatore.html");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"it\">")) << page.substr(0, 200);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<title>PRIMOLA: guida dell'operatore</title>"), std::string::npos);
    const std::string guide =
        file_text(fs::path(PRIMOLA_SOURCE_DIR) / "docs" / "guida-operatore.md");
    std::istringstream lines(guide);
    int tables = 0;
    bool in_table = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("## ")) {
            EXPECT_NE(page.find("<h2>" + heading_html(line.substr(3)) + "</h2>"), std::string::npos)
                << line;
        }
        if (line.starts_with("### ")) {
            EXPECT_NE(page.find("<h3>" + heading_html(line.substr(4)) + "</h3>"), std::string::npos)
                << line;
        }
        if (line.starts_with("|") && !in_table) ++tables;
        in_table = line.starts_with("|");
    }
    std::size_t shown = 0;
    for (std::size_t at = page.find("<table>"); at != std::string::npos;
         at = page.find("<table>", at + 1))
        ++shown;
    EXPECT_EQ(shown, static_cast<std::size_t>(tables));
    EXPECT_EQ(page.find("<p>|"), std::string::npos) << "a table shown as text";
}

// The desktop's second entry opens the guide's page with the desktop's own browser.
TEST_F(InstalledSuite, TheGuideEntryIsValidAndOpensTheInstalledPage) {
    const fs::path entry = prefix_->path() / "share/applications/primola-guida.desktop";
    const CommandResult validated = run_command("desktop-file-validate " + quoted(entry));
    EXPECT_EQ(validated.status, 0) << validated.output;
    EXPECT_EQ(validated.output, "");
    const std::string text = file_text(entry);
    EXPECT_NE(text.find("\nName=Guida di PRIMOLA\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nExec=xdg-open " PRIMOLA_INSTALL_PREFIX
                        "/share/doc/primola/guida-operatore.html\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nTerminal=false\n"), std::string::npos) << text;
}

TEST_F(InstalledSuite, WithoutATerminalTheMenuSaysSo) {
    const CommandResult result =
        run_command("cd " + quoted(elsewhere.path()) + " && " + quoted(launcher()) + " </dev/null");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.output, "PRIMOLA: serve un terminale (ingresso e uscita standard)\n");
}

}  // namespace
}  // namespace primola::e2e
