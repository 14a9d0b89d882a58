// SPDX-License-Identifier: GPL-3.0-or-later
// The programs printing through a real CUPS scheduler of the test's own: each report a job of
// its own, complete at S; every fault of the spooler on the suite's screen before any
// confirmation; nothing left behind by a program that is killed.
#include <cups/cups.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/cp437.h"
#include "harness/private_spooler.h"
#include "harness/process_group.h"
#include "harness/pty_terminal.h"
#include "harness/silent_server.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"
#include "tests/support/echo_steps.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

using harness::PrivateSpooler;
using Driver = PrivateSpooler::Driver;
using Clock = std::chrono::steady_clock;

const std::string kConfirmation = "OK Ho stampato.";
const std::string kKeyPrompt = "Press any key to return to system";

// The report's line ends as a driver's queue gets them: line feeds alone, and no form feed
// after the last line.
std::string as_text(std::string report) {
    std::string text;
    for (char c : report) {
        if (c != '\r') text += c;
    }
    const std::string ending = "\f\n";
    if (text.ends_with(ending)) text.erase(text.size() - ending.size());
    return text;
}

// The agent printing on the queue of this scheduler, 0 when there is none.
pid_t agent_for(const PrivateSpooler& spooler, const std::string& queue) {
    for (const pid_t pid : spooler.clients()) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find("primola-spool") != std::string::npos &&
            line.find(std::string(1, '\0') + queue + '\0') != std::string::npos) {
            return pid;
        }
    }
    return 0;
}

// Ctrl+C in a wait: "*Break*" at once, then the key prompt answered and the program's end with
// status 0.
void break_off(PtyTerminal& t) {
    t.send("\x03");
    ASSERT_TRUE(t.wait_until(
        [](const PtyTerminal& s) { return s.screen_text().find("*Break*") != std::string::npos; },
        5s))
        << t.dump();
    answer_key_prompt(t);
    EXPECT_EQ(t.wait_exit(10s), 0);
}

// A process that runs, not one that has ended and waits to be reaped.
bool is_running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    return static_cast<bool>(stat >> pid_field >> name >> state) && state != "Z";
}

class SpoolerInTerminal : public ::testing::Test {
  protected:
    SpoolerInTerminal() {
        spooler.add_queue("Grezza", Driver::None);
        spooler.add_queue("Testo", Driver::Text);
    }

    // A program of the suite started directly, printing to `printer` through the test's
    // spooler, waiting as `ready` says.
    std::unique_ptr<PtyTerminal> start(const std::string& file, const std::string& printer,
                                       const PtyTerminal::Predicate& ready,
                                       const std::string& server = {}) {
        PtyOptions options;
        options.program = (folder.path() / file).string();
        options.cwd = folder.path().string();
        options.env = spooler.environment();
        if (!server.empty()) options.env.push_back({"CUPS_SERVER", server});
        options.env.push_back({"PRIMOLA_PRINTER", printer});
        auto t = std::make_unique<PtyTerminal>(options);
        EXPECT_TRUE(t->wait_until(ready, 10s)) << t->dump();
        return t;
    }

    std::unique_ptr<PtyTerminal> start_velt(const std::string& printer,
                                            const std::string& server = {}) {
        return start("VELT.EXE", printer, bmi_name_field_waits, server);
    }

    // Mario's results, then S.
    static void print_mario(PtyTerminal& t) {
        t.send(kMarioTyped);
        ASSERT_TRUE(t.wait_until(bmi_results_shown)) << t.dump();
        t.send("S");
    }

    std::vector<PrivateSpooler::Job> jobs_once_settled() const {
        EXPECT_TRUE(spooler.settle());
        return spooler.jobs();
    }

    PrivateSpooler spooler{SPOOL_BACKEND};
    SuiteFolder folder{
        PRIMOLA_SUITE_DIR,
        {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE", "QUIRNO", "TESTO01.prg"}};
};

TEST_F(SpoolerInTerminal, WithNothingSetEachReportIsAJobOfTheDefaultDestinationOutAtItsS) {
    spooler.set_default("Grezza");
    auto t = start_velt("");
    print_mario(*t);
    ASSERT_TRUE(t->wait_for_text(19, kConfirmation)) << t->dump();
    // Out at S: the job has printed while the program still waits at the page.
    std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(jobs[0].printed);
    EXPECT_EQ(jobs[0].bytes, bmi_report_for_mario());
    EXPECT_EQ(jobs[0].title, "VELT - Mario Rossi");
    EXPECT_EQ(jobs[0].user, cupsUser());

    // A second person in the same visit: a second job, out at its own S.
    t->send("\r");
    ASSERT_TRUE(t->wait_until(bmi_name_field_waits)) << t->dump();
    t->send("Anna\r160\r55\rf\r70\r95\r15\r");
    ASSERT_TRUE(t->wait_until(bmi_results_shown)) << t->dump();
    t->send("s");
    ASSERT_TRUE(t->wait_for_text(19, kConfirmation)) << t->dump();
    jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[1].printed);
    EXPECT_EQ(jobs[1].title, "VELT - Anna");
    EXPECT_NE(jobs[1].bytes.find(" B.M.I.  DI: Anna\r\n"), std::string::npos);
    t->send("\x1b");
    EXPECT_EQ(jobs_once_settled().size(), 2u);
}

TEST_F(SpoolerInTerminal, ANamedDestinationWithADriverGetsUtf8TextAndTheSheetsLayout) {
    auto t = start("CALORIE.EXE", "cups:Testo", calorie_name_field_waits);
    t->send(kAnna.typed());
    ASSERT_TRUE(t->wait_until(calorie_results_shown(kAnna))) << t->dump();
    t->send("S");
    ASSERT_TRUE(t->wait_for_text(20, kConfirmation)) << t->dump();
    const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].queue, "Testo");
    EXPECT_EQ(jobs[0].title, "CALORIE - Anna Bianchi");
    EXPECT_EQ(jobs[0].bytes, cp437_to_utf8(as_text(calorie_report_for_anna())));
    for (const char* option : {"cpi=", "lpi=", "page-left=", "page-top="})
        EXPECT_NE(jobs[0].options.find(option), std::string::npos) << jobs[0].options;
}

TEST_F(SpoolerInTerminal, TheNotesSheetsAreOneJobOfTheAnsweredLength) {
    for (const char* length : {"66", "72"}) {
        auto t = start("QUIRNO.EXE", "cups:Grezza",
                       [](const PtyTerminal& s) { return notes_command_waits(s); });
        t->send("S\r");
        ASSERT_TRUE(t->wait_for_text(23, "Digitare lunghezza foglio")) << t->dump();
        t->send(std::string(length) + "\r");
        ASSERT_TRUE(t->wait_for_text(14, "HO FINITO, GRAZIE", 20s)) << t->dump();
        const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
        ASSERT_FALSE(jobs.empty());
        const PrivateSpooler::Job& job = jobs.back();
        EXPECT_TRUE(job.printed) << length;
        EXPECT_EQ(job.title, "QUIRNO - note");
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = job.bytes.find("\r\n", at)) != std::string::npos; at += 2)
            ++lines;
        EXPECT_GT(lines, 0u);
        EXPECT_EQ(lines % static_cast<std::size_t>(std::stoi(length)), 0u) << length;
        EXPECT_NE(job.bytes.find("Pag.  1\r\n"), std::string::npos);
    }
    EXPECT_EQ(jobs_once_settled().size(), 2u);
}

TEST_F(SpoolerInTerminal, TheScreenEchoFromOnToOffIsOneJob) {
    auto t = start_velt("cups:Grezza");
    ASSERT_NO_FATAL_FAILURE(test_support::echo_the_name_entry(*t));
    EXPECT_TRUE(spooler.jobs().empty()) << "the echo's job is open";
    t->send("\x10");
    ASSERT_TRUE(t->settle());
    std::vector<PrivateSpooler::Job> jobs = jobs_once_settled();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].title, "VELT - eco dello schermo");
    EXPECT_NE(jobs[0].bytes.find("Eco"), std::string::npos) << jobs[0].bytes;

    // Switched on again, it runs to the program's end.
    t->send("\x10");
    t->send("180\r");
    ASSERT_TRUE(t->wait_until([](const PtyTerminal& s) {
        return s.row_text(12).find("180") != std::string::npos;
    })) << t->dump();
    t->send("\x1b");
    ASSERT_TRUE(t->wait_until(menu_drawn)) << t->dump();
    jobs = jobs_once_settled();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_NE(jobs[1].bytes.find("180"), std::string::npos) << jobs[1].bytes;
}

// The echo's job at the program's end on a printer that stands still: row 25 says it prints,
// Ctrl+C there is the break and the job is cancelled, never printed.
TEST_F(SpoolerInTerminal, CtrlCWhileTheEchoPrintsAtTheEndCancelsItsJob) {
    spooler.set_behaviour("Grezza", "stuck");
    auto t = start_velt("cups:Grezza");
    ASSERT_NO_FATAL_FAILURE(test_support::echo_the_name_entry(*t));
    t->send("\x1b");
    ASSERT_TRUE(t->wait_for_text(25, "In stampa l'eco dello schermo...", 10s)) << t->dump();
    ASSERT_NO_FATAL_FAILURE(break_off(*t));
    const std::vector<PrivateSpooler::Job> jobs = jobs_once_settled();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].title, "VELT - eco dello schermo");
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_CANCELED);
    EXPECT_FALSE(jobs[0].printed);
    EXPECT_NE(
        unwrapped(*t).find("Grezza: il lavoro " + std::to_string(jobs[0].id) + " viene ritirato"),
        std::string::npos)
        << t->dump();
}

// Ctrl+C while a report waits at the spooler is the break: the job is cancelled, never printed,
// and the line below "*Break*" says so with the job's number.
TEST_F(SpoolerInTerminal, CtrlCWhileAReportWaitsAtTheSpoolerWithdrawsItsJob) {
    spooler.set_behaviour("Grezza", "stuck");
    auto t = start_velt("cups:Grezza");
    print_mario(*t);
    ASSERT_TRUE(t->wait_for_text(19, "In stampa...")) << t->dump();
    ASSERT_NO_FATAL_FAILURE(break_off(*t));
    EXPECT_EQ(t->raw_output().find(kConfirmation), std::string::npos);
    const std::vector<PrivateSpooler::Job> jobs = jobs_once_settled();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_CANCELED);
    EXPECT_FALSE(jobs[0].printed);
    const std::string after = unwrapped(*t);
    const std::size_t withdrawn =
        after.find("Grezza: il lavoro " + std::to_string(jobs[0].id) + " viene ritirato");
    EXPECT_NE(withdrawn, std::string::npos) << t->dump();
    EXPECT_LT(after.find("*Break*"), withdrawn) << t->dump();
}

// A fault of the spooler: how it is brought about, and what the operator sees.
struct SpoolerFault {
    const char* name;
    std::string printer;
    std::vector<std::vector<std::string>> administration;  // deny:USER stands for the user
    std::string behaviour;
    bool spooler_gone;
    std::string message;
    std::string words;  // the spooler's words, on the user's screen after the end
    std::string said;   // how the line of the spooler's words begins, right below the report
};

void PrintTo(const SpoolerFault& fault, std::ostream* out) {
    *out << fault.name;
}

class SpoolerFaultInTerminal : public SpoolerInTerminal,
                               public ::testing::WithParamInterface<SpoolerFault> {};

TEST_P(SpoolerFaultInTerminal, ShowsItsMessageNeverTheConfirmationAndEndsWith255) {
    const SpoolerFault& fault = GetParam();
    for (std::vector<std::string> command : fault.administration) {
        for (std::string& word : command) {
            if (word == "deny:USER") word = std::string("deny:") + cupsUser();
        }
        spooler.administer(command.front(), {command.begin() + 1, command.end()});
    }
    if (!fault.behaviour.empty()) spooler.set_behaviour("Testo", fault.behaviour);
    auto t = start_velt(fault.printer,
                        fault.spooler_gone ? (folder.path() / "nessuno.sock").string() : "");
    print_mario(*t);
    const Clock::time_point pressed = Clock::now();
    ASSERT_TRUE(t->wait_until(key_prompt_shown, 20s)) << t->dump();
    // Found within a few seconds, and never taken for printed.
    EXPECT_LT(Clock::now() - pressed, 5s);
    EXPECT_EQ(t->raw_output().find(kConfirmation), std::string::npos) << t->dump();
    EXPECT_NE(t->screen_text().find(fault.message + " in module VELT     at address 0003:00"),
              std::string::npos)
        << t->dump();
    EXPECT_EQ(t->screen_text().find(fault.words), std::string::npos)
        << "the spooler's words stay off the suite's screen\n"
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(10s), 255);
    EXPECT_TRUE(t->cooked());
    EXPECT_NE(t->screen_text().find(fault.words), std::string::npos) << t->dump();
    // The reason alone follows the report's line, nothing of the suite's own between them.
    int report_row = 0;
    for (int row = 1; row <= t->rows(); ++row) {
        if (t->row_text(row).starts_with(fault.message + " in module VELT")) report_row = row;
    }
    ASSERT_GT(report_row, 0) << t->dump();
    ASSERT_LT(report_row, t->rows()) << t->dump();
    EXPECT_TRUE(t->row_text(report_row + 1).starts_with(fault.said)) << t->dump();
    // Nothing of the report comes out later.
    spooler.administer("lpadmin", {"-p", "Testo", "-u", "allow:all"});
    spooler.administer("cupsenable", {"Testo"});
    spooler.set_behaviour("Testo", "print");
    for (const PrivateSpooler::Job& job : jobs_once_settled())
        EXPECT_FALSE(job.printed) << job.id;
}

INSTANTIATE_TEST_SUITE_P(
    EachFault, SpoolerFaultInTerminal,
    ::testing::Values(SpoolerFault{"SpoolerNotRunning",
                                   "cups:Testo",
                                   {},
                                   "",
                                   true,
                                   "Device unavailable",
                                   "non risponde",
                                   "lo spooler di stampa su "},
                      SpoolerFault{"NoSuchDestination",
                                   "cups:Nessuna",
                                   {},
                                   "",
                                   false,
                                   "Device unavailable",
                                   "Nessuna: ",
                                   "Nessuna: "},
                      SpoolerFault{"NotAcceptingJobs",
                                   "cups:Testo",
                                   {{"cupsreject", "-r", "Toner finito", "Testo"}},
                                   "",
                                   false,
                                   "Device unavailable",
                                   "Toner finito",
                                   "Testo: "},
                      SpoolerFault{"Stopped",
                                   "cups:Testo",
                                   {{"cupsdisable", "-r", "In manutenzione", "Testo"}},
                                   "",
                                   false,
                                   "Device fault",
                                   "In manutenzione",
                                   "Testo: "},
                      SpoolerFault{"OutOfPaper",
                                   "cups:Testo",
                                   {},
                                   "paper-out",
                                   false,
                                   "Out of paper",
                                   "media-empty-error",
                                   "Testo: "},
                      SpoolerFault{"NotAllowedToPrint",
                                   "cups:Testo",
                                   {{"lpadmin", "-p", "Testo", "-u", "deny:USER"}},
                                   "",
                                   false,
                                   "Permission denied",
                                   "Testo: ",
                                   "Testo: "},
                      SpoolerFault{"CancelledByTheSystem",
                                   "cups:Testo",
                                   {},
                                   "cancel",
                                   false,
                                   "Device I/O error",
                                   "il lavoro è stato annullato",
                                   "Testo: "}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SpoolerInTerminal, AJobThatStandsStillIsTimedOutAfterThirtySecondsAndCancelled) {
    spooler.set_behaviour("Grezza", "stuck");
    auto t = start_velt("cups:Grezza");
    print_mario(*t);
    const Clock::time_point pressed = Clock::now();
    ASSERT_TRUE(t->wait_for_text(19, "In stampa...")) << t->dump();
    ASSERT_TRUE(t->wait_until(key_prompt_shown, 60s)) << t->dump();
    const auto waited = Clock::now() - pressed;
    EXPECT_GT(waited, 29s);
    EXPECT_LT(waited, 40s);
    EXPECT_NE(t->screen_text().find("Device timeout in module VELT"), std::string::npos)
        << t->dump();
    EXPECT_EQ(t->raw_output().find(kConfirmation), std::string::npos);
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(10s), 255);
    const std::vector<PrivateSpooler::Job> jobs = jobs_once_settled();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_CANCELED);
}

// Another user's job keeps the printer for longer than the stuck job's 30 s: the report waits
// its turn, says so, and prints after it.
TEST_F(SpoolerInTerminal, AReportQueuedBehindAnotherJobWaitsItsTurn) {
    const std::filesystem::path other = folder.path() / "altro.txt";
    std::ofstream(other) << "un lavoro di un collega\n";
    spooler.set_behaviour("Grezza", "slow 36000");
    spooler.administer("lp", {"-d", "Grezza", "-t", "Collega", other.string()});
    // The colleague's printer has begun its slow job before the next ones are told to print.
    const std::vector<PrivateSpooler::Job> queued = spooler.jobs();
    ASSERT_EQ(queued.size(), 1u);
    const std::filesystem::path begun =
        spooler.queue_folder("Grezza") / ("job-" + std::to_string(queued[0].id) + ".begun");
    const Clock::time_point deadline = Clock::now() + 20s;
    while (!std::filesystem::exists(begun) && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(std::filesystem::exists(begun));
    spooler.set_behaviour("Grezza", "print");

    auto t = start_velt("cups:Grezza");
    print_mario(*t);
    ASSERT_TRUE(t->wait_for_text(19, "In stampa, dopo altri lavori...")) << t->dump();
    ASSERT_TRUE(t->wait_until(
        [](const PtyTerminal& s) {
            return s.row_text(19).find(kConfirmation) != std::string::npos || key_prompt_shown(s);
        },
        60s))
        << t->dump();
    EXPECT_FALSE(key_prompt_shown(*t)) << t->dump();
    // The longer words went with the wait.
    EXPECT_EQ(t->row_text(19).find("altri"), std::string::npos) << t->dump();
    const std::vector<PrivateSpooler::Job> jobs = jobs_once_settled();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[0].printed);
    EXPECT_TRUE(jobs[1].printed);
    EXPECT_NE(jobs[1].bytes.find("Mario"), std::string::npos) << jobs[1].bytes;
}

// The queue removed, or the job cancelled by someone else, while the report waits: a failure
// at once, with the spooler's words, not 30 s of " In stampa..." and a timeout.
struct GoneCase {
    const char* name;
    std::vector<std::string> command;  // JOB stands for the job's id
    std::string message;
    std::string words;
};

void PrintTo(const GoneCase& c, std::ostream* out) {
    *out << c.name;
}

class GoneInTerminal : public SpoolerInTerminal, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneInTerminal, IsAFailureAtOnce) {
    const GoneCase& c = GetParam();
    spooler.set_behaviour("Testo", "stuck");
    auto t = start_velt("cups:Testo");
    print_mario(*t);
    ASSERT_TRUE(t->wait_for_text(19, "In stampa...")) << t->dump();
    const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    std::vector<std::string> command = c.command;
    for (std::string& word : command) {
        if (word == "JOB") word = std::to_string(jobs[0].id);
    }
    spooler.administer(command.front(), {command.begin() + 1, command.end()});
    const Clock::time_point done = Clock::now();
    ASSERT_TRUE(t->wait_until(key_prompt_shown, 40s)) << t->dump();
    EXPECT_LT(Clock::now() - done, 5s);
    EXPECT_NE(t->screen_text().find(c.message + " in module VELT"), std::string::npos) << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(10s), 255);
    const std::string after = unwrapped(*t);
    EXPECT_NE(after.find("Testo: " + c.words), std::string::npos) << t->dump();
    EXPECT_EQ(after.find("non risponde"), std::string::npos) << t->dump();
}

INSTANTIATE_TEST_SUITE_P(Cases, GoneInTerminal,
                         ::testing::Values(GoneCase{"TheQueueRemoved",
                                                    {"lpadmin", "-x", "Testo"},
                                                    "Device unavailable",
                                                    "la destinazione non c'è più"},
                                           GoneCase{"TheJobCancelledBySomeoneElse",
                                                    {"cancel", "JOB"},
                                                    "Device I/O error",
                                                    "il lavoro è stato annullato"}),
                         [](const auto& test) { return std::string(test.param.name); });

// The agent killed while the job waits: the program says so, and the job, which would
// otherwise print later, is withdrawn by its id.
TEST_F(SpoolerInTerminal, AJobWhoseAgentIsKilledIsWithdrawnAndNeverPrintsLater) {
    spooler.add_queue("Orfana", Driver::None);
    spooler.set_behaviour("Orfana", "slow 3000");
    auto t = start_velt("cups:Orfana");
    print_mario(*t);
    ASSERT_TRUE(t->wait_for_text(19, "In stampa...")) << t->dump();
    const pid_t agent = agent_for(spooler, "Orfana");
    ASSERT_NE(agent, 0);
    ::kill(agent, SIGKILL);
    ASSERT_TRUE(t->wait_until(key_prompt_shown, 10s)) << t->dump();
    EXPECT_NE(t->screen_text().find("Device I/O error in module VELT"), std::string::npos)
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(10s), 255);
    EXPECT_NE(unwrapped(*t).find("viene ritirato"), std::string::npos) << t->dump();
    // Each job in its final state: a cancelled one never prints later.
    const std::vector<PrivateSpooler::Job> jobs = jobs_once_settled();
    EXPECT_FALSE(jobs.empty());
    for (const PrivateSpooler::Job& job : jobs) {
        EXPECT_EQ(job.state, IPP_JSTATE_CANCELED) << job.id;
        EXPECT_FALSE(job.printed) << job.id;
    }
}

// With nothing set and no spooler to print on, the first parallel port is tried, and the
// detail says why the spooler did not stand for it, within seconds. A spooler that takes the
// connection and does not answer, as one busy with all the clients it takes, is there: the
// report waits for it, " In stampa...", up to the 30 s a job may stand still.
struct NoSpoolerCase {
    const char* name;
    std::string printer;
    bool silent;                // CUPS_SERVER a server that never answers
    std::string named_default;  // the operator's default (LPDEST), naming no queue
    std::string message;
    std::chrono::seconds least;  // the shortest and longest time to the report
    std::chrono::seconds most;
    std::string words;          // in the detail; SERVER stands for the silent server
    std::string printer_named;  // the default as PRINTER names it, which LPDEST comes before
};

void PrintTo(const NoSpoolerCase& c, std::ostream* out) {
    *out << c.name;
}

class NoSpoolerInTerminal : public SpoolerInTerminal,
                            public ::testing::WithParamInterface<NoSpoolerCase> {};

TEST_P(NoSpoolerInTerminal, IsSaidInTheDetail) {
    const NoSpoolerCase& c = GetParam();
    if (c.printer.empty() && !c.silent && std::filesystem::exists("/dev/lp0")) {
        GTEST_SKIP() << "this machine has /dev/lp0";
    }
    const SilentServer silent;
    PtyOptions options;
    options.program = (folder.path() / "VELT.EXE").string();
    options.cwd = folder.path().string();
    options.env = spooler.environment();
    if (c.silent) options.env.push_back({"CUPS_SERVER", silent.address()});
    if (!c.named_default.empty()) options.env.push_back({"LPDEST", c.named_default});
    if (!c.printer_named.empty()) options.env.push_back({"PRINTER", c.printer_named});
    options.env.push_back({"PRIMOLA_PRINTER", c.printer});
    auto t = std::make_unique<PtyTerminal>(options);
    ASSERT_TRUE(t->wait_until(bmi_name_field_waits, 10s)) << t->dump();
    print_mario(*t);
    const Clock::time_point pressed = Clock::now();
    if (c.silent) {
        ASSERT_TRUE(t->wait_for_text(19, "In stampa...", 10s)) << t->dump();
    }
    ASSERT_TRUE(t->wait_until(key_prompt_shown, c.most + 10s)) << t->dump();
    EXPECT_GE(Clock::now() - pressed, c.least);
    EXPECT_LT(Clock::now() - pressed, c.most);
    EXPECT_NE(t->screen_text().find(c.message + " in module VELT"), std::string::npos) << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(10s), 255);
    std::string words = c.words;
    if (const std::size_t at = words.find("SERVER"); at != std::string::npos) {
        words.replace(at, 6, silent.address());
    }
    const std::string after = unwrapped(*t);
    EXPECT_NE(after.find(words), std::string::npos) << words << "\n" << t->dump();
    // The advice to set up a printer is for a machine where no spooler answers at all.
    EXPECT_EQ(after.find("Nessuna stampante raggiungibile") != std::string::npos,
              c.message == "Device unavailable" && c.printer.empty())
        << t->dump();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoSpoolerInTerminal,
    ::testing::Values(
        NoSpoolerCase{"NoDefaultDestination", "", false, "", "Device unavailable", 0s, 6s,
                      "non ha una destinazione predefinita", ""},
        NoSpoolerCase{"ADefaultNamingNoQueue", "", false, "Sparita", "Device unavailable", 0s, 6s,
                      "la destinazione predefinita Sparita non è una coda", ""},
        NoSpoolerCase{"ADefaultNamedByPrinter", "", false, "", "Device unavailable", 0s, 6s,
                      "la destinazione predefinita Scomparsa non è una coda", "Scomparsa"},
        NoSpoolerCase{"LpdestBeforePrinter", "", false, "Sparita", "Device unavailable", 0s, 6s,
                      "la destinazione predefinita Sparita non è una coda", "Scomparsa"},
        NoSpoolerCase{"ASpoolerThatNeverAnswers", "", true, "", "Device timeout", 30s, 40s,
                      "lo spooler di stampa su SERVER non risponde da 30 s", ""},
        NoSpoolerCase{"ANamedDestinationOnASpoolerThatNeverAnswers", "cups:Testo", true, "",
                      "Device timeout", 29s, 36s,
                      "lo spooler di stampa su SERVER non risponde da 30 s", ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SpoolerInTerminal, AKilledProgramLeavesNoJobAndNoCommandBehind) {
    spooler.add_queue("Uccisa", Driver::None);
    // Killed while its report waits at the spooler: the job is cancelled.
    spooler.set_behaviour("Uccisa", "stuck");
    auto waiting = start_velt("cups:Uccisa");
    print_mario(*waiting);
    ASSERT_TRUE(waiting->wait_for_text(19, "In stampa...")) << waiting->dump();
    ::kill(waiting->pid(), SIGKILL);
    waiting->wait_exit(5s);
    ASSERT_TRUE(spooler.settle());
    const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_CANCELED);
    const Clock::time_point deadline = Clock::now() + 5s;
    while (agent_for(spooler, "Uccisa") != 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(agent_for(spooler, "Uccisa"), 0);

    // Killed in the middle of the screen echo: nothing reaches the spooler or the command.
    spooler.set_behaviour("Uccisa", "print");
    const std::filesystem::path marker = folder.path() / "COMANDO.TXT";
    for (const std::string& printer :
         {std::string("cups:Uccisa"), "|cat > '" + marker.string() + "'"}) {
        auto echoing = start_velt(printer);
        ASSERT_NO_FATAL_FAILURE(test_support::echo_the_name_entry(*echoing));
        ::kill(echoing->pid(), SIGKILL);
        echoing->wait_exit(5s);
        // Nothing it started runs on to hand a job over or to print.
        EXPECT_TRUE(session_ends_within(echoing->pid(), 10s)) << printer;
    }
    EXPECT_EQ(spooler.jobs().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(SpoolerInTerminal, APrintCommandRunsForEveryReportAndIsCompleteAtS) {
    const std::filesystem::path out = folder.path() / "COMANDO.TXT";
    const std::filesystem::path runs = folder.path() / "VOLTE.TXT";
    auto t = start_velt("|cat >> '" + out.string() + "'; echo una >> '" + runs.string() + "'");
    print_mario(*t);
    ASSERT_TRUE(t->wait_for_text(19, kConfirmation)) << t->dump();
    EXPECT_EQ(folder.read("COMANDO.TXT"), bmi_report_for_mario());
    EXPECT_EQ(folder.read("VOLTE.TXT"), "una\n");
    t->send("S");
    ASSERT_TRUE(t->settle());
    EXPECT_EQ(folder.read("VOLTE.TXT"), "una\nuna\n");
    EXPECT_EQ(folder.read("COMANDO.TXT"), bmi_report_for_mario() + bmi_report_for_mario());
}

// A command is stuck only while it takes nothing: one that reads slowly for longer than 30 s,
// or one that has read everything and takes longer than 30 s to end, has printed.
struct SlowCommand {
    const char* name;
    std::string command;  // OUT stands for the file the report is written to
};

void PrintTo(const SlowCommand& c, std::ostream* out) {
    *out << c.name;
}

class SlowCommandInTerminal : public SpoolerInTerminal,
                              public ::testing::WithParamInterface<SlowCommand> {};

TEST_P(SlowCommandInTerminal, IsWaitedForWhileItWorks) {
    std::string command = GetParam().command;
    const std::string out = "'" + (folder.path() / "COMANDO.TXT").string() + "'";
    command.replace(command.find("OUT"), 3, out);
    auto t = start_velt("|" + command);
    print_mario(*t);
    const Clock::time_point pressed = Clock::now();
    ASSERT_TRUE(t->wait_for_text(19, "In stampa...")) << t->dump();
    ASSERT_TRUE(t->wait_until(
        [](const PtyTerminal& s) {
            return s.row_text(19).find(kConfirmation) != std::string::npos || key_prompt_shown(s);
        },
        70s))
        << t->dump();
    EXPECT_FALSE(key_prompt_shown(*t)) << t->dump();
    EXPECT_GT(Clock::now() - pressed, 32s);
    EXPECT_FALSE(folder.read("COMANDO.TXT").empty());
    EXPECT_TRUE(bmi_report_for_mario().ends_with(folder.read("COMANDO.TXT")));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SlowCommandInTerminal,
    ::testing::Values(
        SlowCommand{"ReadingFiftyBytesEveryThreeSeconds",
                    "for i in 1 2 3 4 5 6 7 8 9 10 11; do dd bs=50 count=1 status=none "
                    ">/dev/null; sleep 3; done; cat > OUT"},
        SlowCommand{"EndingThirtyFiveSecondsAfterItReadEverything", "cat > OUT; sleep 35"}),
    [](const auto& test) { return std::string(test.param.name); });

// Ctrl+C while the command runs is the break: the command and what it started are ended, and
// nothing more of the report comes out.
TEST_F(SpoolerInTerminal, CtrlCWhileThePrintCommandRunsEndsItAndItsGroup) {
    const std::filesystem::path out = folder.path() / "COMANDO.TXT";
    const std::filesystem::path started = folder.path() / "SLEEP.PID";
    auto t = start_velt("|sleep 30 & echo $! > '" + started.string() + "'; wait; cat > '" +
                        out.string() + "'");
    print_mario(*t);
    ASSERT_TRUE(t->wait_for_text(19, "In stampa...")) << t->dump();
    ASSERT_NO_FATAL_FAILURE(break_off(*t));
    EXPECT_EQ(t->raw_output().find(kConfirmation), std::string::npos);
    // Once nothing the program started runs, nothing more of the report can come out.
    EXPECT_TRUE(session_ends_within(t->pid(), 10s)) << "the command lives on";
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(is_running(std::stoi(folder.read("SLEEP.PID")))) << "the command's sleep lives on";
    // Below the break, the line that says the report will not come out.
    const std::string after = unwrapped(*t);
    const std::size_t withdrawn =
        after.find("'; wait; cat > '" + out.string() + "': il lavoro di stampa viene ritirato");
    EXPECT_NE(withdrawn, std::string::npos) << t->dump();
    EXPECT_LT(after.find("*Break*"), withdrawn) << t->dump();
}

// Whatever ends VELT a moment after S (a signal, SIGKILL too, or the terminal closed), the
// printer file holds whole reports only.
TEST_F(SpoolerInTerminal, APrinterFileHoldsWholeReportsOnlyWhateverEndsTheProgram) {
    const std::filesystem::path file = folder.path() / "STAMPA.TXT";
    const int ends[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGKILL, 0};  // 0: the terminal closes
    int whole = 0;
    for (int run = 0; run < 36; ++run) {
        std::filesystem::remove(file);
        const int end = ends[run % std::size(ends)];
        auto t = start_velt(file.string());
        print_mario(*t);
        std::this_thread::sleep_for(std::chrono::microseconds(250 * (run / 6)));
        if (end == 0) {
            t->close_master();
        } else {
            ::kill(t->pid(), end);
        }
        t->wait_exit(10s);
        const std::string printed = std::filesystem::exists(file) ? folder.read("STAMPA.TXT") : "";
        EXPECT_TRUE(printed.empty() || printed == bmi_report_for_mario())
            << "run " << run << ", ended by " << end << ": " << printed.size() << " bytes";
        whole += printed.empty() ? 0 : 1;
    }
    std::printf("whole reports printed in %d of 36 runs\n", whole);
}

TEST_F(SpoolerInTerminal, AFailingPrintCommandIsReportedAtS) {
    auto t = start_velt("|cat > /dev/null; echo 'lp: coda inesistente' >&2; exit 1");
    print_mario(*t);
    ASSERT_TRUE(t->wait_until(key_prompt_shown)) << t->dump();
    EXPECT_EQ(t->raw_output().find(kConfirmation), std::string::npos) << t->dump();
    EXPECT_NE(t->screen_text().find("Device I/O error in module VELT     at address 0003:0030"),
              std::string::npos)
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(10s), 255);
    EXPECT_NE(t->screen_text().find("lp: coda inesistente"), std::string::npos) << t->dump();
}

TEST_F(SpoolerInTerminal, WithNothingSetAndNoSpoolerTheFirstParallelPortIsThePrinter) {
    if (std::filesystem::exists("/dev/lp0")) GTEST_SKIP() << "this machine has /dev/lp0";
    auto t = start_velt("", (folder.path() / "nessuno.sock").string());
    print_mario(*t);
    ASSERT_TRUE(t->wait_until(key_prompt_shown)) << t->dump();
    EXPECT_NE(t->screen_text().find("Device unavailable in module VELT     at address 0003:0010"),
              std::string::npos)
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(10s), 255);
    EXPECT_NE(t->screen_text().find("/dev/lp0"), std::string::npos) << t->dump();
}

}  // namespace
}  // namespace primola::e2e
