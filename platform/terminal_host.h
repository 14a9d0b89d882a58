// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system under a real program: exec for the hand-over, exit for the end.
#pragma once

#include "console/program.h"
#include "platform/terminal_backend.h"

namespace primola {

class TerminalHost : public Host {
  public:
    explicit TerminalHost(TerminalBackend& terminal) : terminal_(terminal) {}
    std::filesystem::path program_directory() const override { return "."; }
    std::filesystem::path checked_program_file(std::string_view name) const override;
    std::unique_ptr<ByteSource> open_notes_file(std::string_view name) const override;

  private:
    void do_replace_process(const std::filesystem::path& program_file,
                            const std::vector<KeyEvent>& typed_ahead) override;
    void do_end_process(int status, const std::string& transcript) override;

    TerminalBackend& terminal_;
};

// The words of the load failure after the point of no return, by the error of exec.
struct LoadFailure {
    const char* error;
    const char* detail;
};
LoadFailure load_failure_for(int exec_errno);

}  // namespace primola
