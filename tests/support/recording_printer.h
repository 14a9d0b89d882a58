// A printer for the unit tests: every byte the channel hands over, in order.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"
#include "console/printer_channel.h"

namespace primola::testing {

class RecordingPrinter {
  public:
    // The opener to give a PrinterChannel; every port it opens records here.
    PrinterOpener opener() {
        return [this] {
            ++opened;
            return std::make_unique<Port>(*this);
        };
    }

    std::string bytes;
    int opened = 0;
    int closed = 0;

  private:
    class Port : public PrinterPort {
      public:
        explicit Port(RecordingPrinter& printer) : printer_(printer) {}
        void send(std::uint8_t byte) override { printer_.bytes += static_cast<char>(byte); }
        void close() override { ++printer_.closed; }

      private:
        RecordingPrinter& printer_;
    };
};

// A printer that notes, for every byte, whether the report's confirmation was already on its
// screen row: '+' when it was, '-' when not.
class SnoopingPort : public PrinterPort {
  public:
    SnoopingPort(const Console& console, int row, std::string& bytes, std::string& confirmed)
        : console_(console), row_(row), bytes_(bytes), confirmed_(confirmed) {}
    void send(std::uint8_t byte) override {
        bytes_ += static_cast<char>(byte);
        const bool shown =
            console_.screen().row_text(row_).find("OK Ho stampato.") != std::string::npos;
        confirmed_ += shown ? '+' : '-';
    }
    void close() override {}

  private:
    const Console& console_;
    int row_;
    std::string& bytes_;
    std::string& confirmed_;
};

}  // namespace primola::testing
