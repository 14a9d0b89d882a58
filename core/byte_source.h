// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes read in order from wherever they are kept: a file on the disk, or memory under test.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace primola {

class ByteSource {
  public:
    virtual ~ByteSource() = default;

    // Appends up to `wanted` more bytes to `buffer`; false once the end is reached. Raises the
    // Failure of a read that fails.
    virtual bool read_more(std::string& buffer, std::size_t wanted) = 0;
    // Starts again at the first byte.
    virtual void rewind() = 0;
    // What a failure's detail calls the bytes: a file's whole path; empty for bytes in memory.
    virtual std::string name() const { return {}; }
};

// Bytes held in memory.
class MemoryByteSource : public ByteSource {
  public:
    explicit MemoryByteSource(std::string bytes) : bytes_(std::move(bytes)) {}

    bool read_more(std::string& buffer, std::size_t wanted) override;
    void rewind() override { position_ = 0; }

  private:
    std::string bytes_;
    std::size_t position_ = 0;
};

}  // namespace primola
