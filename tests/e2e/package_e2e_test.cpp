// SPDX-License-Identifier: GPL-3.0-or-later
// The Debian packages as dpkg-buildpackage made them, in the folder PRIMOLA_PACKAGES names
// (./scripts/check-package runs this test after building them): the suite's fields and files,
// the package unpacked and started from its own folder, and its debugging symbols in the
// package debhelper makes beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "harness/temp_dir.h"
#include "tests/e2e/installed_suite.h"

namespace primola::e2e {
namespace {

using primola::harness::TempDir;

// The one package in `folder` whose file name begins with `name` and a "_".
fs::path package_named(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    // With the error_code overload a folder that can't be opened doesn't throw: the iterator
    // starts at its end, the loop does nothing and the result is an empty path.
    std::error_code no_folder;
    for (const auto& entry : fs::directory_iterator(folder, no_folder)) {
        const std::string file = entry.path().filename().string();
        // The "_" after the name keeps the two packages apart: "primola_1.0_amd64.deb" matches
        // "primola", while "primola-dbgsym_1.0_amd64.deb" doesn't.
        if (file.starts_with(name + "_") && file.ends_with(".deb")) found.push_back(entry.path());
    }
    // Two matches count as none, so a folder holding two builds gives an empty path instead of an
    // arbitrary one of them.
    return found.size() == 1 ? found.front() : fs::path();
}

// A field of the source package's control file, as written there.
std::string source_field(const std::string& name) {
    const std::string control = file_text(fs::path(PRIMOLA_SOURCE_DIR) / "debian/control");
    // The newline in front ties the match to the start of a line, so the name inside another
    // field's text isn't taken; a field on the file's very first line isn't found either.
    const std::size_t start = control.find("\n" + name + ": ");
    if (start == std::string::npos) return {};
    // The 3 covers the newline before the name and the colon and space after it: for "Maintainer",
    // of 10 letters, the value begins 13 characters after `start`.
    const std::size_t value = start + name.size() + 3;
    return control.substr(value, control.find('\n', value) - value);
}

// The GNU build ID of an ELF file, in hexadecimal; empty when it has none.
std::string build_id(const fs::path& file) {
    const std::string notes = run_command("readelf -n " + quoted(file)).output;
    const std::string mark = "Build ID: ";
    const std::size_t at = notes.find(mark);
    if (at == std::string::npos) return {};
    const std::size_t start = at + mark.size();
    // The ID ends at the first space or newline; when neither follows, the count runs past the end
    // and substr stops at the end of the text.
    return notes.substr(start, notes.find_first_of(" \n", start) - start);
}

// Both packages are unpacked once for all the tests, which share the trees through static members
// and so must leave them as they found them.
class PackagedSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        work_ = std::make_unique<TempDir>();
        // A null result must be caught before it is turned into a path. Each early return leaves
        // `unpacked_` at its status of -1, and SetUp then fails every test with the reason.
        const char* folder = std::getenv("PRIMOLA_PACKAGES");
        if (folder == nullptr) return;
        package_ = package_named(folder, "primola");
        symbols_package_ = package_named(folder, "primola-dbgsym");
        if (package_.empty() || symbols_package_.empty()) return;
        // The "&&" makes the status 0 only when both packages unpack.
        unpacked_ = run_command("dpkg-deb -x " + quoted(package_) + " " + quoted(root()) +
                                " && dpkg-deb -x " + quoted(symbols_package_) + " " +
                                quoted(symbols_root()));
    }
    static void TearDownTestSuite() { work_.reset(); }

    // The missing packages are checked before the status, so the message names the cause and not
    // just "not unpacked". A failed ASSERT here keeps the test's body from running.
    void SetUp() override {
        ASSERT_FALSE(package_.empty()) << "PRIMOLA_PACKAGES names no folder with one primola_*.deb";
        ASSERT_FALSE(symbols_package_.empty())
            << "PRIMOLA_PACKAGES names no folder with one primola-dbgsym_*.deb";
        ASSERT_EQ(unpacked_.status, 0) << unpacked_.output;
    }

    // dpkg-deb's newline stays in the result, which is why the expected values end in "\n".
    static std::string field(const fs::path& package, const char* name) {
        return run_command("dpkg-deb -f " + quoted(package) + " " + name).output;
    }

    // Separate trees keep files of the debug package from satisfying a check on the main one.
    static fs::path root() { return work_->path() / "root"; }
    static fs::path symbols_root() { return work_->path() / "symbols"; }

    // Every ELF program the package installs.
    static std::vector<fs::path> programs() {
        std::vector<fs::path> files{root() / "usr/bin/primola",
                                    root() / "usr/libexec/primola/primola-spool"};
        for (const char* program : kPrograms)
            files.push_back(root() / "usr/libexec/primola" / program);
        return files;
    }

    static inline std::unique_ptr<TempDir> work_;
    static inline fs::path package_;
    static inline fs::path symbols_package_;
    static inline CommandResult unpacked_{-1, "not unpacked"};
};

TEST_F(PackagedSuite, HoldsTheSuiteForUsrWithTheLibrariesItsProgramsNeed) {
    EXPECT_EQ(field(package_, "Package"), "primola\n");
    EXPECT_EQ(field(package_, "Version"), PRIMOLA_VERSION "\n");
    EXPECT_EQ(field(package_, "Section"), "misc\n");
    const std::string depends = field(package_, "Depends");
    // The " (>= " demands a minimum version for each library, but the version itself isn't
    // compared.
    for (const char* library : {"libc6 (>= ", "libstdc++6 (>= ", "libtinfo6 (>= ", "libcups2 (>= "})
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    EXPECT_EQ(field(package_, "Recommends"), "cups, xdg-utils\n");
    // The C++ run-time linked into the programs, recorded by the compiler's source package.
    EXPECT_TRUE(field(package_, "Static-Built-Using").starts_with("gcc-"))
        << field(package_, "Static-Built-Using");
    for (const fs::path& program : programs()) {
        EXPECT_TRUE(fs::is_regular_file(program)) << program;
        EXPECT_NE(fs::status(program).permissions() & fs::perms::others_exec, fs::perms::none);
    }
    EXPECT_FALSE(fs::exists(root() / "usr/lib/primola"));
    for (const char* notes_file : kNotesFiles) {
        EXPECT_TRUE(fs::is_regular_file(root() / "usr/share/primola" / notes_file)) << notes_file;
        // is_symlink looks at the link itself, without following it: the file is kept under
        // usr/share and only linked beside the programs.
        EXPECT_TRUE(fs::is_symlink(root() / "usr/libexec/primola" / notes_file)) << notes_file;
    }
    for (const char* file : kInstalledFiles)
        EXPECT_TRUE(fs::is_regular_file(root() / "usr" / file)) << file;
}

TEST_F(PackagedSuite, CarriesItsSourcesMaintainerChangelogAndCopyright) {
    const std::string maintainer = source_field("Maintainer");
    ASSERT_FALSE(maintainer.empty());
    EXPECT_EQ(field(package_, "Maintainer"), maintainer + "\n");
    const fs::path source = PRIMOLA_SOURCE_DIR;
    const std::string changelog = unpacked_text(root() / "usr/share/doc/primola/changelog.gz");
    EXPECT_EQ(changelog, file_text(source / "debian/changelog"));
    // A changelog entry's closing line has two spaces between the maintainer and the date, so at
    // least one entry must be signed by exactly this maintainer.
    EXPECT_NE(changelog.find(" -- " + maintainer + "  "), std::string::npos);
    EXPECT_EQ(file_text(root() / "usr/share/doc/primola/copyright"),
              file_text(source / "debian/copyright"));
}

TEST_F(PackagedSuite, RunsUnpackedFromItsOwnFolder) {
    const TempDir elsewhere;
    visit_the_notes(root() / "usr/bin/primola", elsewhere.path());
}

// The programs are shipped stripped; their symbols are in the debug package, found by build ID.
TEST_F(PackagedSuite, KeepsTheProgramsDebuggingSymbolsInTheDebugPackage) {
    EXPECT_EQ(field(symbols_package_, "Package"), "primola-dbgsym\n");
    for (const fs::path& program : programs()) {
        const std::string sections = run_command("readelf -S " + quoted(program)).output;
        EXPECT_EQ(sections.find(".debug_info"), std::string::npos) << program << " not stripped";
        const std::string id = build_id(program);
        // The path below splits the ID after two digits, so a shorter one would leave no file
        // name.
        ASSERT_GT(id.size(), 2u) << program;
        // An ID "abcdef12" gives ".build-id/ab/cdef12.debug", the layout in which debuggers look
        // symbols up.
        const fs::path symbols = symbols_root() / "usr/lib/debug/.build-id" / id.substr(0, 2) /
                                 (id.substr(2) + ".debug");
        EXPECT_TRUE(fs::is_regular_file(symbols)) << program << ": no " << symbols;
    }
}

}  // namespace
}  // namespace primola::e2e
