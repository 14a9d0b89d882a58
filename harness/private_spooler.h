// SPDX-License-Identifier: GPL-3.0-or-later
// A print spooler of the tests' own: a real CUPS scheduler (cupsd) with its configuration,
// spool and logs in a fresh folder, reached through a socket there (CUPS_SERVER), its queues
// printing through the tests' backend (harness/spool_backend.cpp) into a folder each.
// It runs as the user who runs the tests, root or not, and goes, with its jobs, when the
// object does; a test process that dies takes it along.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness/temp_dir.h"

namespace primola::harness {

// How a private scheduler is reached and how many clients it takes.
struct SchedulerReach {
    // Also on a TCP port of 127.0.0.1, as a print server of the building is: the port is one
    // the system gave to a socket the scheduler's object holds, so no two tests share one.
    bool on_port = false;
    // The clients it serves at once (MaxClients); its own default when 0.
    int max_clients = 0;
};

class PrivateSpooler {
  public:
    // A queue without a driver takes the bytes as they are; one with the driver of a plain
    // text printer (a PPD of the tests' own) takes text and the text options, on A4 paper by
    // default or, with TextLetter, on Letter. The driver of a printer that takes PDF, as an
    // office printer's does, has the spooler's filters turn the text into PDF pages, on A4 or,
    // with PdfLetter, on Letter.
    enum class Driver { None, Text, TextLetter, Pdf, PdfLetter };

    // A job as the spooler lists it, with what the backend printed for it.
    struct Job {
        int id = 0;
        std::string queue;
        std::string title;
        std::string user;
        int state = 0;         // the IPP job state: 3 pending ... 9 completed
        bool printed = false;  // the backend wrote it out
        std::string bytes;
        std::string options;  // as the backend got them: name=value, separated by blanks
    };

    using Reach = SchedulerReach;

    // Starts the scheduler and waits until it takes connections; throws std::runtime_error
    // with its log when it does not start.
    explicit PrivateSpooler(const std::filesystem::path& backend, const Reach& reach = {});
    ~PrivateSpooler();
    PrivateSpooler(const PrivateSpooler&) = delete;
    PrivateSpooler& operator=(const PrivateSpooler&) = delete;

    // The scheduler's socket, for CUPS_SERVER.
    const std::string& server() const { return server_; }
    // With Reach::on_port, the address of a queue on its port, as another scheduler's queue
    // names it as its device ("ipp://127.0.0.1:PORT/printers/NAME").
    std::string queue_uri(const std::string& queue) const;
    // For a program that prints here: CUPS_SERVER, and a HOME and a client configuration
    // folder of its own (CUPS_SERVERROOT), so that the user's and the system's lpoptions play
    // no part and root's are kept there too.
    std::vector<std::pair<std::string, std::string>> environment() const;

    void add_queue(const std::string& name, Driver driver);
    void set_default(const std::string& name);
    // Runs one of the spooler's administration commands (lpadmin, cupsdisable, cupsreject,
    // cupsaccept, cancel) against this scheduler; throws std::runtime_error when it fails.
    void administer(const std::string& command, const std::vector<std::string>& arguments);
    // What the backend of the queue does with the jobs that follow (spool_backend.cpp).
    void set_behaviour(const std::string& queue, const std::string& behaviour);

    // Every job the scheduler knows, finished or not, oldest first.
    std::vector<Job> jobs() const;
    // Waits until no job is left unfinished; false at the timeout.
    bool settle(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The processes started to print here (their CUPS_SERVER is this scheduler's socket), apart
    // from the one that asks: the programs, the spooler's agents and the cancellers they leave.
    std::vector<pid_t> clients() const;

    // Stops the scheduler as the system does when it shuts down (SIGTERM), its jobs kept in its
    // spool; what prints here goes on, and finds no scheduler (with Reach::on_port, one that
    // takes the connection and never answers, for the object keeps the sockets).
    void stop_scheduler() noexcept;
    // Starts the stopped scheduler again on the same socket, configuration and spool, and waits
    // until it takes connections; throws std::runtime_error with its log when it does not.
    void start_scheduler();

    // Sends the scheduler a signal: SIGSTOP freezes it, as a scheduler that hangs, SIGCONT
    // thaws it.
    void signal_scheduler(int signal_number) const;

    const std::filesystem::path& folder() const { return dir_.path(); }
    std::filesystem::path queue_folder(const std::string& queue) const;

  private:
    void write_configuration(const std::filesystem::path& backend) const;
    void end_clients() const noexcept;
    std::string log() const;

    TempDir dir_;
    std::string server_;
    Reach reach_;
    // With Reach::on_port, the scheduler's sockets, handed to it at each start.
    int socket_fd_ = -1;
    int port_fd_ = -1;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace primola::harness
