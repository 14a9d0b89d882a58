// SPDX-License-Identifier: GPL-3.0-or-later
// The spooler port against a real CUPS scheduler of the test's own, with the waits shortened.
#include "platform/spooler_port.h"

#include <cups/cups.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "harness/private_spooler.h"
#include "harness/silent_server.h"

namespace primola {
namespace {

using namespace std::chrono_literals;
using harness::PrivateSpooler;
using Driver = PrivateSpooler::Driver;

const SpoolerLimits kShortLimits{1500ms, 5000ms, 10ms, 100ms};

// The report of one person, as the channel hands it over.
const std::string kReport =
    "\r\n ARMENTIS\r\n B.M.I.  DI: Mario Rossi\r\n Il peso \x8A:  75\r\n\f\r\n";
const PrintJob kJob{"VELT - Mario Rossi \x8A", 66};

// One job through the port; the Failure it ends in.
std::optional<Failure> print(PrinterPort& port, const std::string& bytes,
                             const WhileWaiting& while_waiting = {}) {
    try {
        port.begin_document(kJob);
        for (char c : bytes)
            port.send(static_cast<std::uint8_t>(c));
        port.end_document(while_waiting);
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

// The scheduler, reached by the agents the port runs through the environment.
class SpoolerPortTest : public ::testing::Test {
  protected:
    SpoolerPortTest() {
        for (const auto& [name, value] : spooler.environment())
            ::setenv(name.c_str(), value.c_str(), 1);
        spooler.add_queue("Grezza", Driver::None);
        spooler.add_queue("Testo", Driver::Text);
    }
    ~SpoolerPortTest() override {
        ::unsetenv("CUPS_SERVER");
        ::unsetenv("CUPS_SERVERROOT");
        ::setenv("HOME", saved_home.c_str(), 1);
    }

    std::unique_ptr<PrinterPort> open(const std::string& name) const {
        return open_spooler_port(name, kShortLimits, SPOOLER_AGENT);
    }

    std::string saved_home = ::getenv("HOME") != nullptr ? ::getenv("HOME") : "/";
    PrivateSpooler spooler{SPOOL_BACKEND};
};

std::string user() {
    return cupsUser();
}

TEST_F(SpoolerPortTest, ARawQueueGetsTheExactBytesAsOneJobOfTheOperators) {
    const std::unique_ptr<PrinterPort> port = open("Grezza");
    ASSERT_FALSE(print(*port, kReport));
    port->close();
    const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(jobs[0].bytes, kReport);
    EXPECT_EQ(jobs[0].title, "VELT - Mario Rossi è");
    EXPECT_EQ(jobs[0].user, user());
    EXPECT_EQ(jobs[0].options.find("cpi="), std::string::npos) << jobs[0].options;
}

TEST_F(SpoolerPortTest, AQueueWithADriverGetsUtf8Text) {
    const std::unique_ptr<PrinterPort> port = open("Testo");
    ASSERT_FALSE(print(*port, kReport));
    const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].bytes, "\n ARMENTIS\n B.M.I.  DI: Mario Rossi\n Il peso è:  75\n");
}

// A queue with a driver, the paper chosen for it, and the page it prints on, in points.
struct PaperCase {
    const char* name;
    Driver driver;
    std::string media;  // the operator's own choice (lpoptions -o media=...), or none
    double width;
    double length;
};

void PrintTo(const PaperCase& c, std::ostream* out) {
    *out << c.name;
}

class PaperLayouts : public SpoolerPortTest, public ::testing::WithParamInterface<PaperCase> {};

// The test's driver has a quarter of an inch of margins at the sides and half an inch above
// and below, on both its sizes: the options put 80 columns and the sheet's lines on the
// destination's own paper, no nearer the edges.
TEST_P(PaperLayouts, PutEightyColumnsAndTheSheetOnThePrintersOwnPaper) {
    const PaperCase& c = GetParam();
    spooler.add_queue("Carta", c.driver);
    if (!c.media.empty())
        spooler.administer("lpoptions", {"-p", "Carta", "-o", "media=" + c.media});
    const std::unique_ptr<PrinterPort> port = open("Carta");
    for (const int sheet_lines : {66, 72}) {
        port->begin_document({"QUIRNO - note", sheet_lines});
        for (char b : kReport)
            port->send(static_cast<std::uint8_t>(b));
        ASSERT_NO_THROW(port->end_document({}));
        const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
        ASSERT_FALSE(jobs.empty());
        const std::string& options = jobs.back().options;
        auto value = [&](const std::string& name) {
            const std::size_t at = (" " + options).find(" " + name + "=");
            EXPECT_NE(at, std::string::npos) << name << " in " << options;
            return at == std::string::npos ? 0.0 : std::stod(options.substr(at + name.size() + 1));
        };
        const double across = c.width - value("page-left") - value("page-right");
        const double down = c.length - value("page-top") - value("page-bottom");
        EXPECT_EQ(static_cast<int>(across / 72 * value("cpi")), 80) << options;
        EXPECT_EQ(static_cast<int>(down / 72 * value("lpi")), sheet_lines) << options;
        EXPECT_GE(value("page-left"), 18) << options;
        EXPECT_GE(value("page-right"), 18) << options;
        EXPECT_GE(value("page-top"), 36) << options;
        EXPECT_GE(value("page-bottom"), 36) << options;
        // The paper chosen goes with the job, so the printer takes the paper laid out for.
        if (!c.media.empty()) {
            EXPECT_NE((" " + options + " ").find(" media=" + c.media + " "), std::string::npos)
                << options;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queues, PaperLayouts,
    ::testing::Values(PaperCase{"A4ByDefault", Driver::Text, "", 595, 842},
                      PaperCase{"LetterByDefault", Driver::TextLetter, "", 612, 792},
                      PaperCase{"LetterChosenOnAnA4Printer", Driver::Text, "Letter", 612, 792},
                      PaperCase{"A4ChosenOnALetterPrinter", Driver::TextLetter, "A4", 595, 842}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SpoolerPortTest, EveryReportIsAJobOfItsOwnDoneAtItsEnd) {
    const std::unique_ptr<PrinterPort> port = open("Grezza");
    ASSERT_FALSE(print(*port, "uno\r\n"));
    EXPECT_EQ(spooler.jobs().size(), 1u);
    // A job given up before its end never reaches the spooler.
    port->begin_document(kJob);
    port->send('x');
    port->abandon_document();
    ASSERT_FALSE(print(*port, "due\r\n"));
    const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].bytes, "uno\r\n");
    EXPECT_EQ(jobs[1].bytes, "due\r\n");
}

// A job after a longer one, printed or abandoned, goes to the spooler alone.
TEST_F(SpoolerPortTest, AJobShorterThanTheOneBeforeHoldsNothingOfIt) {
    // Beyond the part of a job that waits in memory before it goes to its file.
    const std::string longer(300 * 1024, 'L');
    const std::unique_ptr<PrinterPort> port = open("Grezza");
    ASSERT_FALSE(print(*port, longer));
    ASSERT_FALSE(print(*port, "corto\r\n"));
    port->begin_document(kJob);
    for (char c : longer)
        port->send(static_cast<std::uint8_t>(c));
    port->abandon_document();
    ASSERT_FALSE(print(*port, "breve"));
    port->close();
    const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].bytes.size(), longer.size());
    EXPECT_EQ(jobs[1].bytes, "corto\r\n");
    EXPECT_EQ(jobs[2].bytes, "breve");
}

TEST_F(SpoolerPortTest, TheDefaultDestinationIsTheSpoolersOwn) {
    EXPECT_EQ(open_default_spooler_port(kShortLimits, SPOOLER_AGENT), nullptr);
    spooler.set_default("Testo");
    const std::unique_ptr<PrinterPort> port =
        open_default_spooler_port(kShortLimits, SPOOLER_AGENT);
    ASSERT_NE(port, nullptr);
    ASSERT_FALSE(print(*port, kReport));
    ASSERT_EQ(spooler.jobs().size(), 1u);
    EXPECT_EQ(spooler.jobs()[0].queue, "Testo");
    // Without a spooler there is no default destination, and a named one is unavailable.
    ::setenv("CUPS_SERVER", (spooler.folder() / "nessuno.sock").c_str(), 1);
    EXPECT_EQ(open_default_spooler_port(kShortLimits, SPOOLER_AGENT), nullptr);
    const std::optional<Failure> gone = print(*open("Testo"), kReport);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->code(), 68);
}

TEST_F(SpoolerPortTest, WithoutTheAgentThereIsNoSpooler) {
    spooler.set_default("Testo");
    const std::string missing = (spooler.folder() / "primola-spool").string();
    EXPECT_EQ(open_default_spooler_port(kShortLimits, missing), nullptr);
    try {
        open_spooler_port("Testo", kShortLimits, missing);
        FAIL() << "a port without its agent";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), 68);
        EXPECT_EQ(failure.place(), place::kPrinterOpen);
    }
}

// A spooler that takes the connection and never answers: the lookup of its default looks up
// meanwhile, and what the look-up raises ends it at once, the agent with it.
TEST_F(SpoolerPortTest, TheLookupOfTheDefaultLooksUpAndEndsWithWhatTheLookUpRaises) {
    struct Raised {};
    const harness::SilentServer silent;
    ::setenv("CUPS_SERVER", silent.address().c_str(), 1);
    int looks = 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(open_default_spooler_port(kShortLimits, SPOOLER_AGENT, nullptr,
                                           [&] {
                                               if (++looks == 3) throw Raised{};
                                           }),
                 Raised);
    EXPECT_EQ(looks, 3);
    // Three looks of a tenth of a second each, far from the lookup's 3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    // The agent went with it: no child of this process but the scheduler.
    std::ifstream children("/proc/self/task/" + std::to_string(::gettid()) + "/children");
    for (std::string child; children >> child;) {
        std::ifstream named("/proc/" + child + "/cmdline");
        std::string command_line;
        std::getline(named, command_line);
        EXPECT_EQ(command_line.find("primola-spool"), std::string::npos) << child;
    }
}

TEST_F(SpoolerPortTest, TheProgramLooksUpWhileTheJobWaitsAndMayGiveItUp) {
    spooler.set_behaviour("Grezza", "slow 600");
    const std::unique_ptr<PrinterPort> port = open("Grezza");
    int looks = 0;
    ASSERT_FALSE(print(*port, "uno\r\n", [&](JobWait) { ++looks; }));
    EXPECT_GT(looks, 0);

    spooler.set_behaviour("Grezza", "stuck");
    struct GivenUp {};
    EXPECT_THROW(print(*port, "due\r\n", [](JobWait) { throw GivenUp{}; }), GivenUp);
    ASSERT_TRUE(spooler.settle());
    const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].state, IPP_JSTATE_CANCELED);
    EXPECT_FALSE(jobs[1].printed);
}

// The agent looks at the job more and more slowly, but never less often than a few times a
// second: a job that takes 8 s is confirmed soon after.
TEST_F(SpoolerPortTest, ASlowJobIsConfirmedSoonAfterItHasPrinted) {
    spooler.set_behaviour("Grezza", "slow 8000");
    const std::unique_ptr<PrinterPort> port = open_spooler_port("Grezza", {}, SPOOLER_AGENT);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_FALSE(print(*port, kReport));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 8s);
    EXPECT_LT(waited, 9500ms);
}

TEST_F(SpoolerPortTest, APrinterOnceOutOfPaperPrintsAgainWhenItCan) {
    const std::unique_ptr<PrinterPort> port = open("Testo");
    spooler.set_behaviour("Testo", "paper-out");
    ASSERT_EQ(print(*port, kReport).value_or(Failure(0, "")).code(), 27);
    // The spooler still has the printer's word from before, but the paper is back.
    spooler.set_behaviour("Testo", "print");
    EXPECT_FALSE(print(*port, kReport));
    // Still without paper: it is found all the same, a moment later.
    spooler.set_behaviour("Testo", "paper-out");
    const std::optional<Failure> again = print(*port, kReport);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code(), 27);
}

// A fault of the destination: how it is brought about, and the failure it ends in.
struct FaultCase {
    const char* name;
    std::string queue;
    std::vector<std::vector<std::string>> administration;  // commands, USER for the user
    std::string behaviour;
    int code;
    std::string_view place;
    std::string words;  // in the failure's detail
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class SpoolerFaults : public SpoolerPortTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SpoolerFaults, EndInThePrintersFailureWithNothingLeftToPrint) {
    const FaultCase& c = GetParam();
    for (std::vector<std::string> command : c.administration) {
        for (std::string& word : command) {
            if (word == "deny:USER") word = "deny:" + user();
        }
        spooler.administer(command.front(), {command.begin() + 1, command.end()});
    }
    if (!c.behaviour.empty()) spooler.set_behaviour("Testo", c.behaviour);
    const std::optional<Failure> failure = print(*open(c.queue), kReport);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), c.code) << failure->detail();
    EXPECT_EQ(failure->place(), c.place);
    EXPECT_NE(failure->detail().find(c.words), std::string::npos) << failure->detail();
    // The destination and the reason alone, on one line, nothing of the agent's own above it.
    EXPECT_TRUE(failure->detail().starts_with(c.queue + ": ")) << failure->detail();
    EXPECT_EQ(failure->detail().find('\n'), std::string::npos) << failure->detail();
    // Reasons are said only when there are some.
    EXPECT_EQ(failure->detail().find("reasons none"), std::string::npos) << failure->detail();
    // A job that failed is cancelled: nothing comes out later.
    spooler.administer("lpadmin", {"-p", "Testo", "-u", "allow:all"});
    spooler.administer("cupsenable", {"Testo"});
    spooler.set_behaviour("Testo", "print");
    ASSERT_TRUE(spooler.settle());
    for (const PrivateSpooler::Job& job : spooler.jobs()) {
        EXPECT_NE(job.state, IPP_JSTATE_COMPLETED) << job.id;
        EXPECT_FALSE(job.printed) << job.id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpoolerFaults,
    ::testing::Values(
        FaultCase{"NoSuchDestination", "Nessuna", {}, "", 68, place::kPrinterOpen, "Nessuna: "},
        FaultCase{"NotAcceptingJobs",
                  "Testo",
                  {{"cupsreject", "Testo"}},
                  "",
                  68,
                  place::kPrinterSend,
                  "non accetta lavori"},
        FaultCase{
            "Stopped", "Testo", {{"cupsdisable", "Testo"}}, "", 25, place::kPrinterSend, "paused"},
        FaultCase{"NotAllowedToPrint",
                  "Testo",
                  {{"lpadmin", "-p", "Testo", "-u", "deny:USER"}},
                  "",
                  70,
                  place::kPrinterSend,
                  "Testo: "},
        FaultCase{
            "OutOfPaper", "Testo", {}, "paper-out", 27, place::kPrinterFinish, "media-empty-error"},
        // Found at once, not taken for a job that stands still.
        FaultCase{
            "MediaNeeded", "Testo", {}, "media-needed", 27, place::kPrinterFinish, "media-needed"},
        FaultCase{"APrinterThatDoesNotAnswerStopsTheQueue",
                  "Testo",
                  {},
                  "fail",
                  25,
                  place::kPrinterFinish,
                  "La stampante non risponde"},
        FaultCase{"CancelledByTheSystem",
                  "Testo",
                  {},
                  "cancel",
                  57,
                  place::kPrinterFinish,
                  "il lavoro è stato annullato"},
        FaultCase{"AJobThatStandsStill",
                  "Testo",
                  {},
                  "stuck",
                  24,
                  place::kPrinterFinish,
                  "il lavoro non si muove"}),
    [](const auto& test) { return std::string(test.param.name); });

// The limit is on a job that stands still: one whose printer reports a page every half second
// for 3 s moves all along, and prints with a limit of 1 s.
TEST_F(SpoolerPortTest, AJobThatMovesIsWaitedForPastTheLimit) {
    spooler.set_behaviour("Grezza", "pages 500 6");
    const std::unique_ptr<PrinterPort> port =
        open_spooler_port("Grezza", {1000ms, 5000ms, 10ms, 100ms}, SPOOLER_AGENT);
    const std::optional<Failure> failure = print(*port, kReport);
    EXPECT_FALSE(failure) << failure->detail();
    const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].printed);
}

// A printer the spooler has said to be out of paper since before the job, and still out of
// paper, is found so within seconds, however long the limit on a job that stands still.
TEST_F(SpoolerPortTest, APrinterOutOfPaperBeforeTheJobIsFoundWithinSeconds) {
    const std::unique_ptr<PrinterPort> port =
        open_spooler_port("Testo", {30s, 5000ms, 10ms, 100ms}, SPOOLER_AGENT);
    spooler.set_behaviour("Testo", "paper-out");
    ASSERT_EQ(print(*port, kReport).value_or(Failure(0, "")).code(), 27);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(print(*port, kReport).value_or(Failure(0, "")).code(), 27);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// What happens to the job while it waits, done by someone else on the spooler, and what it
// comes to: said at once, with the spooler's words, however long the limit.
struct GoneCase {
    const char* name;
    std::vector<std::string> command;  // JOB stands for the job's id
    int code;
    std::string words;
};

void PrintTo(const GoneCase& c, std::ostream* out) {
    *out << c.name;
}

class GoneWhileWaiting : public SpoolerPortTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneWhileWaiting, IsAFailureAtOnce) {
    const GoneCase& c = GetParam();
    spooler.set_behaviour("Testo", "stuck");
    const std::unique_ptr<PrinterPort> port =
        open_spooler_port("Testo", {30s, 5000ms, 10ms, 100ms}, SPOOLER_AGENT);
    bool done = false;
    std::chrono::steady_clock::time_point done_at;
    const std::optional<Failure> failure = print(*port, kReport, [&](JobWait) {
        if (done) return;
        const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
        if (jobs.empty() || jobs[0].state != IPP_JSTATE_PROCESSING) return;
        std::vector<std::string> command = c.command;
        for (std::string& word : command) {
            if (word == "JOB") word = std::to_string(jobs[0].id);
        }
        spooler.administer(command.front(), {command.begin() + 1, command.end()});
        done = true;
        done_at = std::chrono::steady_clock::now();
    });
    ASSERT_TRUE(done);
    EXPECT_LT(std::chrono::steady_clock::now() - done_at, 5s);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), c.code) << failure->detail();
    EXPECT_NE(failure->detail().find(c.words), std::string::npos) << failure->detail();
    EXPECT_EQ(failure->detail().find("non risponde"), std::string::npos) << failure->detail();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoneWhileWaiting,
    ::testing::Values(GoneCase{"TheQueueRemoved", {"lpadmin", "-x", "Testo"}, 68, "non c'è più"},
                      GoneCase{"TheJobCancelledBySomeoneElse",
                               {"cancel", "JOB"},
                               57,
                               "il lavoro è stato annullato"}),
    [](const auto& test) { return std::string(test.param.name); });

// The operator's own options for the destination (lpoptions) go with every job, as with the
// spooler's own commands; those that only describe the destination do not.
TEST_F(SpoolerPortTest, TheDestinationsOwnOptionsGoWithTheJob) {
    spooler.administer("lpoptions", {"-p", "Grezza", "-o", "sides=two-sided-long-edge"});
    const std::unique_ptr<PrinterPort> port = open("Grezza");
    ASSERT_FALSE(print(*port, kReport));
    const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_NE(jobs[0].options.find("sides=two-sided-long-edge"), std::string::npos)
        << jobs[0].options;
    for (const char* describing : {"device-uri=", "printer-state", "printer-uri-supported"})
        EXPECT_EQ(jobs[0].options.find(describing), std::string::npos) << jobs[0].options;
}

// A scheduler that serves as many clients as it takes and takes the agent's connection without
// answering it: the job waits, looking up all along, and prints once the scheduler has room;
// the lookup of the default destination finds a spooler there, not none.
class BusySpoolerPortTest : public ::testing::Test {
  protected:
    static constexpr int kMostClients = 8;

    BusySpoolerPortTest() {
        for (const auto& [name, value] : spooler.environment())
            ::setenv(name.c_str(), value.c_str(), 1);
        spooler.add_queue("Grezza", Driver::None);
        spooler.set_default("Grezza");
    }
    ~BusySpoolerPortTest() override {
        release();
        ::unsetenv("CUPS_SERVER");
        ::unsetenv("CUPS_SERVERROOT");
        ::setenv("HOME", saved_home.c_str(), 1);
    }

    // Clients that connect and say nothing, until the scheduler serves no more.
    void fill() {
        for (int i = 0; i < kMostClients; ++i) {
            http_t* idle = httpConnect2(spooler.server().c_str(), ippPort(), nullptr, AF_UNSPEC,
                                        HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
            ASSERT_NE(idle, nullptr);
            idle_clients.push_back(idle);
        }
    }
    void release() {
        for (http_t* idle : idle_clients)
            httpClose(idle);
        idle_clients.clear();
    }

    std::string saved_home = ::getenv("HOME") != nullptr ? ::getenv("HOME") : "/";
    PrivateSpooler spooler{SPOOL_BACKEND, {false, kMostClients}};
    std::vector<http_t*> idle_clients;
};

TEST_F(BusySpoolerPortTest, IsWaitedForAndPrintsOnceItHasRoom) {
    const SpoolerLimits limits{20s, 5000ms, 10ms, 100ms};
    ASSERT_NO_FATAL_FAILURE(fill());
    // The default's lookup gives a busy spooler up after its 3 s, but knows it is there.
    const std::unique_ptr<PrinterPort> port = open_default_spooler_port(limits, SPOOLER_AGENT);
    ASSERT_NE(port, nullptr);
    int looks = 0;
    std::optional<JobWait> said;
    port->begin_document(kJob);
    for (char c : kReport)
        port->send(static_cast<std::uint8_t>(c));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_NO_THROW(port->end_document([&](JobWait wait) {
        said = wait;
        if (++looks == 20) release();
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(said, JobWait::Printing);
    const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].printed);
    EXPECT_EQ(jobs[0].bytes, kReport);
}

// Busy for longer than the limit on a job that stands still: a timeout, said as it is.
TEST_F(BusySpoolerPortTest, BusyForLongerThanTheLimitIsATimeout) {
    ASSERT_NO_FATAL_FAILURE(fill());
    const std::unique_ptr<PrinterPort> port =
        open_spooler_port("Grezza", {2000ms, 5000ms, 10ms, 100ms}, SPOOLER_AGENT);
    const std::optional<Failure> failure = print(*port, kReport, [](JobWait) {});
    release();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), 24) << failure->detail();
    EXPECT_NE(failure->detail().find("non risponde da 2 s"), std::string::npos)
        << failure->detail();
    ASSERT_TRUE(spooler.settle());
    EXPECT_TRUE(spooler.jobs().empty());
}

// A scheduler that freezes while the job waits (SIGSTOP, as one that hangs): a timeout once it
// has been silent for the limit, said as it is, and the job said to be still possibly coming
// out, since nobody could cancel it.
TEST_F(SpoolerPortTest, AFrozenSchedulerIsATimeoutAtTheLimitSaidAsItIs) {
    spooler.set_behaviour("Testo", "stuck");
    const std::unique_ptr<PrinterPort> port =
        open_spooler_port("Testo", {3000ms, 5000ms, 10ms, 100ms}, SPOOLER_AGENT);
    std::optional<std::chrono::steady_clock::time_point> frozen;
    const std::optional<Failure> failure = print(*port, kReport, [&](JobWait) {
        if (frozen || spooler.jobs().empty()) return;
        spooler.signal_scheduler(SIGSTOP);
        frozen = std::chrono::steady_clock::now();
    });
    const auto waited = std::chrono::steady_clock::now() - frozen.value();
    spooler.signal_scheduler(SIGCONT);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), 24) << failure->detail();
    EXPECT_LT(waited, 3000ms + 3000ms);
    EXPECT_NE(failure->detail().find("non risponde da 3 s"), std::string::npos)
        << failure->detail();
    EXPECT_NE(failure->detail().find("potrebbe uscire ancora"), std::string::npos)
        << failure->detail();
    for (const char* not_the_reason : {"Success", "successful-ok", "viene ritirato"})
        EXPECT_EQ(failure->detail().find(not_the_reason), std::string::npos) << failure->detail();
}

}  // namespace
}  // namespace primola
