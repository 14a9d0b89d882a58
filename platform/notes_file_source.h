// SPDX-License-Identifier: GPL-3.0-or-later
// The notes files on the disk, as the notes reading takes them: their bytes, read in chunks.
#pragma once

#include <filesystem>
#include <memory>

#include "core/byte_source.h"

namespace primola {

// Opens the file for reading, without waiting for a pipe in its place; raises the Failure of a
// file that cannot be opened or is no regular file. Its reads raise Failure 57 when they fail.
std::unique_ptr<ByteSource> open_notes_file(const std::filesystem::path& path);

}  // namespace primola
