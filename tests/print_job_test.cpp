// SPDX-License-Identifier: GPL-3.0-or-later
// The notes print job on the in-memory terminal: the question screen, the answers, and the
// exact bytes of the sheets.
#include "notes/print_job.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/memory_backend.h"
#include "tests/support/notes_viewer.h"
#include "tests/support/readable_cases.h"

namespace primola::notes {
namespace {

using primola::harness::cp437;
using primola::test_support::kBrightWhiteOnBlue;
using primola::test_support::kLightCyanOnBlue;

// The number is joined on with one more blank, so the first footer reads "Pag.  1" with two
// blanks.
const std::string kFooter = "                          Pag. ";

// A print text of `count` lines, "riga 1" to "riga count".
std::string print_text(int count) {
    std::string bytes;
    for (int i = 1; i <= count; ++i)
        bytes += "riga " + std::to_string(i) + "\r\n";
    return bytes;
}

// The bytes of sheets of `length` lines whose text starts on `first_line`: each sheet holds
// the print text's lines `from` to `to` (none when `to` < `from`) and its numbered footer.
std::string sheets(int length, int first_line, const std::vector<std::pair<int, int>>& ranges) {
    std::string bytes;
    // Numbering starts afresh with each call, so the bytes of two jobs are two calls' results
    // joined, not one call with more ranges.
    int number = 0;
    for (const auto& [from, to] : ranges) {
        ++number;
        for (int line = 1; line <= length; ++line) {
            const int text_line = from + line - first_line;
            if (line >= first_line && text_line <= to) bytes += "riga " + std::to_string(text_line);
            if (line == length - 1) bytes += kFooter + " " + std::to_string(number);
            // Empty lines are ended too, so a sheet has exactly `length` line ends and the next
            // one starts at its top.
            bytes += "\r\n";
        }
    }
    return bytes;
}

class PrintJob : public primola::test_support::NotesViewer {
  protected:
    // The print command and the answer at the question.
    void print_with(const std::string& answer) {
        // Queues two entries, the command on the page and then the sheet length at the question;
        // nothing happens until the pager runs.
        enter("s");
        enter(answer);
    }
};

TEST_F(PrintJob, AsksForTheSheetLength) {
    enter("S");
    EXPECT_EQ(run(), "waiting");
    const Screen& screen = last_seen();
    EXPECT_EQ(screen.row_text(14).substr(30, 19), "    I L  B M I     ");
    EXPECT_EQ(screen.cell(14, 35).attribute, kBrightWhiteOnBlue);
    EXPECT_EQ(screen.row_text(23).substr(3, 73),
              cp437("Digitare lunghezza foglio (66 o 72) e <──┘      M  e <──┘ = Torna a MENU "));
    EXPECT_EQ(screen.cell(23, 4).attribute, kLightCyanOnBlue);
    // The commands of the page are gone from row 22 while the question is up.
    EXPECT_EQ(screen.row_text(22), " \xBA" + std::string(76, ' ') + "\xBA ");
    EXPECT_EQ(screen.cursor_row(), 23);
    // The prompt leaves columns 46 to 51 blank between its two halves, and the answer is typed
    // from the third of them.
    EXPECT_EQ(screen.cursor_column(), 48);
    EXPECT_TRUE(screen.cursor_visible());
}

TEST_F(PrintJob, OneLineFileGivesOneSheetWithTheLineAndItsFooter) {
    write_file("TESTO01.prg", "Il B M I, cos'\x8A\r\n");
    print_with("66");
    EXPECT_EQ(run(), "waiting");
    std::string expected = "\r\n\r\nIl B M I, cos'\x8A\r\n";
    for (int line = 4; line <= 64; ++line)
        expected += "\r\n";
    expected += "                          Pag.  1\r\n\r\n";
    EXPECT_EQ(printer.bytes, expected);
}

struct SheetCase {
    const char* name;
    int lines;
    const char* answer;
    int length;
    int first_line;
    std::vector<std::pair<int, int>> ranges;
};

void PrintTo(const SheetCase& c, std::ostream* out) {
    *out << c.lines << " lines, answer " << primola::test_support::quoted_bytes(c.answer) << " -> "
         << c.ranges.size() << (c.ranges.size() == 1 ? " sheet" : " sheets") << " of " << c.length
         << " lines, the text from line " << c.first_line;
}

class PrintedSheets : public PrintJob, public ::testing::WithParamInterface<SheetCase> {};

TEST_P(PrintedSheets, HoldEveryLineSixtyToASheet) {
    const SheetCase& c = GetParam();
    write_file("TESTO01.prg", print_text(c.lines));
    print_with(c.answer);
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(printer.bytes, sheets(c.length, c.first_line, c.ranges));
    // ASSERT, not EXPECT: with no job recorded, the next line would index an empty vector.
    ASSERT_EQ(printer.jobs.size(), 1u);
    EXPECT_EQ(printer.jobs[0].job.sheet_lines, c.length);
}

// The counts lie on both sides of the sheet limit: 60 lines fill one sheet, 61 need a second for a
// single line, and 121 need a third.
INSTANTIATE_TEST_SUITE_P(
    Files, PrintedSheets,
    ::testing::Values(
        SheetCase{"ThirtyLinesOn72", 30, "72", 72, 6, {{1, 30}}},
        // A text that ends with a sheet gets no sheet that holds only its footer.
        SheetCase{"SixtyLinesFillOneSheet", 60, "66", 66, 3, {{1, 60}}},
        SheetCase{"HundredTwentyLinesFillTwoSheetsOn72", 120, "72", 72, 6, {{1, 60}, {61, 120}}},
        SheetCase{"SixtyOneLinesOn66", 61, "66", 66, 3, {{1, 60}, {61, 61}}},
        SheetCase{"SixtyOneLinesOn72", 61, "72", 72, 6, {{1, 60}, {61, 61}}},
        SheetCase{"HundredTwentyOneLinesOn66", 121, "66", 66, 3, {{1, 60}, {61, 120}, {121, 121}}},
        SheetCase{
            "HundredTwentyOneLinesOn72", 121, " 72 ", 72, 6, {{1, 60}, {61, 120}, {121, 121}}}),
    [](const auto& test) { return test.param.name; });

TEST_F(PrintJob, RefusedAnswersBringTheQuestionBackAfterTheWaitMessages) {
    write_file("TESTO01.prg", print_text(1));
    int wait_messages = 0;
    backend.on_present = [&](const Screen& screen) {
        // Both rows must show their message in the same presented screen, so a half-drawn wait
        // screen is not counted.
        if (screen.row_text(12).substr(31, 17) == "ATTENDERE, PREGO!" &&
            screen.row_text(14).substr(25, 30) == "MI SBRIGO IN DUE O TRE MINUTI.") {
            ++wait_messages;
        }
    };
    // This command is entry 0, so the four refused answers are entries 1 to 4 in the loop at the
    // end.
    enter("s");
    for (const char* refused : {"66.0", "6 6", "", "67"})
        enter(refused);
    enter(" 66 ");
    EXPECT_EQ(run(), "waiting");
    // Four refused answers and the accepted " 66 " give five: the wait messages come up even for
    // an answer that is then refused.
    EXPECT_EQ(wait_messages, 5);
    // A single sheet in all, so the refused answers sent nothing to the printer.
    EXPECT_EQ(printer.bytes, sheets(66, 3, {{1, 1}}));
    // The question screen each time: the title over the wait message's row.
    for (std::size_t answer = 1; answer <= 4; ++answer)
        EXPECT_EQ(seen_after(answer).row_text(14).substr(30, 19), "    I L  B M I     ");
}

TEST_F(PrintJob, WaitMessagesShowWhileTheSheetsGoAndTheClosingOneOnceThePrinterConfirms) {
    write_file("TESTO01.prg", print_text(121));
    // Both this string and the console are held by reference in the port, so they must outlive the
    // channel declared further down.
    std::string shown;
    // 'w' for the wait message on row 14, 'f' for the closing one; '=' marks the job's end.
    class WatchingPort : public PrinterPort {
      public:
        WatchingPort(const Console& console, std::string& shown)
            : console_(console), shown_(shown) {}
        void send(std::uint8_t) override { look(); }
        void end_document(const WhileWaiting&) override {
            // The mark goes in before the look, so the letter after '=' is what row 14 showed when
            // the end of the document was requested.
            shown_ += '=';
            look();
        }
        void close() override {}

      private:
        void look() {
            const std::string row = console_.screen().row_text(14);
            // Any other content of the row gives '?', which makes the comparison at the end fail.
            shown_ += row.find("MI SBRIGO") != std::string::npos   ? 'w'
                      : row.find("HO FINITO") != std::string::npos ? 'f'
                                                                   : '?';
        }

        const Console& console_;
        std::string& shown_;
    };
    PrinterChannel watched([&] { return std::make_unique<WatchingPort>(console, shown); });
    print_with("66");
    // The pager is called directly because it must print through the watched channel, so the
    // exception that ends a scripted run has to be caught here.
    try {
        run_pager(program, watched);
    } catch (const primola::test_support::ScriptExhausted&) {
    }
    const std::size_t all_sheets = sheets(66, 3, {{1, 60}, {61, 120}, {121, 121}}).size();
    // One 'w' for each byte sent, line ends included, then "=w": the wait message is still up when
    // the document is being ended, and the closing one appears only after that call.
    EXPECT_EQ(shown, std::string(all_sheets, 'w') + "=w");
    const Screen& after = last_seen();
    EXPECT_EQ(after.row_text(14).substr(25, 29), "      HO FINITO, GRAZIE      ");
    EXPECT_EQ(after.row_text(12), " \xBA" + std::string(76, ' ') + "\xBA ");
}

// The moves after the answer keep the cursor as the question left it: shown, below the wait
// message.
TEST_F(PrintJob, TheCursorStaysShownUnderTheWaitMessages) {
    write_file("TESTO01.prg", print_text(1));
    std::vector<std::string> cursors;
    backend.on_present = [&](const Screen& screen) {
        // Screens without the wait message, such as the pages and the question, have other cursor
        // positions and are skipped.
        if (screen.row_text(14).find("MI SBRIGO") == std::string::npos) return;
        cursors.push_back(std::to_string(screen.cursor_row()) + "," +
                          std::to_string(screen.cursor_column()) +
                          (screen.cursor_visible() ? " shown" : " hidden"));
    };
    print_with("66");
    EXPECT_EQ(run(), "waiting");
    // Without this check the loop below would pass even if no wait message had ever been
    // presented.
    ASSERT_FALSE(cursors.empty());
    for (const std::string& cursor : cursors)
        EXPECT_EQ(cursor, "15,1 shown");
}

TEST_F(PrintJob, ReturnsToThePageAfterTheOneShownBefore) {
    write_file("TESTO01.prg", print_text(3));
    enter("5");
    print_with("72");
    // This Enter is typed while the closing message is on the screen; page 5 was the last one
    // shown, so page 6 follows.
    enter("");
    EXPECT_EQ(run(), "waiting");
    EXPECT_EQ(last_seen().row_text(2).substr(7, 15), "pagina 6 riga 1");
}

TEST_F(PrintJob, EveryJobNumbersItsSheetsFromOne) {
    write_file("TESTO01.prg", print_text(61));
    print_with("66");
    // The second print command is given from the closing screen of the first job, without going
    // back to a page.
    print_with("66");
    EXPECT_EQ(run(), "waiting");
    const std::string one_job = sheets(66, 3, {{1, 60}, {61, 61}});
    EXPECT_EQ(printer.bytes, one_job + one_job);
    // Each print command is one job, all its sheets in it.
    ASSERT_EQ(printer.jobs.size(), 2u);
    EXPECT_EQ(printer.jobs[1].bytes, one_job);
    EXPECT_EQ(printer.printed_titles(),
              (std::vector<std::string>{"QUIRNO - note", "QUIRNO - note"}));
    EXPECT_EQ(printer.jobs[1].job.sheet_lines, 66);
}

TEST_F(PrintJob, MAtTheQuestionLeavesForTheMenu) {
    for (const char* answer : {"m", "M"}) {
        print_with(answer);
        EXPECT_EQ(run(), "started PRIMOLA.EXE") << answer;
    }
    // Neither run opened the printer, so leaving at the question starts no job.
    EXPECT_EQ(printer.opened, 0);
}

TEST_F(PrintJob, PrintTextThatCannotBeReadEndsTheProgram) {
    // The order matters: the first run needs TESTO01.prg to be absent, and the second finds it
    // present but empty. An empty print text is a failure with its own code, not a job without
    // sheets.
    print_with("66");
    EXPECT_EQ(run(), "failed 53");
    write_file("TESTO01.prg", "");
    print_with("66");
    EXPECT_EQ(run(), "failed 62");
    EXPECT_EQ(failure_place, "0005:0030");
}

TEST_F(PrintJob, PrinterFailureEndsTheProgram) {
    write_file("TESTO01.prg", print_text(2));
    class OutOfPaper : public PrinterPort {
      public:
        // Fails on the very first byte of the job.
        void send(std::uint8_t) override { throw Failure(FailureCode::OutOfPaper, "0003:0020"); }
        void close() override {}
    };
    PrinterChannel failing([] { return std::make_unique<OutOfPaper>(); });
    print_with("66");
    try {
        run_pager(program, failing);
        // Reached only if the pager returns normally; the test passes only when the port's Failure
        // comes out of run_pager with its code intact.
        FAIL() << "the print job went on";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), 27);
    }
}

}  // namespace
}  // namespace primola::notes
