// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/printer_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "tests/support/failure_code.h"

namespace primola {
namespace {

using test_support::failure_code_of;

// Everything the channel did to its ports, shared by every port it opened.
struct PortLog {
    // Its size is also the index of the next byte, which is what refused_byte is compared with.
    // The bytes of a reopened channel follow those of its earlier port without a break.
    std::string bytes;
    int opens = 0;
    int closes = 0;
    std::optional<std::size_t> refused_byte;  // the printer runs out of paper at this byte
    bool close_fails = false;
    bool end_fails = false;
    // The jobs and the bytes in order: "[title/lines" begins a job, "]" completes it, "~"
    // abandons it, "." closes the port, other text is the bytes.
    std::string events;
    int waits = 0;  // calls of the wait's callback
};

// Keeps nothing of its own: all it records goes into the test's log, so the record is still there
// once the channel has let go of the port.
class RecordingPort : public PrinterPort {
  public:
    explicit RecordingPort(PortLog& log) : log_(log) {}
    void begin_document(const PrintJob& job) override {
        // The job {"VELT - Mario", 66} gives "[VELT - Mario/66 "; the space parts the header from
        // the first byte.
        log_.events += "[" + job.title + "/" + std::to_string(job.sheet_lines) + " ";
    }
    void send(std::uint8_t byte) override {
        // An empty refused_byte equals no size, so by default nothing is refused. With 3, bytes 0
        // to 2 are kept and the fourth throws before it is recorded; the size stays 3, so a
        // further send would throw as well.
        if (log_.refused_byte == log_.bytes.size()) {
            throw Failure(FailureCode::OutOfPaper, place::kPrinterSend);
        }
        log_.bytes += static_cast<char>(byte);
        log_.events += static_cast<char>(byte);
    }
    void end_document(const WhileWaiting& while_waiting) override {
        // An empty callback is skipped. One that is set runs once, before the job either fails or
        // completes, so a failing job counts its wait too.
        if (while_waiting) {
            ++log_.waits;
            while_waiting(JobWait::Printing);
        }
        // Thrown before the "]" is recorded, so a job that failed at its end shows as begun and
        // not completed.
        if (log_.end_fails) throw Failure(FailureCode::DeviceFault, place::kPrinterFinish);
        log_.events += "]";
    }
    void abandon_document() override { log_.events += "~"; }
    void close() override {
        // Counted and recorded before the throw: a close that fails still counts as one close.
        ++log_.closes;
        log_.events += ".";
        if (log_.close_fails) throw Failure(FailureCode::DeviceIoError, place::kPrinterClose);
    }

  private:
    PortLog& log_;
};

// The opener holds the log by reference, so the log must outlive the channel; the tests declare it
// first for that. Each call counts one open and gives a new port on the same log.
PrinterOpener recording_opener(PortLog& log) {
    return [&log] {
        ++log.opens;
        return std::make_unique<RecordingPort>(log);
    };
}

// One call on the channel kept as data, so that a table can list a sequence of calls; print()
// turns it back into the call. The value counts for a Picture only.
struct Item {
    enum class Kind { Text, Line, Picture, Echo };
    Kind kind;
    std::string text;
    float value = 0;
};

Item text(std::string t) {
    return {Item::Kind::Text, std::move(t)};
}
Item line(std::string t) {
    return {Item::Kind::Line, std::move(t)};
}
Item picture(std::string p, float v) {
    return {Item::Kind::Picture, std::move(p), v};
}
Item echo(std::string t) {
    return {Item::Kind::Echo, std::move(t)};
}

// The switch has no default: a kind added to the enum needs its case here, or its items would
// print nothing.
void print(PrinterChannel& channel, const Item& item) {
    switch (item.kind) {
        case Item::Kind::Text:
            channel.printer_text(item.text);
            break;
        case Item::Kind::Line:
            channel.printer_line(item.text);
            break;
        case Item::Kind::Picture:
            channel.printer_picture(item.text, item.value);
            break;
        case Item::Kind::Echo:
            channel.echo(item.text);
            break;
    }
}

std::string chars(std::size_t count, char c = 'A') {
    return std::string(count, c);
}

// The bytes are all that reaches the port, echoed ones included, in the order of the items.
struct PrintCase {
    const char* name;
    std::vector<Item> items;
    std::string bytes;
};

// A line is broken as soon as its 80th character is sent, not when an 81st comes. So 80 characters
// and a line end give two line ends, and 81 characters leave the last one alone on the next line.
TEST(PrinterChannel, SendsTheBytesOfTheItems) {
    // An item that does not fit the rest of a line begun starts on a new one: 50 + 40 = 90 breaks
    // first, 40 + 40 = 80 stays and wraps after it. At column 0 there is no break first, and a
    // picture never gets one: after 76 characters "123.46" sends "123.", the break, then "46".
    const std::string crlf = "\r\n";
    // A backspace takes the column back by one, not below 0: 79 becomes 78, and B and C then fill
    // the line to 80. A form feed leaves the column alone; if it counted, 2 + 79 = 81 would break
    // before the last item. The literals "\x08" and "BC" stay apart because B and C are hex digits
    // and would be read into the escape.
    const std::vector<PrintCase> cases{
        {"80 printable characters wrap, then the line end adds an empty line",
         {line(chars(80))},
         chars(80) + crlf + crlf},
        {"100 characters wrap after the 80th",
         {line(chars(100))},
         chars(80) + crlf + chars(20) + crlf},
        {"a label and a value that fits make one line",
         {text(chars(13, 'L')), line(chars(40, 'V'))},
         chars(13, 'L') + chars(40, 'V') + crlf},
        {"a value that fills the line exactly stays on it",
         {text(chars(40, 'L')), line(chars(40, 'V'))},
         chars(40, 'L') + chars(40, 'V') + crlf + crlf},
        {"a value that does not fit starts on the next line",
         {text(chars(50, 'L')), line(chars(40, 'V'))},
         chars(50, 'L') + crlf + chars(40, 'V') + crlf},
        {"a long value after a label starts on a new line and wraps",
         {text("abcde"), line(chars(90))},
         "abcde" + crlf + chars(80) + crlf + chars(10) + crlf},
        {"an empty line is only the line end", {line("")}, crlf},
        {"the form-feed line", {line("\x0c")}, "\x0c" + crlf},
        {"a form feed does not count towards the width",
         {text("\x0c"), text("x"), line(chars(79))},
         "\x0cx" + chars(79) + crlf + crlf},
        {"a carriage return alone brings its line feed", {text("a\rb")}, "a\r\nb"},
        {"a carriage return and line feed give one line end", {text("a\r\nb")}, "a\r\nb"},
        {"only the first line feed after a carriage return is dropped",
         {text("a\r\n\nb")},
         "a\r\n\nb"},
        {"a line feed alone passes and leaves the column",
         {text("ab\n"), line(chars(78))},
         "ab\n" + chars(78) + crlf + crlf},
        {"a line feed at the start of the next item is still dropped",
         {line("a"), text("\nb")},
         "a\r\nb"},
        {"a backspace takes one column back",
         {text(chars(79)), text("\x08"), text("BC")},
         chars(79) + "\x08" + "BC" + crlf},
        {"a backspace at the start of the line leaves the column at 0",
         {text("\x08" + chars(81))},
         "\x08" + chars(80) + crlf + "A"},
        {"codes above 127 are single printable bytes, passed unchanged",
         {line("\x8a\xcd\xff"), text(chars(77)), text("\xb0\xb1\xb2")},
         "\x8a\xcd\xff" + crlf + chars(77) + "\xb0\xb1\xb2" + crlf},
        {"a picture ignores the fit rule and wraps inside the number",
         {text(chars(76)), picture("###.##", 123.456f)},
         chars(76) + "123." + crlf + "46" + crlf},
        {"a picture keeps the text around its field",
         {picture("Kg ###.##", 70.5f)},
         "Kg  70.50" + crlf},
        {"the echo is raw and leaves the column and the line end state alone",
         {text("ab"), echo("x\ry"), line(chars(78))},
         "abx\ry" + chars(78) + crlf + crlf},
        {"a line feed after an echoed carriage return is the channel's own",
         {text("a"), echo("\r"), text("\nb")},
         "a\r\nb"},
    };
    for (const PrintCase& c : cases) {
        // A new log and channel for each case: the column and a line feed waiting to be dropped
        // would otherwise carry over from the case before.
        PortLog log;
        PrinterChannel channel(recording_opener(log));
        for (const Item& item : c.items)
            print(channel, item);
        // Compared while the channel is still open, so the bytes must have gone out during the
        // calls and not at the close.
        EXPECT_EQ(log.bytes, c.bytes) << c.name;
    }
}

// An item without a single byte opens the printer too: the empty text and the empty echo stand for
// that. Making the channel opens nothing.
TEST(PrinterChannel, OpensAtTheFirstItemOfAnyKindAndOnlyOnce) {
    for (const Item& first : {text(""), line(""), picture("#", 1), echo("")}) {
        PortLog log;
        PrinterChannel channel(recording_opener(log));
        EXPECT_FALSE(channel.is_open());
        EXPECT_EQ(log.opens, 0);
        print(channel, first);
        EXPECT_TRUE(channel.is_open());
        print(channel, line("x"));
        print(channel, echo("y"));
        // The echo and the printed items share the one port, whichever of them came first.
        EXPECT_EQ(log.opens, 1);
    }
}

TEST(PrinterChannel, ACloseEndsThePortOnceAndTheNextItemStartsAgainAtColumnZero) {
    PortLog log;
    PrinterChannel channel(recording_opener(log));
    // With no port open there is nothing to close, and the close does not open one: the two opens
    // counted further down belong to the two texts.
    channel.close();
    EXPECT_EQ(log.closes, 0);
    channel.printer_text("abc");
    channel.close();
    channel.close();
    EXPECT_EQ(log.closes, 1);
    EXPECT_FALSE(channel.is_open());
    // "abc" left the column at 3. Were it kept over the close, 3 + 80 would not fit and a line
    // break would come before these 80 characters.
    channel.printer_text(chars(80));
    EXPECT_EQ(log.opens, 2);
    EXPECT_EQ(log.bytes, "abc" + chars(80) + "\r\n");
}

TEST(PrinterChannel, AFailingCloseIsRaisedOnceWithTheChannelClosed) {
    PortLog log;
    log.close_fails = true;
    {
        PrinterChannel channel(recording_opener(log));
        channel.printer_line("x");
        // 57 is the code of the DeviceIoError the port throws; 0 is what failure_code_of gives
        // when nothing is raised. The channel lets go of the port although its close failed, so
        // the second close has nothing left to fail.
        EXPECT_EQ(failure_code_of([&] { channel.close(); }), 57);
        EXPECT_FALSE(channel.is_open());
        EXPECT_EQ(failure_code_of([&] { channel.close(); }), 0);
    }
    // Neither the second close nor the channel's destructor reached the port again.
    EXPECT_EQ(log.closes, 1);
    {
        // Here only the destructor closes. The port still throws, but the failure must stay
        // inside: an exception leaving a destructor would end the program.
        PrinterChannel quietly_closed(recording_opener(log));
        quietly_closed.printer_line("y");
    }
    EXPECT_EQ(log.closes, 2);
}

TEST(PrinterChannel, AFailureInsideAnItemKeepsWhatWasSentAndPropagates) {
    PortLog log;
    log.refused_byte = 3;
    PrinterChannel channel(recording_opener(log));
    // The port refuses the byte at index 3, so "abc" stays sent and neither "def" nor the line end
    // follows. 27 is OutOfPaper.
    EXPECT_EQ(failure_code_of([&] { channel.printer_line("abcdef"); }), 27);
    EXPECT_EQ(log.bytes, "abc");
}

TEST(PrinterChannel, APrinterThatCannotBeOpenedRaisesItsFailureAtEveryItem) {
    int attempts = 0;
    // The return type has to be written out: the body only throws, so it would be deduced as void
    // and not fit the opener.
    PrinterChannel channel([&]() -> std::unique_ptr<PrinterPort> {
        ++attempts;
        throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen);
    });
    EXPECT_EQ(failure_code_of([&] { channel.printer_line("a"); }), 68);
    EXPECT_EQ(failure_code_of([&] { channel.echo("b"); }), 68);
    EXPECT_FALSE(channel.is_open());
    // A failed open is not remembered. Each item tries again, so a printer switched on meanwhile
    // would be found by the next one.
    EXPECT_EQ(attempts, 2);
}

const PrintJob kMario{"VELT - Mario", 66};
// 72 lines, unlike the 66 of the channel's own jobs, so the events show whose sheet length was
// used.
const PrintJob kNotes{"QUIRNO - note", 72};

// What the channel is told, in order, and the jobs its port sees.
struct JobCase {
    // Also the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    std::function<void(PrinterChannel&)> steps;
    std::string events;
};

// GoogleTest finds this by its name and argument when it prints a parameter; without it a failing
// case would show the raw bytes of the struct.
void PrintTo(const JobCase& c, std::ostream* out) {
    *out << c.name;
}

class PrinterChannelJobs : public ::testing::TestWithParam<JobCase> {};

TEST_P(PrinterChannelJobs, GroupTheBytesIntoJobs) {
    PortLog log;
    {
        // The inner scope destroys the channel, and so writes the events of its last close, before
        // they are compared. "VELT" titles the jobs nobody began by name: as it is for loose
        // items, with a suffix for the echo.
        PrinterChannel channel(recording_opener(log), "VELT");
        GetParam().steps(channel);
    }
    EXPECT_EQ(log.events, GetParam().events);
    // At most one, not exactly one: the report that prints nothing never opens the port.
    EXPECT_LE(log.opens, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterChannelJobs,
    ::testing::Values(JobCase{"AReportIsOneJob",
                              [](PrinterChannel& c) {
                                  c.begin_document(kMario);
                                  c.printer_line("a");
                                  c.printer_line("\f");
                                  c.end_document();
                              },
                              "[VELT - Mario/66 a\r\n\f\r\n]."},
                      JobCase{"TwoReportsAreTwoJobsOnOnePort",
                              [](PrinterChannel& c) {
                                  // The port stays open between the reports: its "." comes once,
                                  // after both jobs.
                                  for (const PrintJob& job : {kMario, kNotes}) {
                                      c.begin_document(job);
                                      c.printer_text("x");
                                      c.end_document();
                                  }
                              },
                              "[VELT - Mario/66 x][QUIRNO - note/72 x]."},
                      JobCase{"AReportThatPrintsNothingOpensNothing",
                              [](PrinterChannel& c) {
                                  // A job begins on the port with its first item, so a begin and
                                  // an end alone leave no trace.
                                  c.begin_document(kMario);
                                  c.end_document();
                              },
                              ""},
                      JobCase{"ItemsOutsideAnyReportAreOneJobCompleteAtTheClose",
                              [](PrinterChannel& c) {
                                  c.printer_text("a");
                                  c.printer_text("b");
                              },
                              "[VELT/66 ab]."},
                      JobCase{"TheEchoFromItsFirstByteToItsEndIsOneJob",
                              [](PrinterChannel& c) {
                                  c.echo("a");
                                  c.echo("b");
                                  c.end_echo();
                                  // No echo is under way any more, so this second end adds
                                  // nothing; the "c" after it begins a new job.
                                  c.end_echo();
                                  c.echo("c");
                              },
                              "[VELT - eco dello schermo/66 ab][VELT - eco dello schermo/66 c]."},
                      JobCase{"AReportCompletesTheEchoFirstAndTheEchoMetMeanwhileFollowsIt",
                              [](PrinterChannel& c) {
                                  // The port has one job at a time. The "a" is completed before
                                  // the report begins, and the "b" is held back until the report
                                  // ends, although its own end_echo comes earlier.
                                  c.echo("a");
                                  c.begin_document(kMario);
                                  c.printer_text("r");
                                  c.echo("b");
                                  c.end_echo();
                                  c.end_document();
                              },
                              "[VELT - eco dello schermo/66 a][VELT - Mario/66 r]"
                              "[VELT - eco dello schermo/66 b]."},
                      JobCase{"TheEchoMetDuringAReportGoesOnAfterIt",
                              [](PrinterChannel& c) {
                                  // Without an end_echo during the report the echo is still under
                                  // way after it, so the held "b" and the later "c" make one job.
                                  c.begin_document(kMario);
                                  c.printer_text("r");
                                  c.echo("b");
                                  c.end_document();
                                  c.echo("c");
                                  c.end_echo();
                              },
                              "[VELT - Mario/66 r][VELT - eco dello schermo/66 bc]."},
                      JobCase{"AnUnfinishedReportIsAbandonedAtTheCloseWithTheEchoBehindIt",
                              [](PrinterChannel& c) {
                                  // Closing without end_document gives the report up: "~" stands
                                  // where "]" would, and the echo held behind it is dropped.
                                  c.begin_document(kMario);
                                  c.printer_text("r");
                                  c.echo("b");
                              },
                              "[VELT - Mario/66 r~."},
                      JobCase{"ABeginWithinAReportGoesOnWithIt",
                              [](PrinterChannel& c) {
                                  c.begin_document(kMario);
                                  c.printer_text("a");
                                  // The title and the 72 lines of the inner begin are not used.
                                  // Its bytes join the outer job, which is completed once although
                                  // two ends follow.
                                  c.begin_document(kNotes);
                                  c.printer_text("b");
                                  c.end_document();
                                  c.end_document();
                              },
                              "[VELT - Mario/66 ab]."}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PrinterChannel, WaitsForTheConfirmationWithTheCallerWatching) {
    PortLog log;
    PrinterChannel channel(recording_opener(log));
    int looks = 0;
    channel.begin_document(kMario);
    channel.printer_line("x");
    // The callback is handed on to the port, which calls it once; the two counts agree only if the
    // channel neither drops it nor calls it itself.
    channel.end_document([&](JobWait) { ++looks; });
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(log.waits, 1);
}

TEST(PrinterChannel, AJobThatFailsIsAbandonedAndTheNextItemOpensAfresh) {
    PortLog log;
    log.end_fails = true;
    PrinterChannel channel(recording_opener(log));
    channel.begin_document(kMario);
    channel.printer_text("x");
    // 25 is DeviceFault. The channel then abandons the job and lets go of the port without closing
    // it, hence a "~" with no "." after it.
    EXPECT_EQ(failure_code_of([&] { channel.end_document(); }), 25);
    EXPECT_FALSE(channel.is_open());
    log.end_fails = false;
    // The log already holds "x", and "y" makes two bytes, so "z" is the byte refused.
    log.refused_byte = 2;
    channel.begin_document(kMario);
    channel.printer_text("y");
    EXPECT_EQ(failure_code_of([&] { channel.printer_text("z"); }), 27);
    EXPECT_FALSE(channel.is_open());
    // The failure already took the port away, so this close finds none and closes stays 0.
    channel.close();
    EXPECT_EQ(log.events, "[VELT - Mario/66 x~[VELT - Mario/66 y~");
    EXPECT_EQ(log.opens, 2);
    EXPECT_EQ(log.closes, 0);
}

TEST(PrintJobFor, NamesTheProgramAndThePerson) {
    // A name of blanks only is left out together with its " - ", and the sheet has 66 lines unless
    // a number is given.
    EXPECT_EQ(print_job_for("VELT", "Mario Rossi"), (PrintJob{"VELT - Mario Rossi", 66}));
    EXPECT_EQ(print_job_for("CALORIE", "   "), (PrintJob{"CALORIE", 66}));
    EXPECT_EQ(print_job_for("QUIRNO", "note", 72), (PrintJob{"QUIRNO - note", 72}));
}

}  // namespace
}  // namespace primola
