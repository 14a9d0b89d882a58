// SPDX-License-Identifier: GPL-3.0-or-later
// The screen echo's job waited for at its end, which no page's row confirms: once the wait has
// lasted a moment, row 25 (which the pages never use) says that the echo is being printed, and
// that it waits behind other jobs when it does; the break and pause keys act all along.
#pragma once

#include <array>
#include <chrono>
#include <optional>

#include "console/console.h"
#include "core/printer_channel.h"
#include "core/screen.h"

namespace primola {

// How long the echo's job may keep the program waiting before row 25 says why.
inline constexpr std::chrono::milliseconds kEchoWaitShownAfter{300};

class EchoWait {
  public:
    explicit EchoWait(Console& console,
                      std::chrono::milliseconds shown_after = kEchoWaitShownAfter);
    // Row 25 as it was before the wait.
    ~EchoWait();
    EchoWait(const EchoWait&) = delete;
    EchoWait& operator=(const EchoWait&) = delete;

    // What the printer channel calls before each pause of the wait; raises the break.
    void operator()(JobWait wait);

  private:
    Console& console_;
    std::chrono::steady_clock::time_point shown_from_;
    std::array<Cell, Screen::kColumns> row_before_{};
    std::optional<JobWait> shown_;
};

// The screen echo goes into the channel, each run from on to off one job, whose end is waited
// for with an EchoWait.
void echo_into(Console& console, PrinterChannel& printer);

}  // namespace primola
