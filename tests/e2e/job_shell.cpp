// SPDX-License-Identifier: GPL-3.0-or-later
// A shell with job control in its smallest form, to run as the session leader of a test's
// pseudo-terminal: it starts the command given as its arguments as a job in a process group of
// its own, in the terminal's foreground, and takes the terminal back whenever the job stops or
// ends, as an interactive shell does. After a stop it leaves the terminal's settings as the job
// left them, so that a test sees what the job itself gave back; after a job killed by a signal
// it puts its own back, as the shells do.
//   While it has the terminal it writes "[fermo]" or "[fine N]" (N: the job's status, 128 + n
//   for signal n), then the prompt "$ ", and reads a line: "fg" gives the terminal back to the
//   job and continues it; "bg" continues it in the background, the terminal kept, and prompts
//   again; "exit" (or the end of input) ends with the job's last status; any other line, an
//   empty one too, is answered "[?]" and the prompt again.
//   SIGTERM or SIGHUP for the shell kills the job's whole process group first.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t g_job = 0;

void end_with_the_job(int signal_number) {
    if (g_job > 0) ::killpg(g_job, SIGKILL);
    ::_exit(128 + signal_number);
}

void say(const std::string& text) {
    [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, text.data(), text.size());
}

// A line typed at the prompt, without its end; false at the end of input.
bool read_line(std::string& line) {
    line.clear();
    char ch = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &ch, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return !line.empty();
        if (ch == '\n' || ch == '\r') return true;
        line += ch;
    }
}

pid_t start_job(char** command) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        for (const int signal_number : {SIGTSTP, SIGTTIN, SIGTTOU, SIGINT, SIGQUIT})
            ::signal(signal_number, SIG_DFL);
        ::execvp(command[0], command);
        std::perror(command[0]);
        ::_exit(127);
    }
    if (pid > 0) {
        ::setpgid(pid, pid);
        ::tcsetpgrp(STDIN_FILENO, pid);
    }
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // The signals an interactive shell keeps off itself.
    for (const int signal_number : {SIGTSTP, SIGTTIN, SIGTTOU, SIGINT, SIGQUIT})
        ::signal(signal_number, SIG_IGN);
    ::signal(SIGTERM, end_with_the_job);
    ::signal(SIGHUP, end_with_the_job);
    termios own_settings{};
    const bool have_settings = ::tcgetattr(STDIN_FILENO, &own_settings) == 0;
    const pid_t job = start_job(argv + 1);
    if (job < 0) return 127;
    g_job = job;
    int last_status = 0;
    bool running = true;
    bool in_front = true;
    for (;;) {
        if (running && in_front) {
            int status = 0;
            if (::waitpid(job, &status, WUNTRACED) < 0) {
                if (errno == EINTR) continue;
                running = false;
            } else if (WIFSTOPPED(status)) {
                say("\r\n[fermo]\r\n");
                in_front = false;
            } else {
                last_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
                if (WIFSIGNALED(status) && have_settings) {
                    ::tcsetattr(STDIN_FILENO, TCSANOW, &own_settings);
                }
                say("\r\n[fine " + std::to_string(last_status) + "]\r\n");
                running = false;
            }
            ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        }
        say("$ ");
        std::string line;
        if (!read_line(line) || line == "exit") break;
        if (line == "fg" && running) {
            ::tcsetpgrp(STDIN_FILENO, job);
            ::killpg(job, SIGCONT);
            in_front = true;
        } else if (line == "bg" && running) {
            ::killpg(job, SIGCONT);
            in_front = false;
        } else {
            say("[?]\r\n");
        }
    }
    ::killpg(job, SIGKILL);
    return last_status;
}
