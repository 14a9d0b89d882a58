#include "core/printer_channel.h"

#include <utility>

#include "core/failure.h"
#include "core/key_codes.h"
#include "core/numbers.h"

namespace primola {

namespace {

constexpr std::uint8_t kFirstPrintable = 32;

}  // namespace

PrinterChannel::PrinterChannel(PrinterOpener opener) : opener_(std::move(opener)) {}

PrinterChannel::~PrinterChannel() {
    try {
        close();
    } catch (...) {
        // A program that is ending has no one left to tell.
    }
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
    PrinterPort& destination = port();
    for (char c : bytes)
        destination.send(static_cast<std::uint8_t>(c));
}

void PrinterChannel::close() {
    if (port_ == nullptr) return;
    const std::unique_ptr<PrinterPort> closing = std::move(port_);
    column_ = 0;
    after_cr_ = false;
    closing->close();
}

// One character through the printer's rules: a line feed after a carriage return is dropped,
// a carriage return brings its line feed, and the line wraps after its 80th printable character.
void PrinterChannel::send_char(std::uint8_t c) {
    PrinterPort& destination = port();
    if (c != control::kLineFeed || !after_cr_) destination.send(c);
    after_cr_ = false;
    if (c == control::kCarriageReturn) {
        after_cr_ = true;
        destination.send(control::kLineFeed);
    }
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

// The port of this program run, opened at the first printed item with the column at 0.
PrinterPort& PrinterChannel::port() {
    if (port_ == nullptr) {
        std::unique_ptr<PrinterPort> opened = opener_();
        if (opened == nullptr) throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen);
        port_ = std::move(opened);
        column_ = 0;
        after_cr_ = false;
    }
    return *port_;
}

}  // namespace primola
