// SPDX-License-Identifier: GPL-3.0-or-later
// The suite's files from the ready-to-run folder in a fresh folder of their own, since the
// programs find each other and the notes files in the working directory, and the menu started
// there in a pseudo-terminal.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "harness/pty_terminal.h"
#include "harness/temp_dir.h"

namespace primola::harness {

// Linked files follow a rebuild at once; copied ones start without a link to resolve.
enum class Placing { Linked, Copied };

class SuiteFolder {
  public:
    // `files` of the ready-to-run folder `suite`, such as "PRIMOLA.EXE" and "QUIRNO".
    SuiteFolder(const std::filesystem::path& suite, std::initializer_list<const char*> files,
                Placing placing = Placing::Linked);

    const std::filesystem::path& path() const { return dir_.path(); }

    // The menu, drawn and waiting, with the printer at `printer`; throws std::runtime_error,
    // with the screen, when the menu is not drawn within 5 s.
    std::unique_ptr<PtyTerminal> start_menu(const std::string& printer) const;

    // The whole of a file the programs wrote in the folder, such as a printer file.
    std::string read(const std::string& file) const;

  private:
    TempDir dir_;
};

}  // namespace primola::harness
