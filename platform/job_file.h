// SPDX-License-Identifier: GPL-3.0-or-later
// The whole-job ports' store: a job kept in an unnamed temporary file as it is sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/printer_io.h"

namespace primola {

// A print job collected whole before it goes out, in an unnamed temporary file: a job of any
// size weighs nothing on the program's memory.
class JobFile {
  public:
    JobFile() = default;
    ~JobFile() { close_quietly(fd_); }
    JobFile(const JobFile&) = delete;
    JobFile& operator=(const JobFile&) = delete;

    // Raises the printer's failure at `at` when the job cannot be kept (no room left).
    void append(std::uint8_t byte, std::string_view at);
    // The job so far; raises as append does.
    std::uint64_t size(std::string_view at);
    bool empty() const { return size_ == 0 && pending_.empty(); }
    // Everything appended, the file read from its start: its descriptor.
    int rewound(std::string_view at);
    // Forgets the job.
    void clear();

  private:
    void flush(std::string_view at);

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string pending_;
};

}  // namespace primola
