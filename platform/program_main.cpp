// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_main.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "console/echo_wait.h"
#include "core/failure.h"
#include "core/visible_text.h"
#include "platform/child_process.h"
#include "platform/printer_io.h"
#include "platform/printer_ports.h"
#include "platform/terminal_backend.h"
#include "platform/terminal_guard.h"
#include "platform/terminal_host.h"

namespace primola {

namespace {

// Ends on an exception nobody expected: puts the terminal back first, then writes the reason where
// the user can read it.
[[noreturn]] void on_terminate() {
    terminal_guard::restore_now();
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "errore interno: %s\n", error.what());
        } catch (...) {
        }
    }
    std::abort();
}

// The terminal hung up: nobody is left to read a report.
[[noreturn]] void end_on_hang_up() {
    terminal_guard::restore_now();
    end_child_groups_now();
    take_back_unfinished_report_now();
    ::signal(SIGHUP, SIG_DFL);
    ::raise(SIGHUP);
    std::_Exit(kFailureExitStatus);
}

// Runs the flow on the terminal, with a printer channel when the program prints; the channel's
// waits look up to the keyboard, and it is closed with the program.
int run_on_terminal(std::string_view name, bool prints,
                    const std::function<void(Program&, PrinterChannel*)>& flow) {
    const std::string program_name(name);
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDOUT_FILENO) == 0) {
        std::fprintf(stderr, "%s: serve un terminale (ingresso e uscita standard)\n",
                     program_name.c_str());
        return kFailureExitStatus;
    }
    std::string error;
    std::unique_ptr<TerminalBackend> terminal = TerminalBackend::open(error);
    if (!terminal) {
        std::fprintf(stderr, "%s: %s\n", program_name.c_str(), visible_text(error).c_str());
        return kFailureExitStatus;
    }
    std::set_terminate(on_terminate);
    TerminalHost host(*terminal);
    Console console(*terminal);
    Program program{name, console, host};
    std::optional<PrinterChannel> printer;
    if (prints) {
        printer.emplace(
            printer_opener_from_environment([&console] { console.look_up_from_wait(); }), name);
        program.close_files = [&printer] { printer->close(); };
        echo_into(console, *printer);
    }
    try {
        try {
            flow(program, printer ? &*printer : nullptr);
        } catch (const Failure& failure) {
            report_failure(program, failure);
        } catch (const BreakStop& stop) {
            stop_on_break(program, stop.detail);
        }
    } catch (const TerminalGone&) {
        end_on_hang_up();
    }
    end_program(program);
}

}  // namespace

int run_as_program(std::string_view name, void (*flow)(Program&)) {
    return run_on_terminal(name, false,
                           [flow](Program& program, PrinterChannel*) { flow(program); });
}

int run_as_program(std::string_view name, void (*flow)(Program&, PrinterChannel&)) {
    return run_on_terminal(
        name, true, [flow](Program& program, PrinterChannel* printer) { flow(program, *printer); });
}

}  // namespace primola
