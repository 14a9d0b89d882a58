// SPDX-License-Identifier: GPL-3.0-or-later
// A port that gets each job whole: what its destination is handed, and when.
#include "platform/whole_job_port.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.h"

namespace primola {
namespace {

// One job as the destination got it.
struct Delivered {
    std::string title;
    std::string bytes;
    bool watched = false;

    friend bool operator==(const Delivered&, const Delivered&) = default;
};

void PrintTo(const Delivered& delivered, std::ostream* out) {
    *out << delivered.title << ": " << delivered.bytes.size() << " bytes"
         << (delivered.watched ? ", watched" : "");
}

// A destination that reads every job it is handed, and fails one when told to.
class ReadingPort : public WholeJobPort {
  public:
    std::vector<Delivered> delivered;
    int outputs_ended = 0;
    bool fail_next = false;

  private:
    void deliver(const WholeJob& job, const WhileWaiting& while_waiting) override {
        std::string bytes;
        char piece[4096];
        for (ssize_t got; (got = ::read(job.fd, piece, sizeof piece)) > 0;)
            bytes.append(piece, static_cast<std::size_t>(got));
        EXPECT_EQ(job.size, bytes.size());
        delivered.push_back({job.job.title, bytes, static_cast<bool>(while_waiting)});
        if (fail_next) {
            fail_next = false;
            throw Failure(FailureCode::OutOfPaper, place::kPrinterFinish);
        }
    }
    void end_output() override { ++outputs_ended; }
};

// One step of a program that prints: B begins the job named `text`, S sends `text`, E ends the
// job with a watch, A abandons it, C closes the port, F has the next delivery fail.
struct Step {
    char what;
    std::string text;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Delivered> delivered;
    int outputs_ended;
};

void run(ReadingPort& port, const Step& step) {
    switch (step.what) {
        case 'B':
            port.begin_document({step.text, kSheetLines});
            break;
        case 'S':
            for (char c : step.text)
                port.send(static_cast<std::uint8_t>(c));
            break;
        case 'E':
            port.end_document([](JobWait) {});
            break;
        case 'A':
            port.abandon_document();
            break;
        case 'C':
            port.close();
            break;
        case 'F':
            port.fail_next = true;
            break;
    }
}

TEST(WholeJobPort, HandsEachCompleteJobOverOnceAndNothingElse) {
    // Beyond the part of a job that waits in memory before it goes to its file.
    const std::string large(200 * 1024 + 7, '\xdb');
    const std::vector<Case> cases{
        {"OneJob",
         {{'B', "VELT"}, {'S', "abc\r\n\f"}, {'E', ""}},
         {{"VELT", "abc\r\n\f", true}},
         0},
        {"AnAbandonedJobNeverGoes",
         {{'B', "A"}, {'S', "abc"}, {'A', ""}, {'B', "B"}, {'S', "de"}, {'E', ""}},
         {{"B", "de", true}},
         0},
        {"AJobWithoutBytesNeverGoes", {{'B', "A"}, {'E', ""}, {'C', ""}}, {}, 1},
        {"CloseDeliversTheOpenJobUnwatched",
         {{'B', "A"}, {'S', "x"}, {'C', ""}},
         {{"A", "x", false}},
         1},
        {"CloseAfterTheEndDeliversNothingMore",
         {{'B', "A"}, {'S', "x"}, {'E', ""}, {'C', ""}},
         {{"A", "x", true}},
         1},
        {"AJobThatFailedIsForgotten",
         {{'F', ""},
          {'B', "A"},
          {'S', "x"},
          {'E', ""},
          {'C', ""},
          {'B', "B"},
          {'S', "y"},
          {'E', ""}},
         {{"A", "x", true}, {"B", "y", true}},
         1},
        {"ALargeJobGoesWhole",
         {{'B', "QUIRNO"}, {'S', large}, {'E', ""}},
         {{"QUIRNO", large, true}},
         0},
        {"BytesWithoutABeginningAreAJobToo", {{'S', "eco"}, {'C', ""}}, {{"", "eco", false}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadingPort port;
        for (const Step& step : c.steps) {
            try {
                run(port, step);
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.code(), static_cast<std::uint16_t>(FailureCode::OutOfPaper));
            }
        }
        EXPECT_EQ(port.delivered, c.delivered);
        EXPECT_EQ(port.outputs_ended, c.outputs_ended);
    }
}

}  // namespace
}  // namespace primola
