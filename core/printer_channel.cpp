// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/printer_channel.h"

#include <utility>

#include "core/failure.h"
#include "core/key_codes.h"
#include "core/numbers.h"

namespace primola {

namespace {

constexpr std::uint8_t kFirstPrintable = 32;
constexpr std::string_view kEchoSubject = "eco dello schermo";

}  // namespace

PrintJob print_job_for(std::string_view program, std::string_view subject, int sheet_lines) {
    std::string title(program);
    if (subject.find_first_not_of(' ') != std::string_view::npos) {
        title += " - ";
        title += subject;
    }
    return {std::move(title), sheet_lines};
}

PrinterChannel::PrinterChannel(PrinterOpener opener, std::string_view program)
    : opener_(std::move(opener)), program_(program) {}

PrinterChannel::~PrinterChannel() {
    try {
        close();
    } catch (...) {
        // A program that is ending has no one left to tell.
    }
}

void PrinterChannel::begin_document(const PrintJob& job) {
    release_held_echo();
    if (document_ == Document::Report) return;
    if (document_ != Document::None) complete_document({});
    start_document(Document::Report, job);
}

void PrinterChannel::end_document(const WhileWaiting& while_waiting) {
    if (document_ == Document::Report) complete_document(while_waiting);
}

void PrinterChannel::printer_text(std::string_view text) {
    send_item(text);
}

void PrinterChannel::printer_line(std::string_view text) {
    send_item(text);
    send_char(control::kCarriageReturn);
}

void PrinterChannel::printer_picture(std::string_view picture, float value) {
    port();
    for (char c : format_using(picture, value))
        send_char(static_cast<std::uint8_t>(c));
    send_char(control::kCarriageReturn);
}

void PrinterChannel::echo(std::string_view bytes) {
    if (document_ == Document::Report) {
        held_echo_ += bytes;
        return;
    }
    release_held_echo();
    if (document_ == Document::None) {
        start_document(Document::Echo, print_job_for(program_, kEchoSubject));
    }
    PrinterPort& destination = port();
    guarded([&] {
        for (char c : bytes)
            destination.send(static_cast<std::uint8_t>(c));
    });
}

void PrinterChannel::end_echo(const WhileWaiting& while_waiting) {
    if (document_ == Document::Report) {
        held_echo_ended_ = true;
        return;
    }
    release_held_echo();
    if (document_ == Document::Echo) complete_document(while_waiting);
}

void PrinterChannel::close() {
    if (document_ == Document::Report) {
        // An unfinished report must not come out; the echo held behind it goes with it.
        held_echo_.clear();
        held_echo_ended_ = false;
        if (job_begun_) guarded([&] { port_->abandon_document(); });
        document_ = Document::None;
        job_begun_ = false;
    }
    release_held_echo();
    if (document_ != Document::None) complete_document({});
    if (port_ == nullptr) return;
    const std::unique_ptr<PrinterPort> closing = std::move(port_);
    column_ = 0;
    after_cr_ = false;
    closing->close();
}

// Sends one character through the printer's rules: a line feed after a carriage return is dropped,
// a carriage return brings its line feed, and the line wraps after its 80th printable character.
void PrinterChannel::send_char(std::uint8_t c) {
    PrinterPort& destination = port();
    guarded([&] {
        if (c != control::kLineFeed || !after_cr_) destination.send(c);
        after_cr_ = false;
        if (c == control::kCarriageReturn) {
            after_cr_ = true;
            destination.send(control::kLineFeed);
        }
    });
    if (c >= kFirstPrintable) {
        ++column_;
    } else if (c == control::kCarriageReturn) {
        column_ = 0;
    } else if (c == control::kBackspace && column_ > 0) {
        --column_;
    }
    if (c >= kFirstPrintable && column_ >= kWidth) send_char(control::kCarriageReturn);
}

// A text that does not fit into the rest of a started line begins on the next one.
void PrinterChannel::send_item(std::string_view text) {
    port();
    if (text.size() > static_cast<std::size_t>(kWidth - column_) && column_ != 0) {
        send_char(control::kCarriageReturn);
    }
    for (char c : text)
        send_char(static_cast<std::uint8_t>(c));
}

// Returns the port of this program run, opening it at the first printed item with the column at 0
// and beginning the item's job there.
PrinterPort& PrinterChannel::port() {
    if (document_ == Document::None) start_document(Document::Loose, print_job_for(program_, {}));
    if (port_ == nullptr) {
        std::unique_ptr<PrinterPort> opened = opener_();
        if (opened == nullptr) throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen);
        port_ = std::move(opened);
        column_ = 0;
        after_cr_ = false;
    }
    if (!job_begun_) {
        guarded([&] { port_->begin_document(job_); });
        job_begun_ = true;
    }
    return *port_;
}

// The job is begun at the destination with its first byte, so a report that prints nothing
// opens nothing.
void PrinterChannel::start_document(Document kind, const PrintJob& job) {
    document_ = kind;
    job_ = job;
    job_begun_ = false;
}

void PrinterChannel::complete_document(const WhileWaiting& while_waiting) {
    if (job_begun_) guarded([&] { port_->end_document(while_waiting); });
    document_ = Document::None;
    job_begun_ = false;
}

// The echo held behind a report goes out once the report is done, as a job of its own.
void PrinterChannel::release_held_echo() {
    if (document_ == Document::Report) return;
    std::string held = std::exchange(held_echo_, {});
    const bool ended = std::exchange(held_echo_ended_, false);
    if (held.empty()) return;
    echo(held);
    if (ended) end_echo();
}

// After a failure the destination is given up: the job it refused is abandoned, and the next
// printed item opens the destination afresh.
void PrinterChannel::drop_port() noexcept {
    document_ = Document::None;
    job_begun_ = false;
    held_echo_.clear();
    held_echo_ended_ = false;
    column_ = 0;
    after_cr_ = false;
    if (port_ == nullptr) return;
    const std::unique_ptr<PrinterPort> dropped = std::move(port_);
    try {
        dropped->abandon_document();
    } catch (...) {
        // The failure that brought us here is the one to report.
    }
}

template <typename Action>
void PrinterChannel::guarded(Action action) {
    try {
        action();
    } catch (...) {
        drop_port();
        throw;
    }
}

}  // namespace primola
