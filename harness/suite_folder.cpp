// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/suite_folder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "harness/suite_pages.h"

namespace primola::harness {

// Fills a temporary directory with the named files, linked or copied, runs the menu there and
// reads back what the programs leave; the directory goes with this object, so keep it alive while
// they run.
SuiteFolder::SuiteFolder(const std::filesystem::path& suite,
                         std::initializer_list<const char*> files, Placing placing) {
    for (const char* file : files) {
        if (placing == Placing::Copied) {
            std::filesystem::copy_file(suite / file, path() / file);
        } else {
            // The link stores its target as written, so a relative `suite` would be resolved from
            // the temporary directory.
            std::filesystem::create_symlink(suite / file, path() / file);
        }
    }
}

std::unique_ptr<PtyTerminal> SuiteFolder::start_menu(const std::string& printer) const {
    PtyOptions options;
    options.program = (path() / "PRIMOLA.EXE").string();
    options.cwd = path().string();
    options.env = {{"PRIMOLA_PRINTER", printer}};
    auto t = std::make_unique<PtyTerminal>(options);
    if (!t->wait_until(menu_drawn))
        throw std::runtime_error("the menu was not drawn:\n" + t->dump());
    return t;
}

std::string SuiteFolder::read(const std::string& file) const {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path() / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace primola::harness
