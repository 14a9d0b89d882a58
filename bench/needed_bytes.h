// SPDX-License-Identifier: GPL-3.0-or-later
// The least a terminal needs to be sent to turn one screen into another: what the frame
// writer's output for a key is measured against.
#pragma once

#include <cstddef>
#include <vector>

#include "harness/pty_terminal.h"

namespace primola::bench {

// Every cell of a screen, row by row.
using Snapshot = std::vector<harness::CellView>;

Snapshot snapshot(const harness::PtyTerminal& terminal);

// The bytes that the cells changed from `before` to `after` need at least.
std::size_t needed_bytes(const Snapshot& before, const Snapshot& after, int rows, int cols);

}  // namespace primola::bench
