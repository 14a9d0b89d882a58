// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's guide's recipe for a PDF of the reports collected in a file, run as the guide
// writes it on what the real programs printed: each report and each 66-line sheet of the notes
// is one A4 page, and no page is blank, whatever comes before or after the notes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a shell command writes, with its errors; its exit status in `status`.
std::string output_of(const std::string& command, int& status) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return "popen failed";
    }
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    status = ::pclose(pipe);
    return output;
}

// The guide's commands that make one PDF of the file the reports were collected in: from the
// line that converts the file to the one that writes the PDF.
std::string guide_recipe() {
    const std::string guide =
        file_text(fs::path(PRIMOLA_SOURCE_DIR) / "docs" / "guida-operatore.md");
    const std::size_t start = guide.find("iconv -f CP437 -t UTF-8 < $HOME/stampa.txt");
    const std::size_t last = guide.find("ps2pdf - $HOME/stampa.pdf", start);
    if (start == std::string::npos || last == std::string::npos) return {};
    return guide.substr(start, guide.find('\n', last) - start);
}

class GuidePdfRecipe : public ::testing::Test {
  protected:
    // From the menu, the BMI report of Mario Rossi printed, back at the menu.
    static void print_a_report(PtyTerminal& t) {
        t.send("\r");
        ASSERT_TRUE(t.wait_until(bmi_name_field_waits)) << t.dump();
        t.send(kMarioTyped);
        ASSERT_TRUE(t.wait_until(bmi_results_shown)) << t.dump();
        t.send("S");
        ASSERT_TRUE(t.wait_for_text(19, "OK Ho stampato.")) << t.dump();
        t.send("\x1b");
        ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
    }

    // From the menu, the shipped notes printed on 66-line sheets, back at the menu.
    static void print_the_notes(PtyTerminal& t) {
        t.press(Key::Up);
        ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) {
            return s.text_at(13, 25, 17) == "-> NOTE SUL B M I";
        })) << t.dump();
        t.send("\r");
        ASSERT_TRUE(t.wait_until([](const PtyTerminal& s) { return notes_command_waits(s); }))
            << t.dump();
        t.send("S\r");
        ASSERT_TRUE(t.wait_for_text(23, "Digitare lunghezza foglio (66 o 72)")) << t.dump();
        t.send("66\r");
        ASSERT_TRUE(t.wait_for_text(14, "HO FINITO, GRAZIE", 30s)) << t.dump();
        t.send("\rM\r");
        ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
    }

    // The PDF the guide's recipe makes of the printer file: its pages, and how many of them
    // are blank, as Ghostscript finds the ink on each.
    void make_the_pdf(int& pages, int& blank) const {
        const std::string recipe = guide_recipe();
        ASSERT_FALSE(recipe.empty()) << "the guide's PDF recipe is not found";
        fs::copy_file(folder.path() / "STAMPA.TXT", folder.path() / "stampa.txt");
        int status = 0;
        const std::string said =
            output_of("cd \"" + folder.path().string() + "\" && HOME=. && " + recipe, status);
        ASSERT_EQ(status, 0) << recipe << "\n" << said;
        const std::string pdf = (folder.path() / "stampa.pdf").string();
        std::istringstream info(output_of("pdfinfo \"" + pdf + "\"", status));
        ASSERT_EQ(status, 0);
        pages = -1;
        for (std::string line; std::getline(info, line);) {
            if (line.starts_with("Pages:")) pages = std::stoi(line.substr(6));
        }
        std::istringstream boxes(
            output_of("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=bbox \"" + pdf + "\"", status));
        ASSERT_EQ(status, 0);
        blank = 0;
        for (std::string line; std::getline(boxes, line);) {
            if (line == "%%BoundingBox: 0 0 0 0") ++blank;
        }
    }

    // The notes' sheets printed, each with its footer.
    int printed_sheets() const {
        const std::string printed = folder.read("STAMPA.TXT");
        int footers = 0;
        for (std::size_t at = 0; (at = printed.find("Pag. ", at)) != std::string::npos; ++at)
            ++footers;
        return footers;
    }

    SuiteFolder folder{PRIMOLA_SUITE_DIR,
                       {"PRIMOLA.EXE", "VELT.EXE", "QUIRNO.EXE", "QUIRNO", "TESTO01.prg"}};
};

// A report's form feed is followed by a line end, which would push the notes after it a line
// down, and their last line onto a page of its own.
TEST_F(GuidePdfRecipe, MakesAPageOfEachReportAndSheetAndNoneBlank) {
    auto t = folder.start_menu((folder.path() / "STAMPA.TXT").string());
    ASSERT_NO_FATAL_FAILURE(print_a_report(*t));
    ASSERT_NO_FATAL_FAILURE(print_the_notes(*t));
    ASSERT_NO_FATAL_FAILURE(print_a_report(*t));
    ASSERT_NO_FATAL_FAILURE(print_the_notes(*t));
    t->send("\x1b");
    EXPECT_EQ(t->wait_exit(5s), 0);

    const int sheets = printed_sheets();
    ASSERT_GT(sheets, 2);
    int pages = 0;
    int blank = 0;
    ASSERT_NO_FATAL_FAILURE(make_the_pdf(pages, blank));
    EXPECT_EQ(pages, 2 + sheets);
    EXPECT_EQ(blank, 0);
}

}  // namespace
}  // namespace primola::e2e
