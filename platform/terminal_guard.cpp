// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>

#include "core/cursor_style.h"
#include "core/process_names.h"
#include "platform/child_process.h"
#include "platform/descriptor.h"
#include "platform/printer_io.h"

namespace primola::terminal_guard {

namespace {

// Everything the handlers touch is set up before they can run and read with plain calls only.
termios g_user_settings{};
termios g_suite_settings{};
bool g_have_settings = false;
std::array<char, 512> g_restore{};
std::size_t g_restore_length = 0;
// The restore sequence for each cursor style, while the terminal's answer is awaited.
std::array<std::array<char, 512>, kHighestCursorStyle + 1> g_restore_by_style{};
std::array<std::size_t, kHighestCursorStyle + 1> g_restore_by_style_length{};
volatile sig_atomic_t g_style_awaited = 0;
std::array<char, 256> g_answer_read{};
std::size_t g_answer_read_length = 0;
std::array<char, 256> g_resume{};
std::size_t g_resume_length = 0;
int g_redraw_pipe[2] = {-1, -1};
// The suite's mode is on; and a stop has given the terminal back to the user meanwhile.
volatile sig_atomic_t g_in_suite_mode = 0;
volatile sig_atomic_t g_given_back = 0;
volatile sig_atomic_t g_stop_asked = 0;
// A crash from a stack overflow has no stack left for the handler but this one.
alignas(16) std::array<char, 64 * 1024> g_signal_stack{};

constexpr std::array<int, 9> kFatalSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                           SIGBUS,  SIGFPE, SIGILL, SIGABRT};
// How long a way out waits for a terminal that takes nothing: nobody may be reading it.
constexpr long kMostWaitForTerminalMs = 200;
// How long a way out waits for the terminal's answer on the cursor style still to come.
constexpr long kMostWaitForStyleMs = 100;

// The signals that come from outside, not from a fault of the program itself.
sigset_t outside_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP})
        sigaddset(&signals, signal_number);
    return signals;
}

long now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1'000'000;
}

// Writes without ever blocking for long, on a description of the terminal of its own that does
// not block, so that the user's shell, which shares standard output's, is not touched. Where
// the terminal cannot be opened again, standard output is written only while it has room.
void write_bounded(const char* data, std::size_t length) {
    const Descriptor own_description(
        ::open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    const bool own = own_description.is_open();
    const int fd = own ? own_description.get() : STDOUT_FILENO;
    const long deadline = now_ms() + kMostWaitForTerminalMs;
    while (length > 0) {
        const long left = deadline - now_ms();
        if (left <= 0) break;
        pollfd output{fd, POLLOUT, 0};
        const int ready = ::poll(&output, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (output.revents & (POLLERR | POLLHUP | POLLNVAL))) break;
        const ssize_t written = ::write(fd, data, own ? length : std::min<std::size_t>(length, 64));
        if (written < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (written <= 0) break;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Reads the terminal's answers still to come off the terminal for up to kMostWaitForStyleMs, so
// that none of them reaches the shell either; the style they name, if any.
std::optional<int> style_answered_now() {
    std::array<char, 256> seen{};
    std::size_t got = std::min(g_answer_read_length, seen.size());
    std::memcpy(seen.data(), g_answer_read.data(), got);
    const long deadline = now_ms() + kMostWaitForStyleMs;
    while (got < seen.size()) {
        const long left = deadline - now_ms();
        if (left <= 0) break;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(input.revents & POLLIN)) break;
        const ssize_t count = ::read(STDIN_FILENO, seen.data() + got, seen.size() - got);
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
        if (answers_seen(std::string_view(seen.data(), got)).over) break;
    }
    return answers_seen(std::string_view(seen.data(), got)).style;
}

// Restores the terminal, then dies of the same signal so the parent sees what happened.
void on_fatal_signal(int signal_number) {
    restore_now();
    // Nothing of a report the operator was never told of comes out after the program.
    end_child_groups_now();
    take_back_unfinished_report_now();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

void ask_for_redraw() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_redraw_pipe[1], &byte, 1);
}

bool same_settings(const termios& one, const termios& other) {
    return one.c_iflag == other.c_iflag && one.c_oflag == other.c_oflag &&
           one.c_cflag == other.c_cflag && one.c_lflag == other.c_lflag &&
           std::equal(std::begin(one.c_cc), std::end(one.c_cc), std::begin(other.c_cc));
}

// The terminal left the suite's mode while the program was stopped: it was given back, by the
// program itself or, after a stop the program cannot see (SIGSTOP), by the launcher.
bool given_back_meanwhile() {
    termios now{};
    return g_given_back != 0 ||
           (::tcgetattr(STDIN_FILENO, &now) == 0 && !same_settings(now, g_suite_settings));
}

// The suite's mode and screen again after a stop, once the program has the terminal's
// foreground: continued in the background, it waits for the continue that brings it to the
// front, writing nothing while the terminal is another's.
void take_terminal_again() {
    if (g_in_suite_mode == 0) return;
    if (given_back_meanwhile()) g_given_back = 1;
    if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_suite_settings);
    if (g_given_back != 0) {
        g_given_back = 0;
        write_bounded(g_resume.data(), g_resume_length);
    }
    ask_for_redraw();
}

// The stop itself, as if the program had no handler; where it does not happen (a process group
// without a shell to continue it) the program goes on at once. The stop is raised while held,
// so that it is one with any copy already on its way (a stop sent to the whole process group
// and passed on by the launcher too): one continue wakes the program, and no copy is left to
// stop it again.
void stop_as_by_default() {
    sigset_t stop_signal;
    sigemptyset(&stop_signal);
    sigaddset(&stop_signal, SIGTSTP);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &stop_signal, &before);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction own {};
    ::sigaction(SIGTSTP, &stop, &own);
    ::raise(SIGTSTP);
    sigset_t stopping = before;
    sigdelset(&stopping, SIGTSTP);
    ::sigprocmask(SIG_SETMASK, &stopping, nullptr);
    ::sigaction(SIGTSTP, &own, nullptr);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// While the program holds the terminal the stop is left to the program's own thread, which
// lets the terminal's answers still to come in first and never stops in the middle of a code.
void on_stop(int) {
    const int saved_errno = errno;
    if (g_in_suite_mode != 0) {
        g_stop_asked = 1;
        ask_for_redraw();
    } else {
        stop_as_by_default();
    }
    errno = saved_errno;
}

void on_continue(int) {
    const int saved_errno = errno;
    take_terminal_again();
    errno = saved_errno;
}

void on_resize(int) {
    const int saved_errno = errno;
    ask_for_redraw();
    errno = saved_errno;
}

void handle(int signal_number, void (*handler)(int), int flags, std::initializer_list<int> held) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (const int other : held)
        sigaddset(&action.sa_mask, other);
    action.sa_handler = handler;
    action.sa_flags = flags;
    ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install(const termios* handed_on_user_settings) {
    if (handed_on_user_settings != nullptr) {
        g_user_settings = *handed_on_user_settings;
        g_have_settings = true;
    } else {
        g_have_settings = ::tcgetattr(STDIN_FILENO, &g_user_settings) == 0;
    }
    if (g_redraw_pipe[0] < 0 && ::pipe2(g_redraw_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_redraw_pipe[0] = g_redraw_pipe[1] = -1;
    }
    stack_t signal_stack{};
    signal_stack.ss_sp = g_signal_stack.data();
    signal_stack.ss_size = g_signal_stack.size();
    const bool have_signal_stack = ::sigaltstack(&signal_stack, nullptr) == 0;
    for (int signal_number : kFatalSignals)
        handle(signal_number, on_fatal_signal, SA_RESETHAND | (have_signal_stack ? SA_ONSTACK : 0),
               {});
    // The stop and the continue never run into each other.
    handle(SIGTSTP, on_stop, SA_RESTART, {SIGCONT});
    // A read of the keys stopped in the background is not taken up again after the continue, so
    // that the key wait sees at once that the page is to be drawn.
    handle(SIGCONT, on_continue, 0, {SIGTSTP});
    handle(SIGWINCH, on_resize, SA_RESTART, {});
    // A printer command that goes away must give an error, not kill the program.
    ::signal(SIGPIPE, SIG_IGN);
}

// The handlers are held off meanwhile, so that none of them writes half an old sequence.
void set_restore_sequence(std::string_view bytes) {
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal_number : kFatalSignals)
        sigaddset(&handled, signal_number);
    sigaddset(&handled, SIGTSTP);
    sigaddset(&handled, SIGCONT);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &handled, &before);
    g_restore_length = std::min(bytes.size(), g_restore.size());
    std::memcpy(g_restore.data(), bytes.data(), g_restore_length);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void set_restore_sequences_by_style(std::span<const std::string> by_style) {
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal_number : kFatalSignals)
        sigaddset(&handled, signal_number);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &handled, &before);
    g_style_awaited = by_style.size() == g_restore_by_style.size() ? 1 : 0;
    for (std::size_t style = 0; g_style_awaited != 0 && style < by_style.size(); ++style) {
        const std::size_t length = std::min(by_style[style].size(), g_restore.size());
        std::memcpy(g_restore_by_style[style].data(), by_style[style].data(), length);
        g_restore_by_style_length[style] = length;
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Appends with the handlers held off; called with them held off or from the program's thread.
void append_answer_bytes(std::string_view bytes) {
    const std::size_t room = g_answer_read.size() - g_answer_read_length;
    const std::size_t kept = std::min(bytes.size(), room);
    std::memcpy(g_answer_read.data() + g_answer_read_length, bytes.data(), kept);
    g_answer_read_length += kept;
}

sigset_t fatal_signals() {
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal_number : kFatalSignals)
        sigaddset(&handled, signal_number);
    return handled;
}

void record_answer_bytes(std::string_view bytes) {
    const sigset_t handled = fatal_signals();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &handled, &before);
    append_answer_bytes(bytes);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

long read_terminal(char* buffer, std::size_t size) {
    if (g_style_awaited == 0) return ::read(STDIN_FILENO, buffer, size);
    const sigset_t handled = fatal_signals();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &handled, &before);
    const ssize_t got = ::read(STDIN_FILENO, buffer, size);
    if (got > 0) append_answer_bytes(std::string_view(buffer, static_cast<std::size_t>(got)));
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return got;
}

void set_resume_sequence(std::string_view bytes) {
    sigset_t job_control;
    sigemptyset(&job_control);
    sigaddset(&job_control, SIGTSTP);
    sigaddset(&job_control, SIGCONT);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &job_control, &before);
    g_resume_length = std::min(bytes.size(), g_resume.size());
    std::memcpy(g_resume.data(), bytes.data(), g_resume_length);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void restore_now() {
    g_in_suite_mode = 0;
    const std::optional<int> style =
        g_style_awaited != 0 ? style_answered_now() : std::optional<int>();
    if (style) {
        const auto index = static_cast<std::size_t>(*style);
        write_bounded(g_restore_by_style[index].data(), g_restore_by_style_length[index]);
    } else {
        write_bounded(g_restore.data(), g_restore_length);
    }
    if (g_have_settings) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_user_settings);
}

void restore_settings() {
    g_in_suite_mode = 0;
    if (g_have_settings) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_user_settings);
}

bool user_settings(termios& settings) {
    if (g_have_settings) settings = g_user_settings;
    return g_have_settings;
}

void enter_suite_mode() {
    if (!g_have_settings) return;
    termios settings = g_user_settings;
    settings.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP | BRKINT | PARMRK);
    settings.c_oflag &= ~ONLCR;
    settings.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    for (const int signal_key : {VINTR, VQUIT, VSUSP})
        settings.c_cc[signal_key] = _POSIX_VDISABLE;
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    g_suite_settings = settings;
    g_in_suite_mode = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

// A stop asked and not yet taken is left waiting for the next program, which takes it once its
// handlers can.
void hold_signals() {
    const sigset_t signals = outside_signals();
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    if (g_stop_asked != 0) {
        g_stop_asked = 0;
        ::raise(SIGTSTP);
    }
}

void release_signals() {
    const sigset_t signals = outside_signals();
    ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

int redraw_fd() {
    return g_redraw_pipe[0];
}

void drain_redraw() {
    std::array<char, 64> sink{};
    while (::read(g_redraw_pipe[0], sink.data(), sink.size()) > 0) {
    }
}

bool stop_asked() {
    return g_stop_asked != 0;
}

bool given_back() {
    return g_given_back != 0;
}

// The continue's own handler waits until the terminal is the suite's again; a copy of the stop
// that comes meanwhile is this stop.
void stop_now() {
    sigset_t job_control;
    sigemptyset(&job_control);
    sigaddset(&job_control, SIGCONT);
    sigaddset(&job_control, SIGTSTP);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &job_control, &before);
    g_stop_asked = 0;
    if (g_in_suite_mode == 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    write_bounded(g_restore.data(), g_restore_length);
    if (g_have_settings) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_user_settings);
    g_given_back = 1;
    stop_as_by_default();
    take_terminal_again();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace primola::terminal_guard
