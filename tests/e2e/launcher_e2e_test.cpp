// The installed suite as the studio gets it: the install step into a folder of the test's, and
// the Debian package unpacked, each started through its launcher bin/primola in a
// pseudo-terminal; the launcher's options, answered without one; the manual pages and the
// desktop entry as their own tools read them.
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

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"
#include "harness/temp_dir.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;
using primola::harness::TempDir;
using Environment = std::vector<std::pair<std::string, std::string>>;

const char* const kPrograms[] = {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE"};
const char* const kNotesFiles[] = {"QUIRNO", "TESTO01.prg"};

struct CommandResult {
    int status;
    std::string output;
};

// A shell command's exit status, with what it wrote where `redirection` sends it.
CommandResult run_command_as(const std::string& command, const std::string& redirection) {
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
CommandResult run_command(const std::string& command) {
    return run_command_as(command, "2>&1");
}

std::string quoted(const fs::path& path) {
    std::string text = "'";
    for (char ch : path.string())
        text += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return text + "'";
}

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

// A gzip-compressed file's content.
std::string unpacked_text(const fs::path& file) {
    return run_command_as("gzip -dc " + quoted(file), "2>/dev/null").output;
}

void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::unique_ptr<PtyTerminal> start_launcher(const fs::path& launcher, const fs::path& cwd,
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
PtyTerminal::Predicate notes_page_waits(const std::string& first_line) {
    return [first_line](const PtyTerminal& t) {
        return t.text_at(2, 8, static_cast<int>(first_line.size())) == first_line &&
               notes_command_waits(t);
    };
}

const std::string kShippedFirstLine = "  IL B M I: CHE COS'E'";

// The menu's entry 1 from the menu: Up, then Enter.
void open_notes(PtyTerminal& t) {
    t.press(Key::Up);
    ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) {
        return s.text_at(13, 25, 17) == "-> NOTE SUL B M I";
    })) << t.dump();
    t.send("\r");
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

// From the viewer back to the menu, then ESC: the suite over, the user's terminal as before.
void leave_through_the_menu(PtyTerminal& t) {
    t.send("M\r");
    ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
    t.send("\x1b");
    EXPECT_EQ(t.wait_exit(5s), 0);
    EXPECT_TRUE(t.cooked());
    EXPECT_TRUE(t.cursor().visible);
    EXPECT_EQ(t.row_text(1, true), "") << t.dump();
}

// The whole visit the studio makes first: menu, notes, menu, end.
void visit_the_notes(const fs::path& launcher, const fs::path& cwd) {
    auto t = start_launcher(launcher, cwd);
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    open_notes(*t);
    ASSERT_TRUE(t->wait_until(notes_page_waits(kShippedFirstLine))) << t->dump();
    EXPECT_EQ(t->text_at(2, 71, 6), "Pag. 1");
    leave_through_the_menu(*t);
}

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
    static fs::path installed() { return prefix_->path() / "lib" / "primola"; }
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

// Every file the installation holds besides the programs and the notes files, below the prefix.
const char* const kInstalledFiles[] = {
    "bin/primola",
    "share/doc/primola/README.md.gz",
    "share/doc/primola/changelog.gz",
    "share/doc/primola/copyright",
    "share/doc/primola/docs/pictures/primola.svg",
    "share/man/man1/primola.1.gz",
    "share/man/it/man1/primola.1.gz",
    "share/applications/primola.desktop",
    "share/icons/hicolor/scalable/apps/primola.svg",
    "share/primola/utf-8/QUIRNO",
    "share/primola/utf-8/TESTO01.prg",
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

// The user's cursor style as the suite learnt it from the terminal, or, from a terminal that
// never told it, the terminal's own default.
TEST_F(InstalledSuite, ASuiteKilledOutrightGivesTheUsersCursorStyleBack) {
    constexpr int kUsersSteadyUnderline = 4;
    for (const bool answers : {true, false}) {
        PtyOptions options;
        options.program = launcher().string();
        options.cwd = elsewhere.path().string();
        options.cursor_style = kUsersSteadyUnderline;
        options.answers_status_requests = answers;
        PtyTerminal t(options);
        ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
        // Keys are read in order, so once the arrow is taken the terminal's answers are too.
        t.press(Key::Down);
        ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) { return s.text_at(17, 25, 2) == "->"; }))
            << t.dump();
        ASSERT_EQ(::kill(suite_of(t.pid()), SIGKILL), 0);
        EXPECT_EQ(t.wait_exit(5s), 128 + SIGKILL);
        expect_terminal_given_back(t);
        ASSERT_FALSE(t.cursor_styles_sent().empty());
        EXPECT_EQ(t.cursor_styles_sent().back(), answers ? kUsersSteadyUnderline : 0)
            << (answers ? "the style told" : "no style told");
        EXPECT_EQ(t.raw_output().find("\x1b[?12l"), std::string::npos);
    }
}

TEST_F(InstalledSuite, SignalsForTheLauncherEndTheSuite) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
        auto t = start_menu();
        const pid_t suite = suite_of(t->pid());
        ASSERT_EQ(::kill(t->pid(), signal_number), 0);
        EXPECT_EQ(t->wait_exit(5s), 128 + signal_number) << "signal " << signal_number;
        EXPECT_TRUE(::kill(suite, 0) != 0 && errno == ESRCH) << "signal " << signal_number;
        expect_terminal_given_back(*t);
    }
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
    {"ProgramsFolderMissing", "cartella dei programmi non trovata", "/lib/primola",
     [](const fs::path& user, const fs::path& launcher) {
         fs::create_directories(user / "bin");
         fs::copy_file(launcher, user / "bin" / "primola");
         return std::pair(user / "bin" / "primola", std::string());
     }},
    // The copies come from the shipped data, not from whatever lies beside the programs.
    {"ShippedNotesFileMissing", "impossibile copiare", ": file o cartella inesistente",
     [](const fs::path& user, const fs::path& launcher) {
         fs::create_directories(user / "bin");
         fs::create_directories(user / "lib" / "primola");
         fs::create_directories(user / "share" / "primola");
         fs::copy_file(launcher, user / "bin" / "primola");
         for (const char* notes_file : kNotesFiles)
             write_file(user / "lib" / "primola" / notes_file, "\"NOTE\"\r\n***\r\n");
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

    const std::string text = file_text(entry);
    EXPECT_NE(text.find("\nExec=" + launcher().filename().string() + "\n"), std::string::npos);
    EXPECT_NE(text.find("\nTerminal=true\n"), std::string::npos);
    const std::size_t icon = text.find("\nIcon=");
    ASSERT_NE(icon, std::string::npos);
    const std::string icon_name = text.substr(icon + 6, text.find('\n', icon + 1) - icon - 6);
    EXPECT_TRUE(fs::is_regular_file(prefix_->path() / "share/icons/hicolor/scalable/apps" /
                                    (icon_name + ".svg")))
        << icon_name;
}

TEST_F(InstalledSuite, WithoutATerminalTheMenuSaysSo) {
    const CommandResult result =
        run_command("cd " + quoted(elsewhere.path()) + " && " + quoted(launcher()) + " </dev/null");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.output, "PRIMOLA: serve un terminale (ingresso e uscita standard)\n");
}

// The Debian package, made by cpack from the same build and unpacked as dpkg would.
class PackagedSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        work_ = std::make_unique<TempDir>();
        const fs::path cpack = fs::path(PRIMOLA_CMAKE).parent_path() / "cpack";
        packed_ =
            run_command(quoted(cpack) + " -G DEB -B " + quoted(work_->path() / "out") +
                        " --config " + quoted(fs::path(PRIMOLA_BUILD_DIR) / "CPackConfig.cmake"));
        std::error_code no_output;
        for (const auto& entry : fs::directory_iterator(work_->path() / "out", no_output)) {
            if (entry.path().extension() == ".deb") package_ = entry.path();
        }
        if (!package_.empty()) {
            unpacked_ = run_command("dpkg-deb -x " + quoted(package_) + " " +
                                    quoted(work_->path() / "root"));
        }
    }
    static void TearDownTestSuite() { work_.reset(); }

    void SetUp() override {
        if (run_command("command -v dpkg-deb").status != 0) GTEST_SKIP() << "no dpkg-deb here";
        ASSERT_EQ(packed_.status, 0) << packed_.output;
        ASSERT_FALSE(package_.empty()) << packed_.output;
        ASSERT_EQ(unpacked_.status, 0) << unpacked_.output;
    }

    static std::string field(const char* name) {
        return run_command("dpkg-deb -f " + quoted(package_) + " " + name).output;
    }

    static fs::path root() { return work_->path() / "root"; }

    static inline std::unique_ptr<TempDir> work_;
    static inline CommandResult packed_;
    static inline fs::path package_;
    static inline CommandResult unpacked_{-1, "not unpacked"};
};

TEST_F(PackagedSuite, HoldsTheSuiteForUsrWithItsLibraries) {
    EXPECT_EQ(field("Package"), "primola\n");
    EXPECT_EQ(field("Section"), "misc\n");
    const std::string depends = field("Depends");
    for (const char* library : {"libc6", "libstdc++6", "libtinfo6", "libcups2"})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    // The reports go to the print spooler unless another printer is set.
    EXPECT_EQ(field("Recommends"), "cups\n");
    for (const char* program : kPrograms)
        EXPECT_TRUE(fs::is_regular_file(root() / "usr/lib/primola" / program)) << program;
    // The print spooler's agent beside the programs.
    EXPECT_TRUE(fs::is_regular_file(root() / "usr/lib/primola/primola-spool"));
    for (const char* notes_file : kNotesFiles) {
        EXPECT_TRUE(fs::is_regular_file(root() / "usr/share/primola" / notes_file)) << notes_file;
        EXPECT_TRUE(fs::is_symlink(root() / "usr/lib/primola" / notes_file)) << notes_file;
    }
    for (const char* file : kInstalledFiles)
        EXPECT_TRUE(fs::is_regular_file(root() / "usr" / file)) << file;
}

TEST_F(PackagedSuite, NamesTheMaintainerTheBuildWasConfiguredWith) {
    EXPECT_EQ(field("Maintainer"), PRIMOLA_PACKAGE_MAINTAINER "\n");
    EXPECT_NE(unpacked_text(root() / "usr/share/doc/primola/changelog.gz")
                  .find(" -- " PRIMOLA_PACKAGE_MAINTAINER "  "),
              std::string::npos);
}

TEST_F(PackagedSuite, RunsUnpackedFromItsOwnFolder) {
    const TempDir elsewhere;
    visit_the_notes(root() / "usr/bin/primola", elsewhere.path());
}

}  // namespace
}  // namespace primola::e2e
