// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/program.h"

#include <algorithm>
#include <chrono>

#include "core/colors.h"
#include "core/cp437.h"
#include "core/failure.h"
#include "core/program_names.h"
#include "core/visible_text.h"

namespace primola {

namespace {

constexpr std::string_view kKeyPrompt = "Press any key to return to system";
constexpr std::string_view kBreakText = "*Break*";
constexpr std::chrono::milliseconds kPromptPause{250};
constexpr std::uint8_t kLineEnd = 13;
constexpr int kExitOk = 0;

// Delivers the echo, closes the files and the printer and removes the keyboard watch. A printer
// that fails only now raises its Failure here; the watch is removed last, so that the break
// still ends a wait of the printer's meanwhile (its job cancelled), and raises the break here.
void undo_start_up(Program& program) {
    try {
        program.console.stop_echo();
        program.close_files();
    } catch (...) {
        program.console.end_keyboard_watch();
        throw;
    }
    program.console.end_keyboard_watch();
}

// What the system said, in the transcript's CP437, its control characters shown.
std::string detail_lines(const std::string& said) {
    if (said.empty()) return {};
    std::string detail = utf8_to_cp437_lossy(visible_text(said, true));
    if (detail.back() != '\n') detail += '\n';
    return detail;
}

// Shows the key prompt that ends the fatal report and the break stop, waits for a key and ends the
// process. A printer failure met while closing is not shown on the screen any more, but is left in
// the transcript.
[[noreturn]] void prompt_and_end(Program& program, int status, std::string transcript) {
    Console& console = program.console;
    try {
        undo_start_up(program);
    } catch (const Failure& late) {
        program.close_files();
        transcript += std::string(failure_message(late.code())) +
                      location_phrase(program.name, late.place()) + '\n' +
                      detail_lines(late.detail());
    } catch (const BreakStop& stop) {
        // The program is ending already: the break only gave up the printer's job.
        program.close_files();
        transcript += detail_lines(stop.detail);
    }
    console.screen().write_char(kLineEnd);
    console.write_text(kKeyPrompt, false);
    transcript += kKeyPrompt;
    transcript += '\n';
    console.pause(kPromptPause);
    console.discard_keys();
    while (console.wait_key().empty()) {
    }
    console.screen().write_char(kLineEnd);
    console.flush();
    program.host.end_process(status, transcript);
}

}  // namespace

std::string location_phrase(std::string_view program_name, std::string_view place) {
    std::string module(program_name);
    module.resize(std::max<std::size_t>(module.size(), 8), ' ');
    return " in module " + module + " at address " + std::string(place);
}

void run_program(Program& program, std::string_view name) {
    const std::filesystem::path file = program.host.checked_program_file(name);
    // A printer failure met while closing reaches the caller like any other Failure.
    undo_start_up(program);
    program.console.flush();
    program.host.replace_process(file, program.console.take_unread_keys());
}

void hand_over_to_menu(Program& program) {
    program.console.poll_break();
    program.console.set_color(color::kGrey, color::kBlack);
    program.console.clear_screen();
    run_program(program, kMenuProgram);
}

void end_program(Program& program) {
    try {
        undo_start_up(program);
    } catch (const Failure& failure) {
        report_failure(program, failure);
    } catch (const BreakStop& stop) {
        stop_on_break(program, stop.detail);
    }
    program.console.flush();
    program.host.end_process(kExitOk, {});
}

void report_failure(Program& program, const Failure& failure) {
    Console& console = program.console;
    const std::string line = std::string(failure_message(failure.code())) +
                             location_phrase(program.name, failure.place());
    console.screen().write_char(kLineEnd);
    console.write_text(line, true);
    prompt_and_end(program, kFailureExitStatus,
                   line + '\n' + detail_lines(failure.detail()) + '\n');
}

void stop_on_break(Program& program, const std::string& detail) {
    program.console.discard_keys();
    program.console.write_text(kBreakText, false);
    std::string transcript = std::string(kBreakText) + '\n';
    if (!detail.empty()) transcript += detail_lines(detail) + '\n';
    prompt_and_end(program, kExitOk, transcript);
}

}  // namespace primola
