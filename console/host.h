// SPDX-License-Identifier: GPL-3.0-or-later
// What the operating system does for a program: finds the programs and the notes files, hands
// over, ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_source.h"
#include "core/key_event.h"

namespace primola {

// What the operating system does at the end of a program's run.
class Host {
  public:
    virtual ~Host() = default;

    // The directory in which program and notes files are looked up: the current working
    // directory.
    virtual std::filesystem::path program_directory() const = 0;
    // The file of the named program in the program directory, checked to open and to hold a
    // program: a Failure when it does not.
    virtual std::filesystem::path checked_program_file(std::string_view name) const = 0;
    // The notes file of that name in the program directory, open for reading: a Failure when
    // it cannot be opened.
    virtual std::unique_ptr<ByteSource> open_notes_file(std::string_view name) const = 0;
    // Replaces this process by the program file, which gets the terminal as the suite keeps it
    // and the keys typed ahead, oldest first.
    [[noreturn]] void replace_process(const std::filesystem::path& program_file,
                                      const std::vector<KeyEvent>& typed_ahead) {
        do_replace_process(program_file, typed_ahead);
        std::abort();
    }
    // Undoes the start-up changes, leaves `transcript` readable on the terminal, ends the
    // process with the status.
    [[noreturn]] void end_process(int status, const std::string& transcript) {
        do_end_process(status, transcript);
        std::abort();
    }

  protected:
    // Neither returns: they end the process or, under test, throw.
    virtual void do_replace_process(const std::filesystem::path& program_file,
                                    const std::vector<KeyEvent>& typed_ahead) = 0;
    virtual void do_end_process(int status, const std::string& transcript) = 0;
};

}  // namespace primola
