// SPDX-License-Identifier: GPL-3.0-or-later
// The printer behind the queues of the tests' private print spooler: a CUPS backend that writes
// each job into the folder its device URI names ("testbackend:/FOLDER"), as job-ID.prn with
// job-ID.title, job-ID.user and job-ID.options beside it, and job-ID.begun as soon as it has
// read how to act. The first word of FOLDER/behaviour makes it act otherwise for the jobs
// that follow:
//   paper-out  reports the printer out of paper (STATE: +media-empty-error) and waits
//   media-needed  asks for paper to be loaded (STATE: +media-needed) and waits
//   stuck      waits without a word
//   fail       says "ERROR: ..." and fails, as a printer that does not answer
//   cancel     has the spooler cancel the job
//   slow MS    waits MS milliseconds, then prints
//   pages MS N  reports a page done every MS milliseconds, N times, then prints
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

// The backend's exit statuses that CUPS knows.
constexpr int kBackendOk = 0;
constexpr int kBackendFailed = 1;
constexpr int kBackendCancel = 5;

constexpr std::string_view kScheme = "testbackend:";

void write_file(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

std::string read_all(std::istream& in) {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Until the spooler cancels the job (SIGTERM) or goes.
[[noreturn]] void wait_for_the_end() {
    for (;;)
        ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    // A stuck job must not outlive its spooler.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc == 1) {
        std::cout << "direct testbackend \"Unknown\" \"PRIMOLA test printer\"\n";
        return kBackendOk;
    }
    if (argc < 6) {
        std::cerr << "ERROR: usage: testbackend job user title copies options [file]\n";
        return kBackendFailed;
    }
    const char* uri = std::getenv("DEVICE_URI");
    std::string_view folder = uri != nullptr ? uri : "";
    if (!folder.starts_with(kScheme)) {
        std::cerr << "ERROR: no testbackend: device URI\n";
        return kBackendFailed;
    }
    folder.remove_prefix(kScheme.size());
    const std::string at(folder);

    std::ifstream told(at + "/behaviour");
    std::string behaviour;
    long long milliseconds = 0;
    int pages = 0;
    told >> behaviour >> milliseconds >> pages;
    // Says the job has begun with what it was told, so a test may tell the next ones otherwise.
    write_file(at + "/job-" + argv[1] + ".begun", behaviour + "\n");
    if (behaviour == "paper-out") {
        std::cerr << "STATE: +media-empty-error\n"
                  << "INFO: Carta esaurita\n"
                  << std::flush;
        wait_for_the_end();
    }
    if (behaviour == "media-needed") {
        std::cerr << "STATE: +media-needed\n"
                  << "INFO: Caricare la carta\n"
                  << std::flush;
        wait_for_the_end();
    }
    if (behaviour == "stuck") wait_for_the_end();
    if (behaviour == "fail") {
        std::cerr << "ERROR: La stampante non risponde\n";
        return kBackendFailed;
    }
    if (behaviour == "cancel") {
        std::cerr << "ERROR: Lavoro rifiutato dalla stampante\n";
        return kBackendCancel;
    }
    if (behaviour == "slow") ::usleep(static_cast<useconds_t>(milliseconds * 1000));
    for (int page = 1; behaviour == "pages" && page <= pages; ++page) {
        ::usleep(static_cast<useconds_t>(milliseconds * 1000));
        std::cerr << "PAGE: " << page << " 1\n" << std::flush;
    }

    std::string bytes;
    if (argc > 6) {
        std::ifstream document(argv[6], std::ios::binary);
        bytes = read_all(document);
    } else {
        bytes = read_all(std::cin);
    }
    const std::string job = at + "/job-" + argv[1];
    write_file(job + ".title", argv[3]);
    write_file(job + ".user", argv[2]);
    write_file(job + ".options", argv[5]);
    // The document last: its presence says the job is all there.
    write_file(job + ".prn.part", bytes);
    std::rename((job + ".prn.part").c_str(), (job + ".prn").c_str());
    return kBackendOk;
}
