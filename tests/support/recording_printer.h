// A printer for the unit tests: every byte the channel hands over, in order.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"
#include "core/printer_channel.h"
#include "tests/support/memory_backend.h"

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

// A printer that notes, for every byte, whether the report's confirmation was already on the
// terminal's screen row: '+' when it was, '-' when not.
class SnoopingPort : public PrinterPort {
  public:
    SnoopingPort(const MemoryBackend& terminal, int row, std::string& bytes, std::string& confirmed)
        : terminal_(terminal), row_(row), bytes_(bytes), confirmed_(confirmed) {}
    void send(std::uint8_t byte) override {
        bytes_ += static_cast<char>(byte);
        const bool shown =
            terminal_.last_presented().row_text(row_).find("OK Ho stampato.") != std::string::npos;
        confirmed_ += shown ? '+' : '-';
    }
    void close() override {}

  private:
    const MemoryBackend& terminal_;
    int row_;
    std::string& bytes_;
    std::string& confirmed_;
};

}  // namespace primola::testing
