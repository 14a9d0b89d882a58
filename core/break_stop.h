// SPDX-License-Identifier: GPL-3.0-or-later
// The break stop: how a wait that the break key ends leaves, through a printer's wait too.
#pragma once

#include <string>

namespace primola {

// Raised by the break check when the break key was pressed: the program ends with the break
// stop. A printer's wait that it ends fills in what the wait gave up.
struct BreakStop {
    // What the stop gave up on its way out, for the lines after "*Break*".
    std::string detail;
};

}  // namespace primola
