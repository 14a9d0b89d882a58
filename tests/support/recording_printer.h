// A printer for the unit tests: every byte the channel hands over, in order.
#pragma once

#include <memory>
#include <string>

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

}  // namespace primola::testing
