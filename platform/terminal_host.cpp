// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal_host.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/cp437.h"
#include "core/failure.h"
#include "platform/notes_file_source.h"
#include "platform/program_file.h"
#include "platform/suite_mark.h"
#include "platform/terminal_guard.h"

namespace primola {

// Replaces the running program with another by exec, or ends it after printing its report. A
// program that carries the suite's mark is handed the terminal together with the keys typed ahead;
// for another the terminal is given up and the signals reset first. Control comes back from execv
// only when it fails: the terminal is then restored, and the process prints the two lines
// load_failure_for picks and exits.
LoadFailure load_failure_for(int exec_errno) {
    switch (exec_errno) {
        case ENOEXEC:
        case ELIBBAD:
        case EACCES:
        case ETXTBSY:
        case EISDIR:
            return {"run-time error R6006", "- bad format on exec"};
        case E2BIG:
            return {"run-time error R6007", "- bad environment on exec"};
        default:
            return {"run-time error R6005", "- not enough memory on exec"};
    }
}

namespace {

// What a program started by the user has: no signal blocked, none ignored.
void give_signals_back() {
    // The signal mask and ignored signals survive exec, while caught ones fall back to their
    // defaults by themselves, so only the mask and SIGPIPE are reset here.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
}

}  // namespace

std::filesystem::path TerminalHost::checked_program_file(std::string_view name) const {
    return check_program_file(name, program_directory());
}

std::unique_ptr<ByteSource> TerminalHost::open_notes_file(std::string_view name) const {
    return primola::open_notes_file(program_directory() / name);
}

void TerminalHost::do_replace_process(const std::filesystem::path& program_file,
                                      const std::vector<KeyEvent>& typed_ahead) {
    const std::string file = program_file.string();
    const std::string name = program_file.filename().string();
    char* const arguments[] = {const_cast<char*>(name.c_str()), nullptr};
    if (carries_suite_mark(program_file)) {
        terminal_.hand_over(typed_ahead);
    } else {
        terminal_.give_up_for_another_program();
        give_signals_back();
    }
    ::execv(file.c_str(), arguments);
    // Read errno before anything else, since the calls below may overwrite it; EACCES, for
    // example, gives R6006.
    const LoadFailure failure = load_failure_for(errno);
    terminal_.restore();
    // A signal held until now is delivered here, so this comes after the terminal is back.
    terminal_guard::release_signals();
    std::printf("\n%s\n%s\n", failure.error, failure.detail);
    std::fflush(stdout);
    std::exit(kFailureExitStatus);
}

// The report stays readable on the user's own screen after the suite's screen is gone: its
// glyphs in UTF-8, its line ends as the terminal's.
void TerminalHost::do_end_process(int status, const std::string& transcript) {
    terminal_.restore();
    std::fputs(cp437_to_utf8(transcript).c_str(), stdout);
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace primola
