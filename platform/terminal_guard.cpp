#include "platform/terminal_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/child_process.h"
#include "platform/printer_io.h"

namespace primola::terminal_guard {

namespace {

// Everything the handlers touch is set up before they can run and read with plain calls only.
termios g_user_settings{};
bool g_have_settings = false;
std::array<char, 512> g_restore{};
std::size_t g_restore_length = 0;
int g_resize_pipe[2] = {-1, -1};
// A crash from a stack overflow has no stack left for the handler but this one.
alignas(16) std::array<char, 64 * 1024> g_signal_stack{};

constexpr std::array<int, 9> kFatalSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                           SIGBUS,  SIGFPE, SIGILL, SIGABRT};

// The fatal signals that come from outside, not from a fault of the program itself.
sigset_t outside_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        sigaddset(&signals, signal_number);
    return signals;
}

void write_all(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0) return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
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

void on_resize(int) {
    const int saved_errno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_resize_pipe[1], &byte, 1);
    errno = saved_errno;
}

}  // namespace

void install(const termios* handed_on_user_settings) {
    if (handed_on_user_settings != nullptr) {
        g_user_settings = *handed_on_user_settings;
        g_have_settings = true;
    } else {
        g_have_settings = ::tcgetattr(STDIN_FILENO, &g_user_settings) == 0;
    }
    if (g_resize_pipe[0] < 0 && ::pipe2(g_resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_resize_pipe[0] = g_resize_pipe[1] = -1;
    }
    stack_t signal_stack{};
    signal_stack.ss_sp = g_signal_stack.data();
    signal_stack.ss_size = g_signal_stack.size();
    const bool have_signal_stack = ::sigaltstack(&signal_stack, nullptr) == 0;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_fatal_signal;
    action.sa_flags = SA_RESETHAND | (have_signal_stack ? SA_ONSTACK : 0);
    for (int signal_number : kFatalSignals)
        ::sigaction(signal_number, &action, nullptr);
    struct sigaction resize {};
    sigemptyset(&resize.sa_mask);
    resize.sa_handler = on_resize;
    resize.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &resize, nullptr);
    // A printer command that goes away must give an error, not kill the program.
    ::signal(SIGPIPE, SIG_IGN);
}

// The handlers are held off meanwhile, so that none of them writes half an old sequence.
void set_restore_sequence(std::string_view bytes) {
    sigset_t fatal;
    sigemptyset(&fatal);
    for (int signal_number : kFatalSignals)
        sigaddset(&fatal, signal_number);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &fatal, &before);
    g_restore_length = std::min(bytes.size(), g_restore.size());
    std::memcpy(g_restore.data(), bytes.data(), g_restore_length);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void restore_now() {
    write_all(STDOUT_FILENO, g_restore.data(), g_restore_length);
    restore_settings();
}

void restore_settings() {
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
    ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
}

void hold_signals() {
    const sigset_t signals = outside_signals();
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
}

void release_signals() {
    const sigset_t signals = outside_signals();
    ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

int resize_fd() {
    return g_resize_pipe[0];
}

void drain_resize() {
    std::array<char, 64> sink{};
    while (::read(g_resize_pipe[0], sink.data(), sink.size()) > 0) {
    }
}

}  // namespace primola::terminal_guard
