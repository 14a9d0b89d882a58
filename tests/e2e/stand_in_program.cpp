// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a calculator of the suite: it waits for keys with the break check on every
// pass, as the calculators do, so the hand-over, the fatal report and the break stop can be
// tried in a real terminal.
//   ESC  back to PRIMOLA, as the calculators leave
//   f    a failure that nobody handles
//   g    the character set on rows 10 to 17, 32 codes a row (a blank for the codes that act),
//        and a blinking yellow text on row 18
//   r    a crash that runs out of stack
//   x    an exception that nothing expects, an internal error
//   other keys are shown by their code on row 7
#include "platform/program_main.h"

#include <stdexcept>

namespace {

volatile bool g_stop_running_away = false;

// Each call keeps a frame of its own until the stack is gone.
[[gnu::noinline]] int run_away(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (g_stop_running_away) return frame[0];
    return run_away(depth + 1) + frame[0];
}

void flow(primola::Program& program) {
    primola::Console& console = program.console;
    console.set_color(15, 1);
    console.clear_screen();
    console.move_cursor(3, 10, primola::CursorVisibility::Hidden);
    console.write_text("PROGRAMMA DI PROVA");
    for (;;) {
        console.poll_break();
        console.move_cursor(5, 10, primola::CursorVisibility::Shown);
        const primola::Text key = console.wait_key();
        if (key.empty()) continue;
        if (key == "\x1b") {
            console.set_color(7, 0);
            console.clear_screen();
            primola::run_program(program, "PRIMOLA");
        }
        if (key == "f") {
            throw primola::Failure(primola::FailureCode::DeviceUnavailable, "0003:0010");
        }
        if (key == "r") run_away(0);
        if (key == "x") throw std::logic_error("prova di errore");
        if (key == "g") {
            for (int code = 0; code < 256; ++code) {
                if (code % 32 == 0)
                    console.move_cursor(10 + code / 32, 1, primola::CursorVisibility::Hidden);
                const bool acts =
                    code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31);
                console.screen().write_char(acts ? ' ' : static_cast<std::uint8_t>(code));
            }
            console.set_color(16 + 14, 1);
            console.move_cursor(18, 1, primola::CursorVisibility::Hidden);
            console.write_text("LAMPEGGIA");
            console.set_color(15, 1);
        }
        console.move_cursor(7, 10, primola::CursorVisibility::Hidden);
        console.write_text("TASTO " + std::to_string(static_cast<unsigned char>(key[0])));
    }
}

}  // namespace

int main() {
    return primola::run_as_program("VELT", flow);
}
