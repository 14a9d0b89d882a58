// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/byte_source.h"

#include <algorithm>

namespace primola {

// Hands out a string piece by piece: a short last piece still returns true, the next call false.
bool MemoryByteSource::read_more(std::string& buffer, std::size_t wanted) {
    const std::size_t taken = std::min(wanted, bytes_.size() - position_);
    buffer.append(bytes_, position_, taken);
    position_ += taken;
    return taken > 0;
}

}  // namespace primola
