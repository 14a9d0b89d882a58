// SPDX-License-Identifier: GPL-3.0-or-later
// primola: starts the suite's menu in its installed folder, or in the studio's own folder named
// by PRIMOLA_HOME, and gives the terminal back when the suite is killed. It answers --help and
// --version without a terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/process_names.h"
#include "core/program_names.h"
#include "core/system_reason.h"
#include "core/terminal_give_back.h"
#include "core/visible_text.h"
#include "core/window_size.h"
#include "platform/descriptor.h"
#include "terminal_window.h"

// Last: they define every capability's name as a macro.
#include <curses.h>
#include <term.h>

namespace fs = std::filesystem;
using primola::system_reason;

namespace {

constexpr int kLauncherFailure = 1;
constexpr int kUsageFailure = 2;
constexpr std::array<const char*, 2> kNotesFiles{"QUIRNO", "TESTO01.prg"};
constexpr const char* kUsage =
    "Uso: primola [OPZIONE]\n"
    "Avvia il menu PRIMOLA della suite dello studio: il calcolo del BMI (VELT),\n"
    "delle calorie di un giorno (CALORIE) e le note sul BMI (QUIRNO).\n"
    "Serve un terminale di almeno 80 colonne e 25 righe.\n"
    "\n"
    "  -h, --help     mostra questo aiuto ed esce\n"
    "      --version  mostra la versione ed esce\n"
    "      --desktop  apre una finestra di terminale di 80x25 con il menu, come\n"
    "                 fa la voce del menu del desktop\n"
    "      --hold     alla fine lascia aperta la finestra, salvo dopo ESC sul\n"
    "                 menu, finché non si preme Invio\n"
    "\n"
    "Variabili d'ambiente:\n"
    "  PRIMOLA_HOME     la cartella dello studio, con le sue copie delle note\n"
    "  PRIMOLA_PRINTER  la stampante: cups:NOME, un file o un dispositivo, |comando\n"
    "  PRIMOLA_COLORS   theme per i colori del tema del terminale invece di quelli\n"
    "                   del PC\n"
    "  CUPS_SERVER      lo spooler di stampa (CUPS) da usare invece di quello locale\n"
    "  LPDEST           la stampante predefinita dell'utente sullo spooler\n"
    "\n"
    "Stato d'uscita: 0 dopo ESC sul menu, 255 dopo una segnalazione d'errore,\n"
    "1 per un errore di primola, 2 per un'opzione sbagliata.\n"
    "Vedere primola(1).\n";
// The desktop entry's own option, which opens the window, and the one the window runs the
// suite with.
constexpr std::string_view kDesktopOption = "--desktop";
constexpr std::string_view kHoldOption = "--hold";
constexpr const char* kHoldPrompt = "\nPremere Invio per chiudere la finestra.";
constexpr const char* kUsageHint = "Provare 'primola --help' per le opzioni.\n";
// Passed on to the suite: the signals that end it, and job control's stop and continue.
constexpr std::array<int, 6> kForwardedSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT};
// What the suite gets when the launcher dies, even by SIGKILL: it ends and gives the terminal back.
constexpr int kLauncherGoneSignal = SIGHUP;

// Read by the signal handlers, which pass their signal on to the suite.
volatile sig_atomic_t suite_pid = 0;

// A failure of the launcher itself, told in Italian on the standard error.
struct LaunchFailure {
    std::string message;
};

[[noreturn]] void fail(std::string message) {
    throw LaunchFailure{std::move(message)};
}

// The launcher's own program file, as the system ran it.
fs::path own_path() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        fail("non trovo il percorso del programma (/proc/self/exe): " + system_reason(error));
    return self;
}

// The installation's folders lie below the prefix that holds the launcher's bin/, so any
// prefix and an unpacked package work alike.
fs::path prefix() {
    return own_path().parent_path().parent_path();
}

// The programs, with links to the shipped notes files, so the folder runs as it is.
fs::path installed_folder(const fs::path& prefix) {
    const fs::path folder = (prefix / "libexec" / "primola").lexically_normal();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        fail("cartella dei programmi non trovata: " + folder.string());
    }
    return folder;
}

// The shipped notes files in UTF-8 with line feeds, data that no architecture changes: the
// studio's copies are edited in ordinary editors, which keep such a text as it is, and the
// programs read it to the same CP437 text as the installed folder's.
fs::path editable_notes_folder(const fs::path& prefix) {
    return (prefix / "share" / "primola" / "utf-8").lexically_normal();
}

// Where versions before 0.2.0 kept the programs, below the same prefix.
fs::path earlier_folder(const fs::path& prefix) {
    return (prefix / "lib" / "primola").lexically_normal();
}

// A dangling link does not count: left behind by a moved or removed installation, it is
// replaced.
bool present(const fs::path& entry) {
    std::error_code ignored;
    return fs::exists(fs::status(entry, ignored));
}

// A link to the earlier place of this installation's programs, whether or not an old copy is
// still there, is pointed at the programs of today.
bool links_to_earlier_place(const fs::path& entry, const fs::path& earlier) {
    std::error_code error;
    const fs::path target = fs::read_symlink(entry, error);
    return !error && target.lexically_normal() == (earlier / entry.filename()).lexically_normal();
}

void link_missing_program(const fs::path& folder, const fs::path& installed,
                          const fs::path& earlier, const std::string& name) {
    const fs::path entry = folder / name;
    if (present(entry) && !links_to_earlier_place(entry, earlier)) return;
    std::error_code error;
    fs::remove(entry, error);  // a dangling or earlier link at most
    if (!error) fs::create_symlink(installed / name, entry, error);
    if (error) fail("impossibile collegare " + entry.string() + ": " + system_reason(error));
}

// The studio edits its own notes files, so a file already there is never replaced.
void copy_missing_notes_file(const fs::path& folder, const fs::path& data, const char* name) {
    const fs::path entry = folder / name;
    if (present(entry)) return;
    std::error_code error;
    fs::remove(entry, error);  // a dangling link at most
    if (!error) fs::copy_file(data / name, entry, fs::copy_options::none, error);
    if (error) {
        fail("impossibile copiare " + (data / name).string() + " in " + entry.string() + ": " +
             system_reason(error));
    }
}

// The studio's own folder, made ready to run: created, missing programs linked, missing notes
// files copied.
fs::path studio_folder(const char* home, const fs::path& installed, const fs::path& earlier,
                       const fs::path& data) {
    std::error_code error;
    const fs::path folder = fs::absolute(home, error);
    if (!error) fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error)) {
        fail("impossibile creare la cartella " + folder.string() +
             " (PRIMOLA_HOME): " + (error ? system_reason(error) : "non è una cartella"));
    }
    for (const std::string_view program : primola::kSuitePrograms)
        link_missing_program(folder, installed, earlier, primola::program_file_of(program));
    for (const char* notes_file : kNotesFiles)
        copy_missing_notes_file(folder, data, notes_file);
    return folder;
}

// A relative printer file means one beside the user, as for any command, not in the suite's
// folder; "|command", "cups:destination", absolute paths and the default are left as they are.
void anchor_printer_path() {
    const char* setting = std::getenv(primola::kPrinterVariable);
    if (setting == nullptr || *setting == '\0' || *setting == '|' || *setting == '/') return;
    if (std::string_view(setting).starts_with(primola::kSpoolerPrefix)) return;
    std::error_code error;
    const fs::path absolute = fs::absolute(setting, error);
    if (!error) ::setenv(primola::kPrinterVariable, absolute.c_str(), 1);
}

void enter_folder(const fs::path& folder) {
    if (::chdir(folder.c_str()) != 0) {
        fail("impossibile entrare nella cartella " + folder.string() + ": " + system_reason(errno));
    }
}

sigset_t forwarded_signals() {
    sigset_t signals;
    ::sigemptyset(&signals);
    for (int signal_number : kForwardedSignals)
        ::sigaddset(&signals, signal_number);
    return signals;
}

void pass_on(int signal_number) {
    const int saved_errno = errno;
    if (suite_pid > 0) ::kill(suite_pid, signal_number);
    errno = saved_errno;
}

void forward_signals() {
    struct sigaction action {};
    action.sa_handler = pass_on;
    ::sigemptyset(&action.sa_mask);
    for (int signal_number : kForwardedSignals)
        ::sigaction(signal_number, &action, nullptr);
}

// The pipe on which the suite tells the user's cursor style: the suite writes on an end it
// inherits, the launcher keeps the other.
struct StyleChannel {
    primola::Descriptor read_end;
    // Closed once the suite has inherited it.
    primola::Descriptor write_end;
    // What the suite told so far.
    std::string told;
};

StyleChannel open_style_channel() {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    ::setenv(primola::kCursorPipeVariable, std::to_string(ends[1]).c_str(), 1);
    return {primola::Descriptor(ends[0]), primola::Descriptor(ends[1]), {}};
}

// The style the suite told, kept for every later way out; 0, the terminal's own default, when
// it told none.
int told_cursor_style(StyleChannel& channel) {
    std::array<char, 64> bytes{};
    ssize_t got = 0;
    while (channel.read_end.is_open() &&
           (got = ::read(channel.read_end.get(), bytes.data(), bytes.size())) > 0)
        channel.told.append(bytes.data(), static_cast<std::size_t>(got));
    const int style = std::atoi(channel.told.c_str());
    return style >= 0 && style <= primola::kHighestCursorStyle ? style : 0;
}

// The signals stay blocked until the handlers know the suite, so none is lost in between; the
// suite gets the dispositions the launcher was started with.
pid_t start_suite(const fs::path& program) {
    const sigset_t signals = forwarded_signals();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &signals, &previous);
    const pid_t launcher = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A launcher that died before the setting took hold is already gone.
        if (::prctl(PR_SET_PDEATHSIG, kLauncherGoneSignal) != 0 || ::getppid() != launcher) {
            std::_Exit(kLauncherFailure);
        }
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        ::execl(program.c_str(), program.filename().c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "primola: impossibile avviare %s: %s\n",
                     primola::visible_text(program.string()).c_str(), system_reason(errno).c_str());
        std::_Exit(kLauncherFailure);
    }
    if (pid < 0) {
        const int fork_error = errno;
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        fail("impossibile avviare il menu: " + system_reason(fork_error));
    }
    suite_pid = pid;
    forward_signals();
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return pid;
}

// The user's terminal as the launcher keeps it for the suite's ways out: the settings from
// before the suite, the window's own size when the suite will ask it to grow, and the user's
// cursor style as the suite tells it.
struct UsersTerminal {
    std::optional<termios> settings;
    std::optional<primola::WindowSize> own_window;
    StyleChannel style;
};

// The user's settings, taken before the suite changes them; none when not on a terminal.
std::optional<termios> terminal_settings() {
    termios settings{};
    if (::tcgetattr(STDIN_FILENO, &settings) != 0) return std::nullopt;
    return settings;
}

std::optional<primola::WindowSize> window_now() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return std::nullopt;
    }
    return primola::WindowSize{size.ws_row, size.ws_col};
}

// The window's size before the suite, when the suite will ask the terminal for a larger one.
std::optional<primola::WindowSize> smaller_window() {
    const std::optional<primola::WindowSize> size = window_now();
    if (!size || primola::holds_the_screen(*size)) return std::nullopt;
    return size;
}

std::string described(const char* name) {
    const char* value = ::tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return primola::without_padding(value);
}

// The strings of the user's TERM that give the terminal back, read once for every way out.
struct DescribedGiveBack {
    primola::GiveBackCodes codes;
    std::string set_style;  // Ss, to be filled in with a style
};

const std::optional<DescribedGiveBack>& described_give_back() {
    static const std::optional<DescribedGiveBack> kDescribed = []() {
        int error = 0;
        if (::setupterm(nullptr, STDOUT_FILENO, &error) != OK)
            return std::optional<DescribedGiveBack>();
        return std::optional<DescribedGiveBack>(DescribedGiveBack{
            {described("rmkx"), described("sgr0"), described("clear"),
             primola::visibility_codes(described("civis"), described("cnorm")).show,
             described("rmcup")},
            described("Ss")});
    }();
    return kDescribed;
}

// The bytes that give the terminal back, as the user's TERM spells them.
std::string give_back_sequence(int cursor_style, std::optional<primola::WindowSize> own_window) {
    const std::optional<DescribedGiveBack>& terminal = described_give_back();
    if (!terminal) return {};
    std::string set_style;
    if (!terminal->set_style.empty()) {
        const char* filled = ::tiparm(terminal->set_style.c_str(), cursor_style);
        if (filled != nullptr) set_style = primola::without_padding(filled);
    }
    return terminal_give_back(terminal->codes, set_style, own_window);
}

bool in_the_foreground() {
    return ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}

// A suite ended by a signal, or stopped by one it cannot see (SIGSTOP), had no chance to undo
// its modes, nor to give the window its own size back. A launcher in the background leaves the
// terminal to the job in the foreground.
void give_terminal_back(UsersTerminal& terminal) {
    if (!terminal.settings || !in_the_foreground()) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &*terminal.settings);
    if (::isatty(STDOUT_FILENO) == 0) return;
    const std::optional<primola::WindowSize> now = window_now();
    const std::optional<primola::WindowSize> own_window =
        now ? primola::size_to_give_back(*now, terminal.own_window) : std::nullopt;
    // A terminal that takes nothing more has nobody left to tell.
    [[maybe_unused]] const int unwritten = primola::write_all(
        STDOUT_FILENO, give_back_sequence(told_cursor_style(terminal.style), own_window));
}

bool same_settings(const termios& one, const termios& other) {
    return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag &&
           one.c_cflag == other.c_cflag && one.c_lflag == other.c_lflag &&
           std::equal(std::begin(one.c_cc), std::end(one.c_cc), std::begin(other.c_cc));
}

// A suite that stops by itself gives the terminal back first; one stopped by SIGSTOP leaves it
// in the suite's mode, which tells it.
bool still_in_the_suites_mode(const UsersTerminal& terminal) {
    termios now{};
    return terminal.settings && ::tcgetattr(STDIN_FILENO, &now) == 0 &&
           !same_settings(now, *terminal.settings);
}

// The job's process group has a shell to continue it: the launcher's parent is in the same
// session but in another group, as the system counts a group not orphaned.
bool a_shell_can_continue_it() {
    const pid_t parent = ::getppid();
    return ::getpgid(parent) != ::getpgrp() && ::getsid(parent) == ::getsid(0);
}

// The launcher stops with SIGSTOP, which nobody else sends it, so that its handler of SIGTSTP
// stays in place throughout: a stop sent to the whole job just as it is continued, before the
// launcher has run again, is passed on like any other and never stops the launcher ahead of
// the suite, with the suite still holding the terminal. Like a SIGTSTP, it leaves a group
// without a shell to continue it going at once.
void stop_as_by_default() {
    if (a_shell_can_continue_it()) ::raise(SIGSTOP);
}

// The suite has stopped (a stop passed on, or its own): the launcher stops too, so the shell
// takes the terminal back, as the user had it; the continue that wakes it is passed on to the
// suite, which takes its mode and screen again and draws the whole page.
void stop_with_the_suite(UsersTerminal& terminal) {
    if (still_in_the_suites_mode(terminal)) give_terminal_back(terminal);
    stop_as_by_default();
}

// How the suite ended: its status as waitpid tells it, and whether the operator left the menu
// with ESC. The break ends the other programs with status 0 too, so the program that ended the
// run tells them apart.
struct SuiteEnd {
    int status = 0;
    bool left_from_the_menu = false;
};

// The name of the program a process ran last, as the system keeps it until it is reaped.
std::string program_of(pid_t pid) {
    std::array<char, 64> name{};
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t got = ::read(fd, name.data(), name.size() - 1);
    ::close(fd);
    std::string text(name.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (text.ends_with('\n')) text.pop_back();
    return text;
}

// A forwarded signal interrupts the wait, which goes on until the suite itself has ended; the
// ended suite is looked at before it is reaped, and then no signal is passed on any more.
SuiteEnd wait_for(pid_t pid, UsersTerminal& terminal) {
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            fail("attesa del menu non riuscita: " + system_reason(errno));
        }
        if (info.si_code == CLD_STOPPED) {
            siginfo_t taken{};
            while (::waitid(P_PID, static_cast<id_t>(pid), &taken, WSTOPPED | WNOHANG) != 0 &&
                   errno == EINTR) {
            }
            stop_with_the_suite(terminal);
            continue;
        }
        const bool menu_ended = program_of(pid) == primola::program_file_of(primola::kMenuProgram);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        suite_pid = 0;
        return {status, menu_ended && WIFEXITED(status) && WEXITSTATUS(status) == 0};
    }
}

// A tilde that reached the launcher was quoted where the setting was made, so the shell left it
// as it is; taken literally it would make a folder named "~" wherever primola is started.
void refuse_literal_tilde(std::string_view home) {
    if (!home.starts_with('~')) return;
    std::string advice = "scrivere il percorso intero";
    if (home == "~" || home.starts_with("~/")) {
        advice += ", per esempio PRIMOLA_HOME=\"$HOME" + std::string(home.substr(1)) + "\"";
    }
    fail("PRIMOLA_HOME comincia con '~', che tra virgolette la shell lascia com'è: " + advice);
}

SuiteEnd run() {
    const char* home = std::getenv("PRIMOLA_HOME");
    if (home != nullptr) refuse_literal_tilde(home);
    const fs::path installation = prefix();
    const fs::path installed = installed_folder(installation);
    const fs::path folder = home != nullptr && *home != '\0'
                                ? studio_folder(home, installed, earlier_folder(installation),
                                                editable_notes_folder(installation))
                                : installed;
    anchor_printer_path();
    UsersTerminal terminal{terminal_settings(), smaller_window(), {}};
    enter_folder(folder);
    terminal.style = open_style_channel();
    const pid_t suite = start_suite(folder / primola::program_file_of(primola::kMenuProgram));
    terminal.style.write_end.reset();
    SuiteEnd end = wait_for(suite, terminal);
    if (WIFSIGNALED(end.status)) {
        give_terminal_back(terminal);
        end.status = 128 + WTERMSIG(end.status);
    } else {
        end.status = WEXITSTATUS(end.status);
    }
    return end;
}

// Started from the desktop: the window stays open after any end but ESC on the menu, with what
// was written last (a fatal report and the lines after it, the break, the launcher's own
// error), until Enter. Keys typed before the prompt do not close it.
void hold_the_window() {
    for (const int signal_number : kForwardedSignals)
        ::signal(signal_number, SIG_DFL);
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    std::fputs(kHoldPrompt, stdout);
    std::fflush(stdout);
    for (;;) {
        char typed = 0;
        const ssize_t got = ::read(STDIN_FILENO, &typed, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || typed == '\n' || typed == '\r') return;
    }
}

// The desktop entry's start: the suite in a terminal window of the screen's size, which keeps
// the cause of a failure readable. Returns only to fail.
void open_the_window() {
    const std::optional<primola::launcher::TerminalWindow> window =
        primola::launcher::terminal_window({own_path().string(), std::string(kHoldOption)});
    if (!window) fail("nessun emulatore di terminale trovato (x-terminal-emulator, xterm, ...)");
    std::vector<char*> arguments;
    for (const std::string& argument : window->arguments)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    ::execv(window->program.c_str(), arguments.data());
    fail("impossibile avviare " + window->program.string() + ": " + system_reason(errno));
}

// An answer that cannot be written (a full disk, a closed pipe) is a failure, not silence.
int answer(const char* text) {
    std::fputs(text, stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "primola: errore di scrittura: %s\n", system_reason(errno).c_str());
        return kLauncherFailure;
    }
    return 0;
}

// Ends with the usage status after the launcher's word on what is wrong.
int refuse(const std::string& why) {
    std::fprintf(stderr, "primola: %s\n", primola::visible_text(why).c_str());
    std::fputs(kUsageHint, stderr);
    return kUsageFailure;
}

// How the launcher was asked to start the suite.
enum class Start { FromAShell, OpenTheWindow, InTheWindow };

// Either the status of an option that answers and ends, or how to start.
struct Invocation {
    std::optional<int> answered;
    Start start = Start::FromAShell;
};

// The suite takes no arguments: only the options that answer and end and the desktop entry's
// are known, each alone; a first "--" ends the options.
Invocation read_options(int argc, char** argv) {
    if (argc < 2) return {};
    const std::string_view option = argv[1];
    if (option == "--") {
        if (argc == 2) return {};
        return {refuse(std::string("argomento non previsto: '") + argv[2] + "'")};
    }
    const bool alone = option == "--help" || option == "-h" || option == "--version" ||
                       option == kDesktopOption || option == kHoldOption;
    if (alone && argc > 2) {
        return {refuse("argomento di troppo dopo " + std::string(option) + ": '" + argv[2] + "'")};
    }
    if (option == "--help" || option == "-h") return {answer(kUsage)};
    if (option == "--version") return {answer("primola " PRIMOLA_VERSION "\n")};
    if (option == kDesktopOption) return {std::nullopt, Start::OpenTheWindow};
    if (option == kHoldOption) return {std::nullopt, Start::InTheWindow};
    if (option.starts_with('-')) {
        return {refuse(std::string("opzione non riconosciuta: '") + argv[1] + "'")};
    }
    return {refuse(std::string("argomento non previsto: '") + argv[1] + "'")};
}

}  // namespace

int main(int argc, char** argv) {
    const Invocation invocation = read_options(argc, argv);
    if (invocation.answered) return *invocation.answered;
    SuiteEnd end;
    try {
        if (invocation.start == Start::OpenTheWindow) open_the_window();
        end = run();
    } catch (const LaunchFailure& failure) {
        std::fprintf(stderr, "primola: %s\n", primola::visible_text(failure.message).c_str());
        end.status = kLauncherFailure;
    }
    if (invocation.start == Start::InTheWindow && !end.left_from_the_menu) hold_the_window();
    return end.status;
}
