// SPDX-License-Identifier: GPL-3.0-or-later
// The studio's scheduler with a queue that hands its jobs to the building's print server, a
// second scheduler on a TCP port, whose printer takes its time: the report is waited for as
// long as the server has it and prints once; a report given up is cancelled on the server too,
// even one that is away at that moment; the person's name is on no command line. And a
// scheduler busy with all the clients it serves, waited for.
#include <cups/cups.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/cp437.h"
#include "harness/private_spooler.h"
#include "harness/process_group.h"
#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

using Driver = PrivateSpooler::Driver;
using Clock = std::chrono::steady_clock;

const std::string kConfirmation = "OK Ho stampato.";
const std::string kPrinting = " In stampa...";
const std::string kBehindOthers = " In stampa, dopo altri lavori...";

// The report as the server's printer gets it: the studio's queue, which reaches a remote
// printer, takes text, so UTF-8 with line feeds alone and no form feed after the last line.
std::string report_as_text() {
    std::string text;
    for (char c : bmi_report_for_mario()) {
        if (c != '\r') text += c;
    }
    const std::string ending = "\f\n";
    if (text.ends_with(ending)) text.erase(text.size() - ending.size());
    return cp437_to_utf8(text);
}

std::string command_line(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool confirmed_or_failed(const PtyTerminal& s) {
    return s.row_text(19).find(kConfirmation) != std::string::npos || key_prompt_shown(s);
}

class PrintServer : public ::testing::Test {
  protected:
    PrintServer() {
        server.add_queue("Piano", Driver::None);
        studio.administer("lpadmin",
                          {"-p", "Ufficio", "-E", "-v", server.queue_uri("Piano"), "-m", "raw"});
    }

    // VELT with Mario's results, S pressed: its report goes to the studio's queue.
    void print_mario() {
        PtyOptions options;
        options.program = (folder.path() / "VELT.EXE").string();
        options.cwd = folder.path().string();
        options.env = studio.environment();
        options.env.push_back({"PRIMOLA_PRINTER", "cups:Ufficio"});
        t = std::make_unique<PtyTerminal>(options);
        ASSERT_TRUE(t->wait_until(bmi_name_field_waits, 10s)) << t->dump();
        t->send(kMarioTyped);
        ASSERT_TRUE(t->wait_until(bmi_results_shown)) << t->dump();
        t->send("S");
    }

    // A colleague's job on the server's printer, begun, taking `printing_ms`; the jobs after it
    // take `then`.
    void colleague_prints(int printing_ms, const std::string& then) {
        const std::filesystem::path other = folder.path() / "collega.txt";
        std::ofstream(other) << "il lavoro di un collega\n";
        server.set_behaviour("Piano", "slow " + std::to_string(printing_ms));
        server.administer("lp", {"-d", "Piano", "-t", "Collega", other.string()});
        const std::vector<PrivateSpooler::Job> jobs = server.jobs();
        ASSERT_EQ(jobs.size(), 1u);
        ASSERT_TRUE(begun(jobs[0].id));
        server.set_behaviour("Piano", then);
    }

    // The server's printer has begun the job.
    bool begun(int server_job) const {
        const std::filesystem::path mark =
            server.queue_folder("Piano") / ("job-" + std::to_string(server_job) + ".begun");
        return eventually([&] { return std::filesystem::exists(mark); }, 30s);
    }

    // Mario's report on a server's printer that takes `printing_ms`: " In stampa..." on row 19,
    // then the job on the server, until its printer has begun it.
    void report_begun_on_server(int printing_ms, PrivateSpooler::Job& sent) {
        server.set_behaviour("Piano", "slow " + std::to_string(printing_ms));
        ASSERT_NO_FATAL_FAILURE(print_mario());
        ASSERT_TRUE(t->wait_for_text(19, kPrinting, 10s)) << t->dump();
        sent = report_on_server();
        ASSERT_NE(sent.id, 0);
        ASSERT_TRUE(begun(sent.id));
    }

    // The report's job on the server, once it is there.
    PrivateSpooler::Job report_on_server() const {
        PrivateSpooler::Job found;
        eventually(
            [&] {
                for (const PrivateSpooler::Job& job : server.jobs()) {
                    if (job.title == "VELT - Mario Rossi") found = job;
                }
                return found.id != 0;
            },
            30s);
        return found;
    }

    PrivateSpooler server{SPOOL_BACKEND, {true, 0}};
    PrivateSpooler studio{SPOOL_BACKEND};
    const SuiteFolder folder{PRIMOLA_SUITE_DIR, {"VELT.EXE"}};
    std::unique_ptr<PtyTerminal> t;
};

// A printer that takes 45 s, behind the server: " In stampa..." all along, no timeout at 30 s,
// the confirmation once it has printed, and one copy. The title, which names the person, is on
// no command line of what prints meanwhile.
TEST_F(PrintServer, AReportThePrinterTakesItsTimeOverIsWaitedForAndPrintsOnce) {
    PrivateSpooler::Job sent;
    ASSERT_NO_FATAL_FAILURE(report_begun_on_server(45000, sent));
    // The suite's processes, not the spooler's own backends, which it starts with the title.
    int seen = 0;
    for (const pid_t pid : studio.clients()) {
        const std::string words = command_line(pid);
        if (words.find(".EXE") == std::string::npos &&
            words.find("primola-spool") == std::string::npos) {
            continue;
        }
        ++seen;
        EXPECT_EQ(words.find("Mario"), std::string::npos) << words;
    }
    EXPECT_GE(seen, 2) << "the program and its agent";
    ASSERT_TRUE(t->wait_until(confirmed_or_failed, 90s)) << t->dump();
    EXPECT_FALSE(key_prompt_shown(*t)) << t->dump();
    ASSERT_TRUE(server.settle());
    const std::vector<PrivateSpooler::Job> printed = server.jobs();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(printed[0].printed);
    EXPECT_EQ(printed[0].bytes, report_as_text());
    const std::vector<PrivateSpooler::Job> local = studio.jobs();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].state, IPP_JSTATE_COMPLETED);
}

// Behind a colleague's job on the server for longer than 30 s: the row says so, then, once the
// report's own turn has come, " In stampa..." alone, and it prints after the colleague's.
TEST_F(PrintServer, AReportBehindAColleaguesJobOnTheServerWaitsItsTurn) {
    ASSERT_NO_FATAL_FAILURE(colleague_prints(40000, "slow 8000"));
    ASSERT_NO_FATAL_FAILURE(print_mario());
    ASSERT_TRUE(t->wait_for_text(19, kBehindOthers, 20s)) << t->dump();
    // Its turn: the longer words go, nothing of them left on the row.
    ASSERT_TRUE(t->wait_until(
        [](const PtyTerminal& s) {
            return s.row_text(19).find(", dopo") == std::string::npos || confirmed_or_failed(s);
        },
        60s))
        << t->dump();
    EXPECT_FALSE(key_prompt_shown(*t)) << t->dump();
    const std::string row = t->row_text(19);
    const std::size_t at = row.find(kPrinting);
    ASSERT_NE(at, std::string::npos) << t->dump();
    const std::string rest = row.substr(at + kPrinting.size());
    // Blanks up to the frame's right side.
    EXPECT_EQ(rest.find_first_not_of(' '), rest.find("\u2551")) << t->dump();
    ASSERT_TRUE(t->wait_until(confirmed_or_failed, 60s)) << t->dump();
    EXPECT_FALSE(key_prompt_shown(*t)) << t->dump();
    ASSERT_TRUE(server.settle());
    const std::vector<PrivateSpooler::Job> jobs = server.jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[0].printed);
    EXPECT_TRUE(jobs[1].printed);
    EXPECT_EQ(jobs[1].bytes, report_as_text());
}

// Ctrl+C while the report waits behind the colleague's on a server that is away at that
// moment: the line below "*Break*" says it may still come out; the canceller left behind
// cancels it on the server once the server is back, so it never prints.
TEST_F(PrintServer, AReportGivenUpWhileTheServerIsAwayIsCancelledThereOnceItIsBack) {
    ASSERT_NO_FATAL_FAILURE(colleague_prints(40000, "slow 20000"));
    ASSERT_NO_FATAL_FAILURE(print_mario());
    ASSERT_TRUE(t->wait_for_text(19, kBehindOthers, 20s)) << t->dump();
    const PrivateSpooler::Job sent = report_on_server();
    ASSERT_NE(sent.id, 0);
    server.stop_scheduler();
    t->send("\x03");
    ASSERT_TRUE(t->wait_until(
        [](const PtyTerminal& s) { return s.screen_text().find("*Break*") != std::string::npos; },
        10s))
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(20s), 0);
    const std::string after = unwrapped(*t);
    EXPECT_NE(after.find("potrebbe uscire ancora: controllare la stampante"), std::string::npos)
        << t->dump();
    EXPECT_EQ(after.find("viene ritirato"), std::string::npos) << t->dump();
    EXPECT_EQ(after.find(kConfirmation), std::string::npos) << t->dump();

    server.start_scheduler();
    // The colleague's job prints again from the start, and the report would follow it.
    ASSERT_TRUE(server.settle(90s));
    for (const PrivateSpooler::Job& job : server.jobs()) {
        if (job.id != sent.id) continue;
        EXPECT_EQ(job.state, IPP_JSTATE_CANCELED);
        EXPECT_FALSE(job.printed);
    }
    ASSERT_TRUE(studio.settle());
    const std::vector<PrivateSpooler::Job> local = studio.jobs();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].state, IPP_JSTATE_CANCELED);
}

// Ctrl+C while the server prints the report: cancelled on the studio's scheduler and on the
// server, said to be withdrawn, never printed.
TEST_F(PrintServer, AReportGivenUpWhileTheServerPrintsItIsCancelledThere) {
    PrivateSpooler::Job sent;
    ASSERT_NO_FATAL_FAILURE(report_begun_on_server(45000, sent));
    t->send("\x03");
    ASSERT_TRUE(t->wait_until(
        [](const PtyTerminal& s) { return s.screen_text().find("*Break*") != std::string::npos; },
        10s))
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(20s), 0);
    EXPECT_NE(unwrapped(*t).find("viene ritirato"), std::string::npos) << t->dump();
    ASSERT_TRUE(server.settle(20s));
    const std::vector<PrivateSpooler::Job> jobs = server.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_CANCELED);
    EXPECT_FALSE(jobs[0].printed);
}

// The server stopped while its printer is at the report, for longer than 30 s, then started
// again: the report is still waited for, and prints once when the server is back.
TEST_F(PrintServer, AReportTheServerHoldsIsWaitedForWhileTheServerIsAway) {
    PrivateSpooler::Job sent;
    ASSERT_NO_FATAL_FAILURE(report_begun_on_server(60000, sent));
    server.stop_scheduler();
    server.set_behaviour("Piano", "slow 3000");
    // Past the 30 s a job may stand still: the server has it, so no timeout.
    EXPECT_FALSE(t->wait_until(confirmed_or_failed, 40s)) << t->dump();
    EXPECT_NE(t->row_text(19).find("In stampa"), std::string::npos) << t->dump();
    server.start_scheduler();
    ASSERT_TRUE(t->wait_until(confirmed_or_failed, 90s)) << t->dump();
    EXPECT_FALSE(key_prompt_shown(*t)) << t->dump();
    ASSERT_TRUE(server.settle());
    const std::vector<PrivateSpooler::Job> jobs = server.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].printed);
    EXPECT_EQ(jobs[0].bytes, report_as_text());
}

// A scheduler serving all the clients it takes, busy but there: the report waits with
// " In stampa...", past the lookup's 3 s, and prints once the scheduler has room; the advice to
// set up a printer never comes.
TEST(BusyScheduler, IsWaitedForAndTheReportPrintsOnceItHasRoom) {
    constexpr int kMostClients = 8;
    PrivateSpooler busy{SPOOL_BACKEND, {false, kMostClients}};
    busy.add_queue("Ufficio", Driver::None);
    busy.set_default("Ufficio");
    const SuiteFolder folder{PRIMOLA_SUITE_DIR, {"VELT.EXE"}};
    std::vector<http_t*> idle;
    for (int i = 0; i < kMostClients; ++i) {
        idle.push_back(httpConnect2(busy.server().c_str(), ippPort(), nullptr, AF_UNSPEC,
                                    HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr));
        ASSERT_NE(idle.back(), nullptr);
    }
    PtyOptions options;
    options.program = (folder.path() / "VELT.EXE").string();
    options.cwd = folder.path().string();
    options.env = busy.environment();
    options.env.push_back({"PRIMOLA_PRINTER", ""});
    PtyTerminal t(options);
    ASSERT_TRUE(t.wait_until(bmi_name_field_waits, 10s)) << t.dump();
    t.send(kMarioTyped);
    ASSERT_TRUE(t.wait_until(bmi_results_shown)) << t.dump();
    t.send("S");
    ASSERT_TRUE(t.wait_for_text(19, kPrinting, 15s)) << t.dump();
    // Past the default's lookup, still waited for.
    EXPECT_FALSE(t.wait_until(confirmed_or_failed, 5s)) << t.dump();
    for (http_t* client : idle)
        httpClose(client);
    ASSERT_TRUE(t.wait_until(confirmed_or_failed, 30s)) << t.dump();
    EXPECT_FALSE(key_prompt_shown(t)) << t.dump();
    EXPECT_EQ(unwrapped(t).find("Nessuna stampante"), std::string::npos) << t.dump();
    ASSERT_TRUE(busy.settle());
    const std::vector<PrivateSpooler::Job> jobs = busy.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs[0].printed);
    EXPECT_EQ(jobs[0].bytes, bmi_report_for_mario());
}

}  // namespace
}  // namespace primola::e2e
