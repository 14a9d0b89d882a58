// SPDX-License-Identifier: GPL-3.0-or-later
// A step of the end-to-end tests of the screen echo, on a calculator in a terminal.
#pragma once

#include <gtest/gtest.h>

#include "harness/pty_terminal.h"

namespace primola::test_support {

// Switches the screen echo on with Ctrl+P and enters the name "Eco", which the echo prints;
// returns once the calculator waits for the height on row 12.
inline void echo_the_name_entry(harness::PtyTerminal& t) {
    t.send("\x10");
    t.send("Eco\r");
    ASSERT_TRUE(t.wait_until([](const harness::PtyTerminal& s) { return s.cursor().row == 12; }))
        << t.dump();
}

}  // namespace primola::test_support
