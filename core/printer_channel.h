// The printer channel: texts and pictures to the line printer, with its line ends and wrap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace primola {

// Where the channel's bytes go: a printer device, a file, or a print command's input.
class PrinterPort {
  public:
    virtual ~PrinterPort() = default;
    // Hands one byte to the destination before returning; raises the printer's Failure when
    // the destination refuses it.
    virtual void send(std::uint8_t byte) = 0;
    // Ends the output; raises a Failure when the destination reports that printing failed.
    virtual void close() = 0;
};

// Opens the destination at the first printed item; raises the printer's Failure when it
// cannot be opened.
using PrinterOpener = std::function<std::unique_ptr<PrinterPort>()>;

class PrinterChannel {
  public:
    static constexpr int kWidth = 80;

    explicit PrinterChannel(PrinterOpener opener);
    // Closes the port without reporting: a program that ends abnormally loses nothing printed.
    ~PrinterChannel();
    PrinterChannel(const PrinterChannel&) = delete;
    PrinterChannel& operator=(const PrinterChannel&) = delete;

    // The text as one item, without a line end.
    void printer_text(std::string_view text);
    // The text as one item, then the line end.
    void printer_line(std::string_view text);
    // The value through the template, character by character without the fit rule, then the
    // line end.
    void printer_picture(std::string_view picture, float value);
    // The screen echo: the bytes as they are, outside the column count.
    void echo(std::string_view bytes);

    // Closes the port if it is open; the next printed item opens it again with column 0.
    // Raises the port's Failure after the channel is closed.
    void close();

    bool is_open() const { return port_ != nullptr; }
    int column() const { return column_; }

  private:
    void send_char(std::uint8_t c);
    void send_item(std::string_view text);
    PrinterPort& port();

    PrinterOpener opener_;
    std::unique_ptr<PrinterPort> port_;
    int column_ = 0;
    bool after_cr_ = false;
};

}  // namespace primola
