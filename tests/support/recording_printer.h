// SPDX-License-Identifier: GPL-3.0-or-later
// A printer for the unit tests: every byte the channel hands over, in order, and the jobs
// they came in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/failure.h"
#include "core/printer_channel.h"
#include "tests/support/memory_backend.h"

namespace primola::test_support {

// One job as the printer saw it.
struct RecordedJob {
    enum class End { Open, Printed, Abandoned };
    PrintJob job;
    std::string bytes;
    End end = End::Open;
};

class RecordingPrinter {
  public:
    // The opener to give a PrinterChannel; every port it opens records here.
    PrinterOpener opener() {
        return [this] {
            ++opened;
            return std::make_unique<Port>(*this);
        };
    }

    // The jobs that printed, by title.
    std::vector<std::string> printed_titles() const {
        std::vector<std::string> titles;
        for (const RecordedJob& job : jobs) {
            if (job.end == RecordedJob::End::Printed) titles.push_back(job.job.title);
        }
        return titles;
    }

    std::string bytes;
    std::vector<RecordedJob> jobs;
    int opened = 0;
    int closed = 0;

  private:
    class Port : public PrinterPort {
      public:
        explicit Port(RecordingPrinter& printer) : printer_(printer) {}
        void begin_document(const PrintJob& job) override {
            printer_.jobs.push_back({job, {}, RecordedJob::End::Open});
        }
        void send(std::uint8_t byte) override {
            printer_.bytes += static_cast<char>(byte);
            if (!printer_.jobs.empty()) printer_.jobs.back().bytes += static_cast<char>(byte);
        }
        void end_document(const WhileWaiting&) override { finish(RecordedJob::End::Printed); }
        void abandon_document() override { finish(RecordedJob::End::Abandoned); }
        void close() override { ++printer_.closed; }

      private:
        void finish(RecordedJob::End end) {
            if (!printer_.jobs.empty()) printer_.jobs.back().end = end;
        }

        RecordingPrinter& printer_;
    };
};

// What a SnoopingPort saw: the bytes; for every byte whether the report's confirmation was
// already on the terminal's screen row, '+' when it was, '-' when not; then '=' and the same
// once more when the job is complete, after a pause of its wait; and the row during that wait.
struct SnoopLog {
    std::string bytes;
    std::string confirmed;
    std::string waiting_row;
};

// A printer that watches the confirmation's row; it may refuse the job once it is complete.
class SnoopingPort : public PrinterPort {
  public:
    SnoopingPort(const MemoryBackend& terminal, int row, SnoopLog& log, bool refuses_job = false)
        : terminal_(terminal), row_(row), log_(log), refuses_job_(refuses_job) {}
    void send(std::uint8_t byte) override {
        log_.bytes += static_cast<char>(byte);
        log_.confirmed += shown() ? '+' : '-';
    }
    void end_document(const WhileWaiting& while_waiting) override {
        if (while_waiting) while_waiting(JobWait::Printing);
        log_.waiting_row = terminal_.last_presented().row_text(row_);
        log_.confirmed += '=';
        log_.confirmed += shown() ? '+' : '-';
        if (refuses_job_) throw Failure(FailureCode::OutOfPaper, place::kPrinterFinish);
    }
    void close() override {}

  private:
    bool shown() const {
        return terminal_.last_presented().row_text(row_).find("OK Ho stampato.") !=
               std::string::npos;
    }

    const MemoryBackend& terminal_;
    int row_;
    SnoopLog& log_;
    bool refuses_job_;
};

}  // namespace primola::test_support
