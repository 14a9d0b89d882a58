// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/echo_wait.h"

#include <string_view>

#include "core/colors.h"

namespace primola {

namespace {

// Tells the user that the end of the screen echo is being waited for, without freezing the
// keyboard. echo_into gives the console two callbacks: one passes echoed bytes to the printer, the
// other ends the job with an EchoWait that the channel calls while it waits. The EchoWait saves
// the notice row when built, overwrites it once the wait has lasted long enough, and puts it back
// when destroyed.
constexpr int kNoticeRow = Screen::kRows;
constexpr std::string_view kEchoPrinting = " In stampa l'eco dello schermo...";
constexpr std::string_view kEchoBehindOthers =
    " In stampa l'eco dello schermo, dopo altri lavori...";
// The colours of the pages' own " In stampa...".
constexpr std::uint8_t kNoticeColors = make_attribute(color::kLightCyan, color::kBlue);

}  // namespace

EchoWait::EchoWait(Console& console, std::chrono::milliseconds shown_after)
    : console_(console), shown_from_(std::chrono::steady_clock::now() + shown_after) {
    for (int column = 1; column <= Screen::kColumns; ++column)
        row_before_[column - 1] = console_.screen().cell(kNoticeRow, column);
}

EchoWait::~EchoWait() {
    // A wait too short to show the notice never touched the row.
    if (!shown_) return;
    for (int column = 1; column <= Screen::kColumns; ++column)
        console_.screen().put_cell(kNoticeRow, column, row_before_[column - 1]);
}

void EchoWait::operator()(JobWait wait) {
    // shown_ starts empty and so differs from both states; afterwards the row is written again
    // only when the state changes.
    if (shown_ != wait && std::chrono::steady_clock::now() >= shown_from_) {
        const std::string_view words =
            wait == JobWait::BehindOthers ? kEchoBehindOthers : kEchoPrinting;
        for (int column = 1; column <= Screen::kColumns; ++column) {
            const std::size_t at = static_cast<std::size_t>(column - 1);
            // Past the words the saved cells return, so the shorter notice leaves no tail of the
            // longer one.
            const Cell cell = at < words.size()
                                  ? Cell{static_cast<std::uint8_t>(words[at]), kNoticeColors}
                                  : row_before_[at];
            console_.screen().put_cell(kNoticeRow, column, cell);
        }
        shown_ = wait;
        // On the terminal at once: the printer may take a while.
        console_.flush();
    }
    // Runs on every call, even before the notice is due.
    console_.look_up_from_wait();
}

void echo_into(Console& console, PrinterChannel& printer) {
    console.set_echo_sink([&printer](std::string_view bytes) { printer.echo(bytes); },
                          [&console, &printer] {
                              EchoWait wait(console);
                              printer.end_echo([&wait](JobWait job_wait) { wait(job_wait); });
                          });
}

}  // namespace primola
