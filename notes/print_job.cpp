// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/print_job.h"

#include <string>
#include <vector>

#include "console/line_input.h"
#include "core/colors.h"
#include "notes/notes_file.h"
#include "notes/notes_frame.h"
#include "page/write_at.h"

namespace primola::notes {

namespace {

constexpr int kQuestionRow = 23;
constexpr int kQuestionColumn = 4;
constexpr int kQuestionWidth = 72;  // the question, the answer and the menu prompt
constexpr std::string_view kTitle = "    I L  B M I     ";
constexpr std::string_view kQuestion = "Digitare lunghezza foglio (66 o 72) e <\xC4\xC4\xD9  ";
constexpr std::string_view kPleaseWait = "ATTENDERE, PREGO!";
constexpr std::string_view kWorking = "MI SBRIGO IN DUE O TRE MINUTI.";
constexpr std::string_view kFinished = "      HO FINITO, GRAZIE      ";
constexpr std::string_view kFooter = "                          Pag. ";
constexpr std::string_view kProgram = "QUIRNO";
constexpr std::string_view kJobSubject = "note";

// The sheet being assembled: its lines 1 to the sheet length, each sent with its line end.
class Sheet {
  public:
    Sheet(Console& console, PrinterChannel& printer, const SheetLayout& layout)
        : console_(console),
          printer_(printer),
          layout_(layout),
          lines_(static_cast<std::size_t>(layout.length) + 1),
          next_line_(layout.first_text_line) {}

    void add_text_line(Text line) {
        console_.poll_break();
        lines_[static_cast<std::size_t>(next_line_)] = std::move(line);
        ++next_line_;
        if (layout_.length - next_line_ <= layout_.threshold) print();
    }

    // Prints the sheet begun, unless the text ended with the sheet before it.
    void print_last() {
        if (next_line_ != layout_.first_text_line || sheet_number_ == 0) print();
    }

    // Exactly as many lines as the sheet has, the footer with its number among them.
    void print() {
        console_.poll_break();
        ++sheet_number_;
        lines_[static_cast<std::size_t>(layout_.footer_line)] =
            Text(kFooter) + " " + std::to_string(sheet_number_);
        for (int line = 1; line <= layout_.length; ++line) {
            console_.poll_break();
            Text& text = lines_[static_cast<std::size_t>(line)];
            printer_.printer_line(text);
            text.clear();
        }
        next_line_ = layout_.first_text_line;
    }

  private:
    Console& console_;
    PrinterChannel& printer_;
    const SheetLayout& layout_;
    std::vector<Text> lines_;
    int next_line_;
    int sheet_number_ = 0;
};

}  // namespace

const SheetLayout& ask_sheet_length(Program& program) {
    Console& console = program.console;
    for (;;) {
        draw_notes_frame(console);
        console.poll_break();
        console.set_color(color::kBrightWhite, color::kBlue);
        console.move_cursor(14, 31, CursorVisibility::Shown);
        console.write_text(kTitle);
        console.poll_break();
        console.set_color(color::kLightCyan, color::kBlue);
        console.move_cursor(kPromptRow, kPromptColumn, CursorVisibility::Shown);
        console.write_text(kMenuPrompt);
        console.poll_break();
        console.move_cursor(kQuestionRow, kQuestionColumn);
        const Text answer = input_line(console, kQuestion);

        // These moves keep the cursor shown, as the question left it, until the frame is drawn
        // again.
        console.poll_break();
        console.move_cursor(kQuestionRow, kQuestionColumn);
        console.write_text(repeat_char(kQuestionWidth, ' '), false);
        checked_write_at_keeping_cursor(console, 12, 32, kPleaseWait);
        checked_write_at_keeping_cursor(console, 14, 26, kWorking);
        console.flush();

        if (answer == "M" || answer == "m") hand_over_to_menu(program);
        for (const SheetLayout& layout : kSheetLayouts) {
            if (layout.answer == answer) return layout;
        }
    }
}

void print_notes(Program& program, PrinterChannel& printer) {
    Console& console = program.console;
    const SheetLayout& layout = ask_sheet_length(program);
    printer.begin_document(print_job_for(kProgram, kJobSubject, layout.length));
    Sheet sheet(console, printer, layout);
    {
        console.poll_break();
        TextFile file(program.host.open_notes_file(kPrintTextFile));
        // Every line is stored before the end is looked for, so the last line is printed too.
        Text line = read_text_line(file);
        for (;;) {
            sheet.add_text_line(std::move(line));
            console.poll_break();
            if (at_end_of_file(file)) break;
            line = read_text_line(file);
        }
    }

    sheet.print_last();
    printer.end_document([&](JobWait) { console.poll_break(); });

    draw_notes_frame(console);
    checked_write_at_keeping_cursor(console, 14, 26, kFinished);
    console.flush();
}

}  // namespace primola::notes
