// The spooler port against a real CUPS scheduler of the test's own, with the waits shortened.
#include "platform/spooler_port.h"

#include <cups/cups.h>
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

    // One job through the port; the Failure it ends in.
    static std::optional<Failure> print(PrinterPort& port, const std::string& bytes,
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

}  // namespace
}  // namespace primola
