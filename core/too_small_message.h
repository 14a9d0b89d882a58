// SPDX-License-Identifier: GPL-3.0-or-later
// What a window smaller than the screen shows instead of the page: the whole sentence where it
// fits, shorter forms for smaller windows, every one naming the size the suite needs and the
// longer ones how to leave (Ctrl+C is the break, ESC then answers its prompt, or leaves the menu).
#pragma once

#include <string>
#include <vector>

namespace primola {

// The forms of the message for a window of `rows` by `columns`, in UTF-8, from the whole
// sentence to the shortest.
std::vector<std::string> too_small_message_forms(int rows, int columns);

}  // namespace primola
