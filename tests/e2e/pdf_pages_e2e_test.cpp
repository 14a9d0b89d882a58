// SPDX-License-Identifier: GPL-3.0-or-later
// Reports and notes printed on a queue whose driver makes PDF, as an office printer's does, read
// back page by page: each notes sheet of 66 or 72 lines is one page of the queue's own paper, A4
// or Letter, with its first line, every line whole and its footer; each report is one page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "harness/pdf_pages.h"
#include "harness/private_spooler.h"
#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

using Driver = PrivateSpooler::Driver;

// A queue's paper and its size in points: its driver's default, or the operator's choice
// (lpoptions -p NAME -o media=...).
struct Paper {
    const char* name;
    Driver driver;
    double width;
    double height;
    std::string chosen;
};
const Paper kA4{"A4", Driver::Pdf, 595, 842, ""};
const Paper kLetter{"Letter", Driver::PdfLetter, 612, 792, ""};
const Paper kA4OnALetterQueue{"A4", Driver::PdfLetter, 595, 842, "A4"};

// The printer's bytes (CP437, CR LF line ends, a form feed at the end) as a page shows them:
// the lines with text, single-spaced.
std::vector<std::string> shown_lines(const std::string& printer_bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = printer_bytes.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
        const std::string printed = printer_bytes.substr(at, end - at);
        const std::string line = single_spaced(cp437_to_utf8(printed));
        if (!line.empty() && printed != "\f") lines.push_back(line);
    }
    return lines;
}

// The notes' print text of the tests: lines of 79 characters, the longest the line printer
// prints without the empty line of its wrap, each numbered at its start and at its end.
constexpr int kTextLines = 130;
constexpr int kLineWidth = 79;
constexpr int kSheetTextLines = 60;

std::string notes_line(int number) {
    char id[16];
    std::snprintf(id, sizeof id, "%03d", number);
    std::string line = std::string("Riga ") + id + " è";
    const std::string end = std::string(" fine") + id;
    while (glyph_count(line) + 8 + glyph_count(end) <= kLineWidth)
        line += " parola.";
    while (glyph_count(line) + glyph_count(end) < kLineWidth)
        line += 'x';
    return line + end;
}

// What page `page` (from 1) of the printed notes shows: its sheet's text lines, then the footer.
std::vector<std::string> notes_page(int page) {
    std::vector<std::string> lines;
    const int first = (page - 1) * kSheetTextLines + 1;
    for (int number = first; number < first + kSheetTextLines && number <= kTextLines; ++number)
        lines.push_back(notes_line(number));
    lines.push_back("Pag. " + std::to_string(page));
    return lines;
}

class PdfPagesInTerminal : public ::testing::Test {
  protected:
    // A program of the suite printing on `paper`'s queue, waiting as `ready` says.
    std::unique_ptr<PtyTerminal> start(const Paper& paper, const std::string& file,
                                       const PtyTerminal::Predicate& ready) {
        spooler.add_queue("Ufficio", paper.driver);
        if (!paper.chosen.empty())
            spooler.administer("lpoptions", {"-p", "Ufficio", "-o", "media=" + paper.chosen});
        PtyOptions options;
        options.program = (folder.path() / file).string();
        options.cwd = folder.path().string();
        options.env = spooler.environment();
        options.env.push_back({"PRIMOLA_PRINTER", "cups:Ufficio"});
        auto t = std::make_unique<PtyTerminal>(options);
        EXPECT_TRUE(t->wait_until(ready, 10s)) << t->dump();
        return t;
    }

    // The pages of the one job printed on `paper`'s queue, each checked to be of its size.
    std::vector<PdfPage> printed_pages(const Paper& paper) {
        EXPECT_TRUE(spooler.settle());
        const std::vector<PrivateSpooler::Job> jobs = jobs_of("Ufficio");
        EXPECT_EQ(jobs.size(), 1u);
        if (jobs.empty() || !jobs.back().printed) return {};
        EXPECT_TRUE(jobs.back().bytes.starts_with("%PDF-"));
        const std::vector<PdfPage> pages = pdf_pages(jobs.back().bytes, glyph_key(paper));
        for (std::size_t at = 0; at < pages.size(); ++at) {
            EXPECT_NEAR(pages[at].width, paper.width, 1) << "page " << at + 1;
            EXPECT_NEAR(pages[at].height, paper.height, 1) << "page " << at + 1;
        }
        return pages;
    }

    // The glyphs' key of the PDF that `paper`'s driver makes, learnt from the sample text
    // printed on a queue of its own with the same driver.
    GlyphKey glyph_key(const Paper& paper) {
        spooler.add_queue("Campione", paper.driver);
        const std::filesystem::path sample = folder.path() / "campione.txt";
        std::ofstream(sample, std::ios::binary) << GlyphKey::kSample;
        spooler.administer("lp", {"-d", "Campione", sample.string()});
        EXPECT_TRUE(spooler.settle());
        const std::vector<PrivateSpooler::Job> jobs = jobs_of("Campione");
        if (jobs.size() != 1 || !jobs[0].printed) throw std::runtime_error("no sample printed");
        return GlyphKey(jobs[0].bytes, GlyphKey::kSample);
    }

    std::vector<PrivateSpooler::Job> jobs_of(const std::string& queue) const {
        std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
        std::erase_if(jobs, [&](const PrivateSpooler::Job& job) { return job.queue != queue; });
        return jobs;
    }

    PrivateSpooler spooler{SPOOL_BACKEND};
    SuiteFolder folder{PRIMOLA_SUITE_DIR, {"VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE", "QUIRNO"}};
};

struct NotesCase {
    const char* name;
    Paper paper;
    const char* sheet_length;
};

void PrintTo(const NotesCase& c, std::ostream* out) {
    *out << c.name;
}

class NotesPdfPages : public PdfPagesInTerminal, public ::testing::WithParamInterface<NotesCase> {};

TEST_P(NotesPdfPages, EachSheetIsOnePageWithItsFirstLineEveryLineWholeAndItsFooter) {
    const NotesCase& c = GetParam();
    {
        std::ofstream text(folder.path() / "TESTO01.prg", std::ios::binary);
        for (int number = 1; number <= kTextLines; ++number)
            text << notes_line(number) << "\n";
    }
    auto t =
        start(c.paper, "QUIRNO.EXE", [](const PtyTerminal& s) { return notes_command_waits(s); });
    t->send("S\r");
    ASSERT_TRUE(t->wait_for_text(23, "Digitare lunghezza foglio")) << t->dump();
    t->send(std::string(c.sheet_length) + "\r");
    ASSERT_TRUE(t->wait_for_text(14, "HO FINITO, GRAZIE", 60s)) << t->dump();
    const std::vector<PdfPage> pages = printed_pages(c.paper);
    const int sheets = (kTextLines + kSheetTextLines - 1) / kSheetTextLines;
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(sheets));
    for (int page = 1; page <= sheets; ++page)
        EXPECT_EQ(pages[static_cast<std::size_t>(page - 1)].lines, notes_page(page))
            << "page " << page;
}

INSTANTIATE_TEST_SUITE_P(
    EachPaperAndSheet, NotesPdfPages,
    ::testing::Values(NotesCase{"A4Of66Lines", kA4, "66"}, NotesCase{"A4Of72Lines", kA4, "72"},
                      NotesCase{"LetterOf66Lines", kLetter, "66"},
                      NotesCase{"LetterOf72Lines", kLetter, "72"},
                      NotesCase{"A4ChosenOnALetterQueueOf66Lines", kA4OnALetterQueue, "66"}),
    [](const auto& test) { return std::string(test.param.name); });

struct ReportCase {
    const char* name;
    Paper paper;
    const char* program;
    bool calorie;
};

void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << c.name;
}

class ReportPdfPage : public PdfPagesInTerminal,
                      public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportPdfPage, IsOnePageHoldingTheWholeReport) {
    const ReportCase& c = GetParam();
    std::unique_ptr<PtyTerminal> t;
    if (c.calorie) {
        t = start(c.paper, c.program, calorie_name_field_waits);
        t->send(kAnna.typed());
        ASSERT_TRUE(t->wait_until(calorie_results_shown(kAnna))) << t->dump();
    } else {
        t = start(c.paper, c.program, bmi_name_field_waits);
        t->send(kMarioTyped);
        ASSERT_TRUE(t->wait_until(bmi_results_shown)) << t->dump();
    }
    t->send("S");
    ASSERT_TRUE(t->wait_for_text(c.calorie ? 20 : 19, "OK Ho stampato.", 60s)) << t->dump();
    const std::vector<PdfPage> pages = printed_pages(c.paper);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].lines,
              shown_lines(c.calorie ? calorie_report_for_anna() : bmi_report_for_mario()));
}

INSTANTIATE_TEST_SUITE_P(EachPaper, ReportPdfPage,
                         ::testing::Values(ReportCase{"VeltOnA4", kA4, "VELT.EXE", false},
                                           ReportCase{"VeltOnLetter", kLetter, "VELT.EXE", false},
                                           ReportCase{"CalorieOnA4", kA4, "CALORIE.EXE", true},
                                           ReportCase{"CalorieOnLetter", kLetter, "CALORIE.EXE",
                                                      true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace primola::e2e
