// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include "console/echo_wait.h"
#include "core/key_codes.h"
#include "core/printer_channel.h"
#include "core/process_names.h"
#include "harness/temp_dir.h"
#include "platform/hand_over_state.h"
#include "platform/program_file.h"
#include "platform/suite_mark.h"
#include "tests/support/failure_code.h"
#include "tests/support/memory_backend.h"
#include "tests/support/readable_cases.h"
#include "tests/support/script_program.h"

namespace primola {
namespace {

using harness::TempDir;
using test_support::failure_code_of;
using test_support::MemoryBackend;
using test_support::ProgramEnded;
using test_support::ProgramReplaced;
using test_support::RecordingHost;
using test_support::ScriptExhausted;
using test_support::write_script_program;

// Tests how a program of the suite ends or gives way to the next one: the file name made from a
// program's name, the check of that file, the state passed on through an environment variable and
// an open descriptor, and the reports written at the end. The later fixtures drive a console with
// scripted keys and a recording host, so that an end or a replacement arrives as an exception,
// ProgramEnded or ProgramReplaced, instead of leaving the test process. The console's break check
// has to run once before the break, pause and echo keys act as such, which is why many tests poll
// before they type. The derived fixtures add a printer side that logs what reaches it, so that the
// order of echo, job end and close can be compared as one string.
struct NameCase {
    std::string name;
    std::string file;  // empty: 64 "Bad file name"
};

// GoogleTest finds this overload by the argument's type and uses it in failure messages, where its
// own generic form would be hard to read.
void PrintTo(const NameCase& c, std::ostream* out) {
    *out << test_support::quoted_bytes(c.name) << " -> "
         << (c.file.empty() ? "64 Bad file name" : test_support::quoted_bytes(c.file));
}

// GoogleTest wants parameter names unique and made of letters, digits and underscores, so a name
// such as "A|B" has to be spelled out before it can be used.
std::string name_case_name(const ::testing::TestParamInfo<NameCase>& info) {
    const NameCase& c = info.param;
    return test_support::spelled_name(c.name) +
           (c.file.empty() ? "_IsBadFileName" : "_Gives_" + test_support::spelled_name(c.file));
}

class ProgramFileName : public ::testing::TestWithParam<NameCase> {};

// Without a dot, characters past the eighth move into the extension: "QUIRNOXYZ" gives
// "QUIRNOXY.Z", and no ".EXE" is added. With a dot, the excess is dropped and the extension kept:
// "ABCDEFGHIJ.COM" gives "ABCDEFGH.COM".
TEST_P(ProgramFileName, UpperCaseEightCharactersAndTheExeExtension) {
    const NameCase& c = GetParam();
    // An empty expected name stands for the failure, so a row cannot expect an empty result.
    if (c.file.empty()) {
        EXPECT_EQ(failure_code_of([&] { program_file_name(c.name); }), 64) << c.name;
    } else {
        EXPECT_EQ(program_file_name(c.name), c.file);
    }
}

// The control-character row is written as two literals because a hex escape takes as many hex
// digits as follow, and the B would become part of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramFileName,
    ::testing::Values(NameCase{"PRIMOLA", "PRIMOLA.EXE"}, NameCase{"velt", "VELT.EXE"},
                      NameCase{"Calorie", "CALORIE.EXE"}, NameCase{"QUIRNOXYZ", "QUIRNOXY.Z"},
                      NameCase{"ABCDEFGHIJ.COM", "ABCDEFGH.COM"}, NameCase{"prog.bat", "PROG.BAT"},
                      NameCase{"V*", ""}, NameCase{"V?LT", ""}, NameCase{"A\"B", ""},
                      NameCase{"A+B", ""}, NameCase{"A,B", ""}, NameCase{"A:B", ""},
                      NameCase{"A;B", ""}, NameCase{"A<B", ""}, NameCase{"A=B", ""},
                      NameCase{"A>B", ""}, NameCase{"A[B", ""}, NameCase{"A]B", ""},
                      NameCase{"A|B", ""},
                      NameCase{"A\x01"
                               "B",
                               ""},
                      NameCase{"../VELT", ""}, NameCase{"", ""}),
    name_case_name);

// Each test gets its own empty directory, and the check is told to look there, so a test finds
// only the files it wrote itself.
class ProgramFileCheck : public ::testing::Test {
  protected:
    std::filesystem::path file(const std::string& name) const { return dir.path() / name; }
    void write(const std::string& name, const std::string& content, int mode) const {
        // The temporary stream closes at the end of this statement, so the content is written out
        // before the mode is set. Setting the mode separately also keeps the umask from cutting it
        // down.
        std::ofstream(file(name), std::ios::binary) << content;
        ::chmod(file(name).c_str(), static_cast<mode_t>(mode));
    }
    // Folds the outcome into one number for the tables: the code of the failure thrown, or 0 when
    // the check returns normally. The path it returns is dropped here.
    int check(const std::string& name) const {
        return failure_code_of([&] { check_program_file(name, dir.path()); });
    }
    TempDir dir;
};

TEST_F(ProgramFileCheck, AcceptsAnExecutableOrAScriptOfThisMachine) {
    // The running test binary is at hand as a real executable for this machine, and the copy keeps
    // its permissions, execute bit included.
    std::filesystem::copy_file("/proc/self/exe", file("VELT.EXE"));
    write_script_program(file("QUIRNO.EXE"), "exit 0\n");
    // The name goes through the same conversion as above, so "velt" finds VELT.EXE, and the full
    // path comes back.
    EXPECT_EQ(check_program_file("velt", dir.path()), file("VELT.EXE"));
    EXPECT_EQ(check("QUIRNO"), 0);
}

// This test links the programs' platform, so it is marked as they are.
TEST_F(ProgramFileCheck, TellsTheSuitesProgramsByTheirMark) {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(self)),
                              std::istreambuf_iterator<char>());
    // The length is given because the mark holds NULs: seven letters, a NUL and four more bytes
    // make 12. Built from the literal alone, the view would end after the letters.
    constexpr std::string_view kMark("PRIMOLA\0\x01\0\0\0", 12);
    const std::size_t mark = program.find(kMark);
    ASSERT_NE(mark, std::string::npos);
    std::string other_mark = program;
    // Offset 8 is the byte just after the NUL that follows the letters. Changing it keeps the text
    // intact, so the letters alone must not be enough.
    other_mark[mark + 8] = '\x02';
    write("VELT.EXE", program, 0755);
    write("OTHER.EXE", other_mark, 0755);
    // The first 64 bytes still begin like an executable, so a good beginning without the mark must
    // give false too.
    write("HEAD.EXE", program.substr(0, 64), 0755);
    write_script_program(file("SCRIPT.EXE"), "exit 0\n");
    EXPECT_TRUE(carries_suite_mark(file("VELT.EXE")));
    // MISSING.EXE is never written: a file that cannot be opened counts as unmarked and raises no
    // failure.
    for (const char* other : {"OTHER.EXE", "HEAD.EXE", "SCRIPT.EXE", "MISSING.EXE"})
        EXPECT_FALSE(carries_suite_mark(file(other))) << other;
    EXPECT_FALSE(carries_suite_mark("/bin/sh"));
}

TEST_F(ProgramFileCheck, AMissingFileIsNotFoundEvenWhenTheSearchPathHasOne) {
    TempDir elsewhere;
    // A runnable VELT.EXE lies in the one directory PATH names, so a check that fell back on the
    // search path would succeed here instead of giving 53.
    std::filesystem::copy_file("/proc/self/exe", elsewhere.path() / "VELT.EXE");
    ::setenv("PATH", elsewhere.path().c_str(), 1);
    EXPECT_EQ(check("VELT"), 53);
}

TEST_F(ProgramFileCheck, DevicesDirectoriesAndNonProgramsAreABadFileMode) {
    std::filesystem::create_directory(file("CALORIE.EXE"));
    // Opening a FIFO for reading normally blocks until a writer comes, so a check that opened it
    // that way before looking at its kind would hang here.
    ASSERT_EQ(::mkfifo(file("QUIRNO.EXE").c_str(), 0755), 0);
    // The execute bits are set on this and the next two files, so only their content can be the
    // reason for the refusal.
    write("VELT.EXE", "not a program\n", 0755);
    // Four bytes that begin an ELF file, with nothing after them. The literal is split because the
    // E would otherwise be read as another hex digit of the escape.
    write("TINY.EXE",
          "\x7f"
          "ELF",
          0755);
    // A "#" alone does not make a script; the "!" must follow at once.
    write("HASH.EXE", "# a comment, not a script\n", 0755);
    EXPECT_EQ(check("CALORIE"), 54);
    EXPECT_EQ(check("QUIRNO"), 54);
    EXPECT_EQ(check("VELT"), 54);
    EXPECT_EQ(check("TINY"), 54);
    EXPECT_EQ(check("HASH"), 54);
    EXPECT_EQ(failure_code_of([] { check_program_file("null", "/dev"); }), 53);  // no NULL.EXE
}

// The system would refuse to start such a script, so the check refuses it first.
TEST_F(ProgramFileCheck, AScriptWhoseInterpreterCannotRunIsABadFileMode) {
    // The next four files serve as interpreters for the table. This one is executable by its mode
    // but is neither a binary nor a script.
    write("TEXT.TXT", "not a program\n", 0755);
    // A proper script without execute bits, so as an interpreter it fails on permission alone.
    write_script_program(file("NOEXEC.SH"), "", 0644);
    // A script whose own interpreter is missing. CHAIN.EXE names it, which shows that the check
    // follows the chain past the first step.
    write("BROKEN.SH", "#!/nonexistent/sh\n", 0755);
    // A working script that passes its arguments on to the shell. NESTED.EXE names it, since an
    // interpreter may itself be a script.
    write_script_program(file("SHELL.SH"), "exec /bin/sh \"$@\"\n");
    const struct {
        const char* file;
        std::string first_line;
        // The failure code expected, or 0 where the script is accepted. The two accepted rows show
        // that a blank after "#!" and an argument after the interpreter are allowed.
        int code;
    } cases[] = {
        {"MISSING.EXE", "#!/nonexistent/sh", 54},
        {"RELATIVE.EXE", "#!nonexistent/sh", 54},
        {"NOTHING.EXE", "#!", 54},
        {"BLANKS.EXE", "#!   \t", 54},
        {"DIR.EXE", "#!" + dir.path().string(), 54},
        {"TEXT.EXE", "#!" + file("TEXT.TXT").string(), 54},
        {"NOEXEC.EXE", "#!" + file("NOEXEC.SH").string(), 54},
        {"CHAIN.EXE", "#!" + file("BROKEN.SH").string(), 54},
        {"TOOLONG.EXE", "#!/bin/" + std::string(300, 's'), 54},
        {"SPACED.EXE", "#! /bin/sh -e", 0},
        {"NESTED.EXE", "#!" + file("SHELL.SH").string() + " -x", 0},
    };
    for (const auto& c : cases) {
        // The names are already in capitals, at most eight characters long and with an extension,
        // so they reach the check unchanged. The mode is 0755 throughout, which leaves the first
        // line as the only difference.
        write(c.file, c.first_line + "\necho ok\n", 0755);
        EXPECT_EQ(check(c.file), c.code) << c.first_line;
    }
}

TEST_F(ProgramFileCheck, AFileThatMayNotRunIsAnAccessError) {
    // The script itself is well formed and lacks only the execute bits, which stops even root.
    // That is why the code is 75 and not the 54 of a file that is no program.
    write_script_program(file("VELT.EXE"), "", 0644);
    EXPECT_EQ(check("VELT"), 75);
}

TEST(ProgramFileOpen, SystemErrorsMapToTheSuitesCodes) {
    // The last four errors all mean that the path leads to no file, so they share one code. EMFILE
    // is the limit of the process and ENFILE that of the whole system, and they share another.
    const std::vector<std::pair<int, FailureCode>> cases{
        {EACCES, FailureCode::PathFileAccessError}, {EPERM, FailureCode::PathFileAccessError},
        {EMFILE, FailureCode::TooManyFiles},        {ENFILE, FailureCode::TooManyFiles},
        {ENOENT, FailureCode::FileNotFound},        {ENOTDIR, FailureCode::FileNotFound},
        {ELOOP, FailureCode::FileNotFound},         {ENAMETOOLONG, FailureCode::FileNotFound},
    };
    for (const auto& [error_number, code] : cases) {
        EXPECT_EQ(open_failure(error_number), code) << error_number;
    }
}

TEST_F(ProgramFileCheck, NoHandleLeftIsTooManyFiles) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' run-time needs handles of its own";
#endif
    // The file has to be written before the limit is lowered, since writing it takes a descriptor
    // as well.
    write_script_program(file("VELT.EXE"));
    // A duplicate gets the lowest free number, so every number below it is in use.
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    // Only the soft limit changes. The hard one stays where it was, so the process may raise the
    // soft limit again afterwards without privileges.
    rlimit tight = saved;
    // The limit is one more than the highest number allowed. With 0, 1 and 2 open, lowest_free is
    // 3, and a limit of 3 leaves no number for a new descriptor.
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    // The result is kept and compared only after the old limit is back, because reporting a
    // mismatch and removing the directory may need descriptors too.
    const int code = check("VELT");
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(code, 67);
}

// The state one program hands to the next, through the environment and a descriptor the exec
// keeps, as the next program finds it.
TEST(HandOverState, ReachesTheNextProgramOnceAndWhole) {
    HandOverState state;
    // Starting from zero gives the fields not set below a known value, which matters because the
    // settings are compared byte for byte further down.
    termios settings{};
    settings.c_lflag = ICANON | ECHO;
    settings.c_cc[VERASE] = '\b';
    state.user_settings = settings;
    // Kinds are mixed on purpose: break and echo keys carry no code, so they survive only if the
    // kind travels with each key and the order is kept.
    state.keys = {{KeyEvent::Kind::Character, 'M'},
                  {KeyEvent::Kind::Extended, scan::kDown},
                  {KeyEvent::Kind::Break, 0},
                  {KeyEvent::Kind::EchoToggle, 0}};
    // The beginning of an escape sequence whose remaining bytes have not arrived. The next program
    // needs these two bytes to recognize the key once the rest comes in.
    state.held_bytes = "\x1b[";
    state.answers_wait_left_ms = 640;
    ASSERT_TRUE(hand_over_state::pass_on(state));
    const char* named = std::getenv(kHandOverVariable);
    ASSERT_NE(named, nullptr);
    // The variable holds the descriptor's number as text.
    const int fd = std::atoi(named);
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "the exec would close it";

    const std::optional<HandOverState> taken = hand_over_state::take();
    ASSERT_TRUE(taken.has_value());
    ASSERT_TRUE(taken->user_settings.has_value());
    EXPECT_EQ(std::memcmp(&*taken->user_settings, &settings, sizeof settings), 0);
    EXPECT_EQ(taken->keys, state.keys);
    EXPECT_EQ(taken->held_bytes, state.held_bytes);
    EXPECT_EQ(taken->answers_wait_left_ms, 640);
    // Taking uses the state up: the variable goes and the descriptor is closed. A second take then
    // finds nothing, and a program started later does not inherit a number that has lost its
    // meaning.
    EXPECT_EQ(std::getenv(kHandOverVariable), nullptr);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the file is left open";
    EXPECT_FALSE(hand_over_state::take().has_value());
}

// The description's answers go whole, NULs and all, so that the next program need not read the
// description; a state whose answers are cut short is no state.
TEST(HandOverState, CarriesWhatTheTerminalsDescriptionSaidWhole) {
    HandOverState state;
    // The length counts the NULs: 15 for the name, 6 and 2 for the first answer, 9 and 4 for the
    // second, 36 in all. The literal is split before "256" because "\0256" would be read as the
    // octal escape \025 followed by a 6.
    state.description_answers = std::string(
        "xterm-256color\0s:bel\0\a\0n:colors\0"
        "256\0",
        36);
    ASSERT_TRUE(hand_over_state::pass_on(state));
    const std::optional<HandOverState> taken = hand_over_state::take();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->description_answers, state.description_answers);

    // The first take used its state up, so a fresh one is passed on to be damaged.
    ASSERT_TRUE(hand_over_state::pass_on(state));
    const int cut = std::atoi(std::getenv(kHandOverVariable));
    // The word struct is needed, since stat is also the name of a function.
    struct stat whole {};
    ASSERT_EQ(::fstat(cut, &whole), 0);
    // One byte less is the smallest cut possible, and it falls in the last part of the file, where
    // a reader that did not check the length could miss it.
    ASSERT_EQ(::ftruncate(cut, whole.st_size - 1), 0);
    EXPECT_FALSE(hand_over_state::take().has_value());
    ::close(cut);
}

// A program started by hand with the variable set by someone else reads nothing and closes
// nothing of what it names.
TEST(HandOverState, WhatIsNoStateIsLeftAlone) {
    TempDir dir;
    // The text speaks of a hand-over but holds no complete state, so such words alone must not be
    // enough.
    std::ofstream(dir.path() / "other") << "PRIMOLA hand-over 1\nnot quite";
    const int other = ::open((dir.path() / "other").c_str(), O_RDONLY);
    const int no_file = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(other, 0);
    // Two descriptors that are open but hold no state, then a word, a negative number and an empty
    // value.
    for (const std::string& named : {std::to_string(other), std::to_string(no_file),
                                     std::string("tre"), std::string("-1"), std::string("")}) {
        ::setenv(kHandOverVariable, named.c_str(), 1);
        EXPECT_FALSE(hand_over_state::take().has_value()) << named;
        // The variable is removed even when nothing could be taken, so the wrong value is not
        // passed on to programs started later.
        EXPECT_EQ(std::getenv(kHandOverVariable), nullptr) << named;
    }
    // The descriptors belong to someone else, so they must still be open after the refusals; fcntl
    // would give -1 for a closed one.
    EXPECT_NE(::fcntl(other, F_GETFD), -1);
    EXPECT_NE(::fcntl(no_file, F_GETFD), -1);
    ::close(other);
    ::close(no_file);

    // A state cut short is no state either.
    ASSERT_TRUE(hand_over_state::pass_on({std::nullopt, {{KeyEvent::Kind::Character, 'x'}}, ""}));
    const int cut = std::atoi(std::getenv(kHandOverVariable));
    ASSERT_EQ(::ftruncate(cut, 30), 0);
    EXPECT_FALSE(hand_over_state::take().has_value());
    ::close(cut);
}

// Lets a test run a whole program flow and look at its end: the status, the transcript, the screen
// and the number of times files were closed.
class ProgramEnd : public ::testing::Test {
  protected:
    // Runs `flow` as a program's top level does; returns how the program ended.
    ProgramEnded end_of(const std::function<void()>& flow) {
        try {
            // Two levels are needed because the handlers below end the program by throwing
            // ProgramEnded themselves. A handler does not catch what a sibling handler of the same
            // try throws, so the outer try takes it.
            try {
                flow();
            } catch (const Failure& failure) {
                report_failure(program, failure);
            } catch (const BreakStop& stop) {
                stop_on_break(program, stop.detail);
            }
        } catch (const ProgramEnded& ended) {
            return ended;
        }
        // Reached only when the flow returned without a failure, a break or an end. Other
        // exceptions, such as ProgramReplaced, pass through to the test.
        ADD_FAILURE() << "the program did not end";
        return {};
    }

    // Waits for keys the way the calculators do, with the break check on every pass.
    void key_loop() {
        // The loop has no exit of its own: it is left by an exception, either BreakStop or the
        // ScriptExhausted thrown when the script has no more keys.
        for (;;) {
            // Comes first on each pass: the first call starts the watch on the keyboard, and later
            // ones act on a break, pause or echo key that has arrived.
            console.poll_break();
            console.move_cursor(5, 10, CursorVisibility::Shown);
            // A wait can come back without a key for the program. The loop then goes round, so
            // that the break check runs again before the next wait.
            if (const Text key = console.wait_key(); !key.empty()) seen_keys += key;
        }
    }

    // Members are built from top to bottom, and the order matters: the host needs the directory's
    // path, the console its backend, and the program both console and host.
    TempDir dir;
    MemoryBackend backend;
    RecordingHost host{dir.path()};
    Console console{backend};
    int files_closed = 0;
    Program program{"VELT", console, host, [this] { ++files_closed; }};
    std::string seen_keys;
};

TEST_F(ProgramEnd, TheLocationPhraseNamesTheModuleInEightColumns) {
    // The name is padded to eight columns and one blank follows: VELT gets five blanks before
    // "at", PRIMOLA two.
    EXPECT_EQ(location_phrase("VELT", "0003:0020"), " in module VELT     at address 0003:0020");
    EXPECT_EQ(location_phrase("PRIMOLA", "0002:0010"), " in module PRIMOLA  at address 0002:0010");
}

TEST_F(ProgramEnd, AFailureIsReportedAtTheCursorThenTheKeyPromptAndStatus255) {
    console.set_color(14, 1);
    console.move_cursor(10, 5);
    // Without the line end the cursor stays behind "page" in row 10, so the report has to begin a
    // new row before it writes its message.
    console.write_text("page", false);
    backend.type_ahead({KeyEvent::Kind::Character, 'a'});  // typed ahead: thrown away
    backend.type("b");
    const ProgramEnded ended =
        end_of([] { throw Failure(FailureCode::FileNotFound, "0002:0010"); });
    EXPECT_EQ(ended.status, 255);
    const Screen& screen = console.screen();
    const std::string message = "File not found in module VELT     at address 0002:0010";
    const std::string prompt = "Press any key to return to system";
    EXPECT_EQ(screen.row_text(10).substr(0, 8), "    page");
    // The message takes row 11, row 12 stays blank and the prompt takes row 13. Comparing all 80
    // columns also shows that nothing of the page is mixed in.
    EXPECT_EQ(screen.row_text(11), message + std::string(80 - message.size(), ' '));
    EXPECT_EQ(screen.row_text(12), std::string(80, ' '));
    EXPECT_EQ(screen.row_text(13), prompt + std::string(80 - prompt.size(), ' '));
    EXPECT_EQ(screen.cursor_row(), 14);
    EXPECT_EQ(files_closed, 1);
    EXPECT_EQ(backend.pauses, 1);
    EXPECT_EQ(backend.blocking_waits, 1);  // the prompt's one key, after the typed-ahead one went
    // The transcript holds only the report, not the page that was on the screen before it.
    EXPECT_EQ(ended.transcript, message + "\n\n" + prompt + "\n");
}

TEST_F(ProgramEnd, AnUnknownCodeIsAnUnprintableError) {
    backend.type("k");
    // No message belongs to 99, so the general text stands in its place.
    const ProgramEnded ended = end_of([] { throw Failure(99, "0009:0009"); });
    EXPECT_EQ(ended.transcript.substr(0, 17), "Unprintable error");
}

TEST_F(ProgramEnd, TheBreakKeyWritesBreakThenThePromptAndEndsWithStatus0) {
    backend.type("x");
    backend.type_key({KeyEvent::Kind::Break});
    backend.type("k");  // the key that answers the prompt
    const ProgramEnded ended = end_of([this] { key_loop(); });
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(seen_keys, "x");
    // The loop put the cursor at row 5, column 10, which is index 9 in the row's text. Here the
    // prompt follows on the very next row, without the blank one that a failure report has.
    EXPECT_EQ(console.screen().row_text(5).substr(9, 7), "*Break*");
    EXPECT_EQ(console.screen().row_text(6).substr(0, 33), "Press any key to return to system");
    EXPECT_EQ(files_closed, 1);
    EXPECT_EQ(ended.transcript, "*Break*\nPress any key to return to system\n");
}

// What the stop gave up is left for after the end, below "*Break*", off the screen.
TEST_F(ProgramEnd, TheBreakStopLeavesWhatItGaveUpBelowBreak) {
    backend.type("k");
    const std::string withdrawn = "lp -d Ufficio: il lavoro di stampa viene ritirato";
    const ProgramEnded ended = end_of([&] { throw BreakStop{withdrawn}; });
    EXPECT_EQ(ended.status, 0);
    // What was given up stands between the two lines, followed by a blank line. Without it, as in
    // the test before, the prompt comes directly after "*Break*".
    EXPECT_EQ(ended.transcript,
              "*Break*\n" + withdrawn + "\n\nPress any key to return to system\n");
    std::string screen;
    for (int row = 1; row <= 25; ++row)
        screen += console.screen().row_text(row);
    EXPECT_NE(screen.find("*Break*"), std::string::npos);
    EXPECT_EQ(screen.find("ritirato"), std::string::npos);
    EXPECT_EQ(files_closed, 1);
}

TEST_F(ProgramEnd, BeforeTheFirstBreakCheckTheBreakKeyIsAKeyOfTwoZeroCodes) {
    backend.type_ahead({KeyEvent::Kind::Break});
    // The watch has not begun, so the break key is delivered like any other key, as two NULs. The
    // empty string after it means that no key is left.
    EXPECT_EQ(console.read_key(), std::string(2, '\0'));
    EXPECT_EQ(console.read_key(), "");
}

TEST_F(ProgramEnd, PauseHoldsUntilAKeyOtherThanInsAndSwallowsIt) {
    backend.type_key({KeyEvent::Kind::Pause});
    backend.type_key({KeyEvent::Kind::Extended, scan::kIns});  // Ins does not end the pause
    backend.type("p");                                         // ends it and is taken out
    backend.type("q");
    // Nothing in this script ends the loop, so it runs until the keys are used up, and that
    // exception is the expected way out.
    try {
        key_loop();
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(seen_keys, "q");
}

TEST_F(ProgramEnd, BreakDuringThePauseEndsTheProgram) {
    backend.type_key({KeyEvent::Kind::Pause});
    backend.type_key({KeyEvent::Kind::Break});
    backend.type("k");
    // The break must not be swallowed as the key that ends the pause, although other keys are.
    EXPECT_EQ(end_of([this] { key_loop(); }).status, 0);
    EXPECT_EQ(seen_keys, "");
}

// The watched keys arriving together in one read, in any order, as fast typing or a laggy link
// delivers them: the program ends on the break or waits for the next key, and never looks at the
// keyboard over and over instead of waiting.
struct WatchedKeysInOneRead {
    const char* name;
    std::vector<KeyEvent::Kind> keys;
    // True where a break is among the keys and has to end the program, false where there are only
    // pauses and echo keys and the loop has to go on waiting.
    bool breaks;
};

void PrintTo(const WatchedKeysInOneRead& sequence, std::ostream* out) {
    *out << sequence.name;
}

// The parameter comes in through the interface alone, because TestWithParam would bring in a
// second Test base beside the one from ProgramEnd.
class WatchedKeysTogether : public ProgramEnd,
                            public ::testing::WithParamInterface<WatchedKeysInOneRead> {};

TEST_P(WatchedKeysTogether, EndOnTheBreakOrWaitWithoutSpinning) {
    using Kind = KeyEvent::Kind;
    // Bounds the looks at the keyboard between two waits, so that a loop that spins is stopped and
    // fails the test instead of hanging it.
    backend.most_looks_between_waits = 10'000;
    // An ordinary key comes first, so the watched keys have to be noticed behind a key that the
    // program has yet to read.
    backend.type_ahead({Kind::Character, control::kEnter});
    for (const Kind kind : GetParam().keys)
        backend.type_ahead({kind, 0});
    backend.type("k");  // ends a pause still held, or answers the break's prompt
    if (GetParam().breaks) {
        const ProgramEnded ended = end_of([this] { key_loop(); });
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(ended.transcript, "*Break*\nPress any key to return to system\n");
        EXPECT_EQ(backend.blocking_waits, 1);  // the prompt's key, waited for
        return;
    }
    // Running out of keys is the good outcome here: it means that the loop got as far as a real
    // wait after the pauses were over.
    EXPECT_THROW(key_loop(), test_support::ScriptExhausted);
}

// The break stands before, between and after the other watched keys in turn, since its place among
// them must not matter.
INSTANTIATE_TEST_SUITE_P(
    Sequences, WatchedKeysTogether,
    ::testing::Values(
        WatchedKeysInOneRead{"PauseBreakPause",
                             {KeyEvent::Kind::Pause, KeyEvent::Kind::Break, KeyEvent::Kind::Pause},
                             true},
        WatchedKeysInOneRead{"BreakPause", {KeyEvent::Kind::Break, KeyEvent::Kind::Pause}, true},
        WatchedKeysInOneRead{"PausePauseBreak",
                             {KeyEvent::Kind::Pause, KeyEvent::Kind::Pause, KeyEvent::Kind::Break},
                             true},
        WatchedKeysInOneRead{"BreakEchoPauseEcho",
                             {KeyEvent::Kind::Break, KeyEvent::Kind::EchoToggle,
                              KeyEvent::Kind::Pause, KeyEvent::Kind::EchoToggle},
                             true},
        WatchedKeysInOneRead{"BreakBreakPausePause",
                             {KeyEvent::Kind::Break, KeyEvent::Kind::Break, KeyEvent::Kind::Pause,
                              KeyEvent::Kind::Pause},
                             true},
        WatchedKeysInOneRead{
            "PauseEchoPause",
            {KeyEvent::Kind::Pause, KeyEvent::Kind::EchoToggle, KeyEvent::Kind::Pause},
            false},
        WatchedKeysInOneRead{"PausePause", {KeyEvent::Kind::Pause, KeyEvent::Kind::Pause}, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ProgramEnd, TheEchoKeySendsEveryCharacterWrittenToThePrinterSide) {
    std::string printed;
    console.set_echo_sink([&](std::string_view bytes) { printed += bytes; });
    // The first call only starts the watch. Without it the echo key typed next would not be seen
    // as a switch.
    console.poll_break();
    backend.type_ahead({KeyEvent::Kind::EchoToggle});
    console.poll_break();
    // Left to its default, the second argument ends the line, which reaches the printer side as
    // carriage return and line feed. The tests that pass false get the bare text.
    console.write_text("ok");
    console.flush();
    EXPECT_EQ(printed, "ok\r\n");
}

// A wait for the printer looks up to the keys only while the keyboard is watched: before the
// first break check and once the watch is removed, the break key stays a key.
TEST_F(ProgramEnd, AWaitLooksUpToTheBreakKeyOnlyWhileTheKeyboardIsWatched) {
    backend.type_ahead({KeyEvent::Kind::Break});
    // Before the watch the look does not take the key, and it is still there for the read that
    // follows.
    EXPECT_NO_THROW(console.look_up_from_wait());
    EXPECT_EQ(console.read_key(), std::string(2, '\0'));
    console.poll_break();
    backend.type_ahead({KeyEvent::Kind::Break});
    EXPECT_THROW(console.look_up_from_wait(), BreakStop);
    // With the watch removed the break is an ordinary key again, just as it was before the first
    // check.
    console.end_keyboard_watch();
    backend.type_ahead({KeyEvent::Kind::Break});
    EXPECT_NO_THROW(console.look_up_from_wait());
    EXPECT_EQ(console.read_key(), std::string(2, '\0'));
}

// The echo switched off just before a pause: its job's wait, run as the pause shows the screen,
// leaves the keys to the pause, and the key that ends it is taken out as ever.
TEST_F(ProgramEnd, AnEchosWaitAtThePausesStartLeavesItsKeyToThePause) {
    int waits = 0;
    // The second function is called when the echo's job is to be ended. Here it plays a printer
    // that keeps the program waiting and looks up to the keys meanwhile.
    console.set_echo_sink([](std::string_view) {},
                          [&] {
                              ++waits;
                              console.look_up_from_wait();
                          });
    console.poll_break();
    backend.type_ahead({KeyEvent::Kind::EchoToggle});
    console.poll_break();
    console.write_text("a", false);
    console.flush();
    // All four keys are there before one single check. The echo goes off, so its job ends as the
    // pause begins; p has to end the pause, and q must be left for the program. If the job's wait
    // took p, the pause would use up q instead.
    backend.type_ahead({KeyEvent::Kind::EchoToggle});
    backend.type_ahead({KeyEvent::Kind::Pause});
    backend.type_ahead({KeyEvent::Kind::Character, 'p'});
    backend.type_ahead({KeyEvent::Kind::Character, 'q'});
    console.poll_break();
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(console.read_key(), "q");
}

TEST_F(ProgramEnd, EndProgramClosesFilesAndShowsNoPrompt) {
    // An orderly end needs no key from the user, so none is scripted.
    const ProgramEnded ended = end_of([this] { end_program(program); });
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.transcript, "");
    EXPECT_EQ(files_closed, 1);
    EXPECT_EQ(backend.blocking_waits, 0);
}

TEST_F(ProgramEnd, AHandOverThatFailsTheCheckLeavesTheProgramAsItWas) {
    EXPECT_EQ(failure_code_of([this] { run_program(program, "PRIMOLA"); }), 53);
    // The file is checked before anything is closed, so after a refusal the program can go on with
    // its files still open.
    EXPECT_EQ(files_closed, 0);
    write_script_program(dir.path() / "PRIMOLA.EXE");
    try {
        // The recording host throws where a real one would replace the process, which lets the
        // test see the file chosen.
        run_program(program, "PRIMOLA");
    } catch (const ProgramReplaced& replaced) {
        EXPECT_EQ(replaced.file, dir.path() / "PRIMOLA.EXE");
    }
    EXPECT_EQ(files_closed, 1);
}

// What the program read from the keyboard but did not take goes to the next program, in the
// order it was typed: a break key among it stays a break key there.
TEST_F(ProgramEnd, AHandOverTakesTheKeysTypedAheadAlong) {
    write_script_program(dir.path() / "PRIMOLA.EXE");
    const std::vector<KeyEvent> typed{{KeyEvent::Kind::Character, 'a'},
                                      {KeyEvent::Kind::Extended, scan::kUp},
                                      {KeyEvent::Kind::Break, 0},
                                      {KeyEvent::Kind::Character, 13}};
    for (const KeyEvent& key : typed)
        backend.type_ahead(key);
    // Reading one key fetches what was typed so far, but hands out only the first. The other three
    // wait in the console, and these are what the hand-over must carry.
    EXPECT_EQ(console.read_key(), "a");
    try {
        run_program(program, "PRIMOLA");
        ADD_FAILURE() << "no hand-over";
    } catch (const ProgramReplaced& replaced) {
        EXPECT_EQ(replaced.typed_ahead, std::vector<KeyEvent>(typed.begin() + 1, typed.end()));
    }
    // The keys were moved and not copied: none may remain here as well.
    EXPECT_EQ(console.read_key(), "");
}

// The printer side of the end: the echo goes out before the channel closes, and a printer
// that fails only when closed is reported, never taken for success.
class ProgramEndWithPrinter : public ProgramEnd {
  protected:
    ProgramEndWithPrinter() {
        // Replaces the counting function of the base fixture with one that logs, so its
        // files_closed stays 0 in these tests.
        program.close_files = [this] {
            events += "close;";
            if (failing_close) {
                // The flag is cleared before the throw, so only the first close fails. The report
                // closes files again, and that second close has to succeed for the report to
                // finish.
                failing_close = false;
                throw Failure(FailureCode::DeviceIoError, place::kPrinterClose,
                              "lp: stampante guasta \xC3\xA8\n");
            }
        };
        console.set_echo_sink(
            [this](std::string_view bytes) {
                // The attempt is logged before it can fail, so the log also shows text that the
                // printer side refused.
                events += "echo " + std::string(bytes) + ";";
                if (failing_echo) {
                    throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen);
                }
            },
            [this] { events += "end;"; });
        write_script_program(dir.path() / "PRIMOLA.EXE");
    }

    // The key toggles, so this turns the echo on only if it was off. The first check makes sure
    // that the watch is running before the key is typed.
    void echo_on() {
        console.poll_break();
        backend.type_ahead({KeyEvent::Kind::EchoToggle});
        console.poll_break();
    }

    std::string events;
    bool failing_close = false;
    bool failing_echo = false;
};

TEST_F(ProgramEndWithPrinter, AHandOverSendsTheEchoThenClosesThePrinter) {
    echo_on();
    console.write_text("ok", false);
    EXPECT_THROW(run_program(program, "PRIMOLA"), ProgramReplaced);
    // The text still waiting goes out first, then its job is ended, and only then is the channel
    // closed. In another order the last lines would be lost or would meet a closed printer.
    EXPECT_EQ(events, "echo ok;end;close;");
    EXPECT_FALSE(console.screen().echo());
}

TEST_F(ProgramEndWithPrinter, SwitchingTheEchoOffEndsWhatItEchoedOnce) {
    echo_on();
    console.write_text("a", false);
    console.flush();
    console.write_text("b", false);
    // The b was written while the echo was still on, so it is owed to the printer. The next flush
    // sends it and ends the job, and the flush after that must not end it again.
    backend.type_ahead({KeyEvent::Kind::EchoToggle});
    console.poll_break();
    console.flush();
    console.flush();
    // On and off again with nothing written in between: nothing to end.
    echo_on();
    backend.type_ahead({KeyEvent::Kind::EchoToggle});
    console.poll_break();
    console.flush();
    EXPECT_EQ(events, "echo a;echo b;end;");
}

TEST_F(ProgramEndWithPrinter, APrinterThatFailsAtTheHandOverIsReportedInstead) {
    failing_close = true;
    backend.type("x");
    // PRIMOLA.EXE passes its check, so the failure comes from the close. It must stop the
    // replacement, and the current program ends with the report.
    const ProgramEnded ended = end_of([this] { run_program(program, "PRIMOLA"); });
    EXPECT_EQ(ended.status, 255);
    EXPECT_EQ(ended.transcript.substr(0, 56),
              "Device I/O error in module VELT     at address 0003:0030");
}

TEST_F(ProgramEndWithPrinter, AnOrderlyEndWithAFailingPrinterEndsInTheReport) {
    failing_close = true;
    backend.type("x");
    // The same call without a failing printer ends with status 0 and no prompt; the failed close
    // turns it into a report with both.
    const ProgramEnded ended = end_of([this] { end_program(program); });
    EXPECT_EQ(ended.status, 255);
    // The system's own words follow the message, in CP437, after the terminal is restored.
    EXPECT_EQ(ended.transcript,
              "Device I/O error in module VELT     at address 0003:0030\n"
              "lp: stampante guasta \x8A\n\n"
              "Press any key to return to system\n");
}

TEST_F(ProgramEndWithPrinter, AFailureMetWhileClosingForAReportIsKeptInTheTranscript) {
    failing_close = true;
    backend.type("x");
    // The first failure stays the one reported. The failure of the close comes up while that
    // report is being made, so its text is added after the first message and before the prompt.
    const ProgramEnded ended =
        end_of([] { throw Failure(FailureCode::OutOfPaper, place::kPrinterSend); });
    EXPECT_EQ(ended.status, 255);
    EXPECT_EQ(ended.transcript,
              "Out of paper in module VELT     at address 0003:0020\n\n"
              "Device I/O error in module VELT     at address 0003:0030\n"
              "lp: stampante guasta \x8A\n"
              "Press any key to return to system\n");
}

TEST_F(ProgramEndWithPrinter, AnEchoThatFailsIsSwitchedOffAndReported) {
    echo_on();
    // Set once the echo is on, so the failure strikes when the flush sends the text. No "end;"
    // appears in the log, because the echo is switched off along with the failure.
    failing_echo = true;
    backend.type("x");
    console.write_text("eco");
    const ProgramEnded ended = end_of([this] { console.flush(); });
    EXPECT_EQ(ended.status, 255);
    EXPECT_EQ(events, "echo eco\r\n;close;");  // the report itself is not echoed
    EXPECT_EQ(ended.transcript.substr(0, 18), "Device unavailable");
}

// Row 25 says that the echo prints once its wait has lasted the moment, and is given back as it
// was when the wait ends.
TEST_F(ProgramEnd, TheEchosWaitSaysSoOnRow25OnceItLastsAndGivesTheRowBack) {
    // A coloured character inside the row shows whether the wait gives back the old cells or
    // merely blanks them.
    const Cell before{'x', make_attribute(14, 0)};
    console.screen().put_cell(25, 40, before);
    const std::string row_before = console.screen().row_text(25);
    console.poll_break();
    console.flush();
    {
        // An hour does not pass during the test, so the row must stay untouched even though the
        // wait has been called.
        EchoWait wait(console, std::chrono::hours(1));
        wait(JobWait::Printing);
        EXPECT_EQ(backend.last_presented().row_text(25), row_before) << "before the moment";
    }
    {
        EchoWait wait(console, std::chrono::milliseconds(0));
        wait(JobWait::Printing);
        const std::string words = " In stampa l'eco dello schermo...";
        EXPECT_EQ(backend.last_presented().row_text(25).substr(0, words.size()), words);
        EXPECT_EQ(backend.last_presented().cell(25, 1).attribute, make_attribute(11, 1));
        // The short notice is 33 characters long, so column 40 lies beyond it and keeps its old
        // cell.
        EXPECT_EQ(backend.last_presented().cell(25, 40), before);
        wait(JobWait::BehindOthers);
        const std::string behind = " In stampa l'eco dello schermo, dopo altri lavori...";
        EXPECT_EQ(backend.last_presented().row_text(25).substr(0, behind.size()), behind);
        wait(JobWait::Printing);
        // The longer notice had 52 characters and covered column 40. Going back to the short one
        // has to restore the old row from column 34 on, or the end of the longer text would be
        // left standing.
        EXPECT_EQ(backend.last_presented().row_text(25), words + row_before.substr(words.size()));
        backend.type_ahead({KeyEvent::Kind::Break});
        // The wait looks at the keys as well, so a break leaves it as an exception. The row is
        // still given back once the object goes out of scope.
        EXPECT_THROW(wait(JobWait::Printing), BreakStop);
    }
    EXPECT_EQ(console.screen().row_text(25), row_before);
    EXPECT_EQ(console.screen().cell(25, 40), before);
}

// The screen echo is on as the program ends: its job keeps the program waiting, row 25 says why,
// and the break still acts there, the job given up.
class ProgramEndWithEcho : public ProgramEnd {
  protected:
    // A printer whose every job takes three looks to print; `at_look` runs before each.
    class WaitingPort : public PrinterPort {
      public:
        // Keeps a reference to the fixture, whose log and at_look it uses, so the port must not
        // outlive them.
        explicit WaitingPort(ProgramEndWithEcho& test) : test_(test) {}
        void begin_document(const PrintJob& job) override { test_.log += job.title + ": "; }
        void send(std::uint8_t byte) override { test_.log += static_cast<char>(byte); }
        void end_document(const WhileWaiting& while_waiting) override {
            for (int look = 1; look <= 3; ++look) {
                // Runs before the wait's callback, so a key typed here is seen in the same look.
                if (test_.at_look) test_.at_look(look);
                // The callback may throw BreakStop. The loop is then left at once and " printed;"
                // is never logged, which is how the tests tell a job given up from a finished one.
                if (while_waiting) while_waiting(JobWait::Printing);
            }
            test_.log += " printed;";
        }
        void abandon_document() override { test_.log += " abandoned;"; }
        void close() override { test_.log += " closed;"; }

      private:
        ProgramEndWithEcho& test_;
    };

    ProgramEndWithEcho() {
        program.close_files = [this] { channel.close(); };
        echo_into(console, channel);
        write_script_program(dir.path() / "PRIMOLA.EXE");
        console.poll_break();
        backend.type_ahead({KeyEvent::Kind::EchoToggle});
        console.poll_break();
        // After this every test begins with the echo on and text due to the printer, so whatever
        // ends the program must deal with that job first.
        console.write_text("Eco", false);
    }

    std::string log;
    std::function<void(int)> at_look;
    // Declared after log and at_look, which its port uses, so that it is destroyed before them.
    PrinterChannel channel{[this] { return std::make_unique<WaitingPort>(*this); }, "VELT"};
};

TEST_F(ProgramEndWithEcho, TheEchosJobAtTheHandOverSaysOnRow25ThatItPrints) {
    std::string row_at_last_look;
    at_look = [&](int look) {
        // Sleeping a little past the delay on the first look makes sure that the notice is due
        // when the callback runs.
        if (look == 1)
            std::this_thread::sleep_for(kEchoWaitShownAfter + std::chrono::milliseconds(50));
        // The third look begins before its own callback, so the row read here was presented during
        // an earlier one.
        if (look == 3) row_at_last_look = backend.last_presented().row_text(25);
    };
    EXPECT_THROW(run_program(program, "PRIMOLA"), ProgramReplaced);
    EXPECT_EQ(log, "VELT - eco dello schermo: Eco printed; closed;");
    EXPECT_TRUE(row_at_last_look.starts_with(" In stampa l'eco dello schermo..."))
        << row_at_last_look;
    EXPECT_EQ(console.screen().row_text(25), std::string(80, ' '));
}

TEST_F(ProgramEndWithEcho, TheBreakWhileTheEchoPrintsAtTheHandOverIsTheBreakStop) {
    at_look = [&](int look) {
        // The break arrives in the middle of the job, after one complete look, so the job has
        // begun but cannot finish.
        if (look != 2) return;
        backend.type_ahead({KeyEvent::Kind::Break});
        backend.type("k");  // the key that answers the prompt
    };
    const ProgramEnded ended = end_of([this] { run_program(program, "PRIMOLA"); });
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.transcript, "*Break*\nPress any key to return to system\n");
    // The third look never happens: the callback of the second throws, the job is abandoned, and
    // the program is not replaced.
    EXPECT_EQ(log, "VELT - eco dello schermo: Eco abandoned;");
}

// Switched off with Ctrl+P in the middle of the program, the echo's job is waited for the same
// way, and the break there is the break stop.
TEST_F(ProgramEndWithEcho, TheBreakWhileTheEchoSwitchedOffPrintsIsTheBreakStop) {
    at_look = [&](int look) {
        if (look != 2) return;
        backend.type_ahead({KeyEvent::Kind::Break});
        backend.type("k");
    };
    // The fixture has already turned the echo on, so this key turns it off. The flush below then
    // ends the job and waits for it.
    backend.type_ahead({KeyEvent::Kind::EchoToggle});
    console.poll_break();
    const ProgramEnded ended = end_of([this] { console.flush(); });
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(log, "VELT - eco dello schermo: Eco abandoned;");
}

TEST_F(ProgramEndWithEcho, TheBreakWhileTheEchoPrintsAtTheFatalReportGivesItUpAndTheReportGoesOn) {
    at_look = [&](int look) {
        if (look != 2) return;
        backend.type_ahead({KeyEvent::Kind::Break});
        backend.type("k");  // the key that answers the prompt
    };
    const ProgramEnded ended =
        end_of([] { throw Failure(FailureCode::FileNotFound, "0002:0010"); });
    // The break gives up only the echo's job. The failure remains the reason for the end, so the
    // status is 255 and not the 0 of a break stop.
    EXPECT_EQ(ended.status, 255);
    EXPECT_TRUE(ended.transcript.starts_with("File not found in module VELT")) << ended.transcript;
    EXPECT_TRUE(ended.transcript.ends_with("Press any key to return to system\n"));
    // Only the two ends of the log are compared, which leaves open what else was echoed between
    // the text and the moment the job was given up.
    EXPECT_TRUE(log.starts_with("VELT - eco dello schermo: Eco")) << log;
    EXPECT_TRUE(log.ends_with(" abandoned;")) << log;
    EXPECT_EQ(log.find("printed"), std::string::npos) << log;
}

}  // namespace
}  // namespace primola
