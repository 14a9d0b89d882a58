// SPDX-License-Identifier: GPL-3.0-or-later
// The printer channel: texts and pictures to the line printer, with its line ends and wrap, in
// print jobs: one for each report and one for each run of the screen echo.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/break_stop.h"

namespace primola {

// The line printer's sheet: 66 lines of 80 columns.
inline constexpr int kSheetLines = 66;

// What a print job is called and how long its sheets are, for a destination that lays the
// text out on pages of its own. The title is CP437, as the programs' texts are.
struct PrintJob {
    std::string title;
    int sheet_lines = kSheetLines;

    friend bool operator==(const PrintJob&, const PrintJob&) = default;
};

// The job of a program's report about someone: "VELT - Mario Rossi"; the program's name alone
// when there is nobody to name.
PrintJob print_job_for(std::string_view program, std::string_view subject,
                       int sheet_lines = kSheetLines);

// What a job that has yet to print waits for: the printer at work on it, or other jobs queued
// before it.
enum class JobWait { Printing, BehindOthers };

// Called while a destination waits for its confirmation that a job printed, before each
// pause of that wait; it may raise to end the wait (the break stop, say), which cancels the job.
using WhileWaiting = std::function<void(JobWait)>;

// Where the channel's bytes go: a printer device, a file, a print command's input or a
// destination of the print spooler.
class PrinterPort {
  public:
    virtual ~PrinterPort() = default;
    // The bytes from here to end_document are one job.
    virtual void begin_document(const PrintJob& job) { static_cast<void>(job); }
    // Hands one byte to the destination before returning; raises the printer's Failure when
    // the destination refuses it.
    virtual void send(std::uint8_t byte) = 0;
    // The job is complete: returns once the destination confirms it printed, else raises
    // the printer's Failure with nothing of the job left to come out later.
    virtual void end_document(const WhileWaiting& while_waiting) {
        static_cast<void>(while_waiting);
    }
    // The job will not be completed: what it sent is taken back where the destination allows.
    virtual void abandon_document() {}
    // Ends the output; raises a Failure when the destination reports that printing failed.
    virtual void close() = 0;
};

// Opens the destination at the first printed item; raises the printer's Failure when it
// cannot be opened.
using PrinterOpener = std::function<std::unique_ptr<PrinterPort>()>;

class PrinterChannel {
  public:
    static constexpr int kWidth = 80;

    // `program` names the jobs that no report names: the screen echo and loose items.
    explicit PrinterChannel(PrinterOpener opener, std::string_view program = {});
    // Closes the port without reporting: a program that ends abnormally loses nothing printed,
    // and a report it had not finished is abandoned.
    ~PrinterChannel();
    PrinterChannel(const PrinterChannel&) = delete;
    PrinterChannel& operator=(const PrinterChannel&) = delete;

    // Starts a report: its items up to end_document are one job. A job of the screen echo
    // or of loose items still open is completed first.
    void begin_document(const PrintJob& job);
    // Completes the report and returns once the destination confirms it printed; raises the
    // printer's Failure otherwise. Does nothing when no report is open.
    void end_document(const WhileWaiting& while_waiting = {});

    // Prints the text as one item, without a line end.
    void printer_text(std::string_view text);
    // Prints the text as one item, then the line end.
    void printer_line(std::string_view text);
    // Prints the value through the template, character by character without the fit rule, then the
    // line end.
    void printer_picture(std::string_view picture, float value);
    // Sends the screen echo: the bytes as they are, outside the column count. The echo from its
    // first byte to end_echo is one job; bytes echoed while a report is open follow it in a job of
    // their own.
    void echo(std::string_view bytes);
    // The echo was switched off: its job is complete, and returns once the destination confirms
    // it printed.
    void end_echo(const WhileWaiting& while_waiting = {});

    // Completes an open job of the echo or of loose items, abandons an unfinished report and
    // closes the port; the next printed item opens it again with column 0. Raises the port's
    // Failure after the channel is closed.
    void close();

    bool is_open() const { return port_ != nullptr; }
    int column() const { return column_; }

  private:
    // The job being sent: a report, the screen echo, or items printed outside any report.
    enum class Document { None, Report, Echo, Loose };

    void send_char(std::uint8_t c);
    void send_item(std::string_view text);
    PrinterPort& port();
    void start_document(Document kind, const PrintJob& job);
    void complete_document(const WhileWaiting& while_waiting);
    void release_held_echo();
    void drop_port() noexcept;
    template <typename Action>
    void guarded(Action action);

    PrinterOpener opener_;
    std::string program_;
    std::unique_ptr<PrinterPort> port_;
    Document document_ = Document::None;
    PrintJob job_;
    bool job_begun_ = false;
    // The echo met while a report is open, and whether it was switched off meanwhile.
    std::string held_echo_;
    bool held_echo_ended_ = false;
    int column_ = 0;
    bool after_cr_ = false;
};

}  // namespace primola
