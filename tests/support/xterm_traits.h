// SPDX-License-Identifier: GPL-3.0-or-later
// A terminal as xterm's description has it, for the frame writer's tests.
#pragma once

#include "core/frame_writer.h"

namespace primola::test_support {

// In the theme's sixteen colours, to keep the codes short.
inline TerminalTraits xterm_traits() {
    TerminalTraits traits;
    traits.depth = ColorDepth::Sixteen;
    traits.erase_keeps_colors = true;
    traits.erase_cells = true;
    traits.erase_to_line_end = true;
    traits.reset_attributes = "\x1b(B\x1b[m";
    traits.clear = "\x1b[H\x1b[2J";
    traits.hide_cursor = "\x1b[?25l";
    traits.show_cursor = "\x1b[?25h";
    traits.back_space = "\b";
    traits.block_cursor = "\x1b[1 q";
    traits.underline_cursor = "\x1b[3 q";
    return traits;
}

}  // namespace primola::test_support
