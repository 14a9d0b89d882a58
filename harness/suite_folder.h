// The built programs linked into a fresh folder, since the suite finds its programs in the
// working directory, and the menu started there in a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>

#include "harness/pty_terminal.h"
#include "harness/temp_dir.h"

namespace primola::e2e {

class SuiteFolder {
  public:
    SuiteFolder(std::initializer_list<const char*> programs) {
        for (const char* program : programs) {
            std::filesystem::create_symlink(std::filesystem::path(PRIMOLA_SUITE_DIR) / program,
                                            path() / program);
        }
    }

    const std::filesystem::path& path() const { return dir_.path(); }

    // The menu, drawn and waiting, with the printer at `printer`.
    std::unique_ptr<PtyTerminal> start_menu(const std::string& printer) const {
        PtyOptions options;
        options.program = (path() / "PRIMOLA.EXE").string();
        options.cwd = path().string();
        options.env = {{"PRIMOLA_PRINTER", printer}};
        auto t = std::make_unique<PtyTerminal>(options);
        EXPECT_TRUE(t->wait_until(menu_drawn)) << t->dump();
        return t;
    }

    // The whole of a file the programs wrote in the folder, such as a printer file.
    std::string read(const std::string& file) const {
        std::ifstream in(path() / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The menu's page complete, entry 2 highlighted as at every start, the cursor hidden.
    static bool menu_drawn(const PtyTerminal& t) {
        return t.text_at(15, 25, 11) == "-> IL B M I" && t.text_at(24, 79, 1) == "╝" &&
               !t.cursor().visible;
    }

    // The fatal report's key prompt, anywhere on the screen.
    static bool key_prompt_shown(const PtyTerminal& t) {
        return t.screen_text().find("Press any key to return to system") != std::string::npos;
    }

  private:
    testing::TempDir dir_;
};

}  // namespace primola::e2e
