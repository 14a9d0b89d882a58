// SPDX-License-Identifier: GPL-3.0-or-later
// The print scheduler stopped in the middle of a report's job. When it stays away, the program
// reports the failure and says that the report may still come out, since nobody could confirm
// the cancel, and the canceller it left behind cancels the job as soon as the scheduler answers
// again, so the report never comes out after its failure; when it is back in a moment, the job
// prints once and the program confirms it.
#include <cups/cups.h>
#include <signal.h>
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

// The spooler's agents among the processes printing on the spooler: the program's agent, or the
// canceller one of them left behind.
std::vector<pid_t> agents(const PrivateSpooler& spooler) {
    std::vector<pid_t> found;
    for (const pid_t pid : spooler.clients()) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (line.find("primola-spool") != std::string::npos) found.push_back(pid);
    }
    return found;
}

class SpoolerRestart : public ::testing::Test {
  protected:
    // VELT's report for Mario sent to a queue whose printer takes `printing_ms` for each job;
    // returns once the printer has begun the job, with the job's id.
    int print_until_the_printer_has_it(int printing_ms) {
        spooler.add_queue("Ufficio", Driver::None);
        spooler.set_behaviour("Ufficio", "slow " + std::to_string(printing_ms));
        PtyOptions options;
        options.program = (folder.path() / "VELT.EXE").string();
        options.cwd = folder.path().string();
        options.env = spooler.environment();
        options.env.push_back({"PRIMOLA_PRINTER", "cups:Ufficio"});
        t = std::make_unique<PtyTerminal>(options);
        EXPECT_TRUE(t->wait_until(bmi_name_field_waits, 10s)) << t->dump();
        t->send(kMarioTyped);
        EXPECT_TRUE(t->wait_until(bmi_results_shown)) << t->dump();
        t->send("S");
        EXPECT_TRUE(t->wait_for_text(19, "In stampa...")) << t->dump();
        const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
        if (jobs.size() != 1) return 0;
        const std::filesystem::path begun =
            spooler.queue_folder("Ufficio") / ("job-" + std::to_string(jobs[0].id) + ".begun");
        EXPECT_TRUE(eventually([&] { return std::filesystem::exists(begun); }, 20s));
        return jobs[0].id;
    }

    PrivateSpooler spooler{SPOOL_BACKEND};
    const SuiteFolder folder{PRIMOLA_SUITE_DIR, {"VELT.EXE"}};
    std::unique_ptr<PtyTerminal> t;
};

TEST_F(SpoolerRestart, AJobCutOffByTheSchedulersStopIsCancelledOnceItIsBackAndNeverPrints) {
    // Slow enough, before and after the restart, for the job to be still at the printer when the
    // scheduler stops, and to be cancelled before it would come out once the scheduler is back.
    const int id = print_until_the_printer_has_it(25000);
    ASSERT_NE(id, 0);
    std::vector<PrivateSpooler::Job> jobs;

    spooler.stop_scheduler();
    ASSERT_TRUE(t->wait_until(key_prompt_shown, 90s)) << t->dump();
    EXPECT_NE(t->screen_text().find("Device timeout in module VELT"), std::string::npos)
        << t->dump();
    EXPECT_EQ(t->raw_output().find("OK Ho stampato."), std::string::npos) << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(10s), 255);
    EXPECT_TRUE(t->cooked());
    const std::string after = unwrapped(*t);
    EXPECT_NE(after.find("non risponde da 30 s"), std::string::npos) << t->dump();
    EXPECT_NE(after.find("il lavoro " + std::to_string(id) +
                         " potrebbe uscire ancora: controllare la stampante"),
              std::string::npos)
        << t->dump();
    EXPECT_EQ(after.find("viene ritirato"), std::string::npos) << t->dump();
    // The program has gone; its canceller stays, detached, for the scheduler to come back.
    EXPECT_EQ(agents(spooler).size(), 1u);

    spooler.start_scheduler();
    const Clock::time_point back = Clock::now();
    EXPECT_TRUE(eventually(
        [&] {
            jobs = spooler.jobs();
            return jobs.size() == 1 && jobs[0].state == IPP_JSTATE_CANCELED;
        },
        20s))
        << "job state " << (jobs.empty() ? 0 : jobs[0].state);
    EXPECT_LT(Clock::now() - back, 20s);
    // Its work done, the canceller goes.
    EXPECT_TRUE(eventually([&] { return agents(spooler).empty(); }, 10s));
    ASSERT_TRUE(spooler.settle());
    jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_CANCELED);
    EXPECT_FALSE(jobs[0].printed);
    EXPECT_FALSE(std::filesystem::exists(spooler.queue_folder("Ufficio") /
                                         ("job-" + std::to_string(id) + ".prn")));
}

// A scheduler restarted in a moment, as the system does when it updates it: the job goes on
// once it is back and prints once, and the program says so.
TEST_F(SpoolerRestart, AJobOfASchedulerBackInAMomentPrintsOnceAndIsConfirmed) {
    const int id = print_until_the_printer_has_it(3000);
    ASSERT_NE(id, 0);
    spooler.stop_scheduler();
    std::this_thread::sleep_for(2s);
    spooler.start_scheduler();
    ASSERT_TRUE(t->wait_until(
        [](const PtyTerminal& s) {
            return s.row_text(19).find("OK Ho stampato.") != std::string::npos ||
                   key_prompt_shown(s);
        },
        60s))
        << t->dump();
    EXPECT_FALSE(key_prompt_shown(*t)) << t->dump();
    ASSERT_TRUE(spooler.settle());
    const std::vector<PrivateSpooler::Job> jobs = spooler.jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].id, id);
    EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
    EXPECT_EQ(jobs[0].bytes, bmi_report_for_mario());
}

// The agent killed while the scheduler is away: the program withdraws the job through a
// canceller left behind, which, like any process, ends when it is told to (at a shutdown, say).
TEST_F(SpoolerRestart, ACancellerLeftBehindEndsWhenToldTo) {
    const int id = print_until_the_printer_has_it(25000);
    ASSERT_NE(id, 0);
    spooler.stop_scheduler();
    const std::vector<pid_t> printing = agents(spooler);
    ASSERT_EQ(printing.size(), 1u);
    ::kill(printing[0], SIGKILL);
    ASSERT_TRUE(t->wait_until(key_prompt_shown, 20s)) << t->dump();
    EXPECT_NE(t->screen_text().find("Device I/O error in module VELT"), std::string::npos)
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(10s), 255);
    EXPECT_NE(unwrapped(*t).find("il lavoro " + std::to_string(id) + " potrebbe uscire ancora"),
              std::string::npos)
        << t->dump();
    const std::vector<pid_t> cancellers = agents(spooler);
    ASSERT_EQ(cancellers.size(), 1u);
    ::kill(cancellers[0], SIGTERM);
    EXPECT_TRUE(eventually([&] { return agents(spooler).empty(); }, 5s));
}

// The scheduler restarted without the job, its spool lost: said at once as it is, never as a
// scheduler that does not answer.
TEST_F(SpoolerRestart, AJobTheSchedulerNoLongerKnowsIsSaidSo) {
    const int id = print_until_the_printer_has_it(25000);
    ASSERT_NE(id, 0);
    spooler.stop_scheduler();
    std::filesystem::remove(spooler.folder() / "cache/job.cache");
    for (const auto& entry : std::filesystem::directory_iterator(spooler.folder() / "spool")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("c") || name.starts_with("d")) std::filesystem::remove(entry.path());
    }
    spooler.start_scheduler();
    const Clock::time_point back = Clock::now();
    ASSERT_TRUE(t->wait_until(key_prompt_shown, 30s)) << t->dump();
    EXPECT_LT(Clock::now() - back, 10s);
    EXPECT_NE(t->screen_text().find("Device I/O error in module VELT"), std::string::npos)
        << t->dump();
    answer_key_prompt(*t);
    EXPECT_EQ(t->wait_exit(10s), 255);
    const std::string after = unwrapped(*t);
    EXPECT_NE(after.find("non conosce più il lavoro " + std::to_string(id)), std::string::npos)
        << t->dump();
    for (const char* not_the_reason : {"successful-ok", "non risponde", "potrebbe uscire"})
        EXPECT_EQ(after.find(not_the_reason), std::string::npos) << t->dump();
}

}  // namespace
}  // namespace primola::e2e
