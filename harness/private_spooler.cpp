// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/private_spooler.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <thread>

// Runs a CUPS scheduler of its own inside one folder, with its configuration, drivers, queues and
// logs there, so that programs pointed at its socket print to a test backend. The constructor
// opens the sockets if a port is wanted, writes the configuration and then starts the scheduler,
// since each step uses what the one before left. Queues are made with lpadmin against the running
// scheduler, and jobs() joins the scheduler's list with the files found in the queues' folders.
// pid_ is above zero only while there is a scheduler to signal or reap. The destructor kills the
// remaining clients before it stops the scheduler.
extern char** environ;

namespace primola::harness {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kScheduler = "/usr/sbin/cupsd";
// The configuration's ServerBin is a folder of the spooler's own, with links into this one.
constexpr const char* kSpoolerPrograms = "/usr/lib/cups";

// A printer's driver: FILTER says what the printer takes. It offers Letter before A4, as
// drivers list their sizes, with a quarter of an inch of margins at the sides and half an inch
// above and below; DEFAULT_SIZE is its default one.
constexpr const char* kPrinterDriver = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "PRIMTEXT.PPD"
*Manufacturer: "PRIMOLA"
*Product: "(Text Printer)"
*ModelName: "PRIMOLA Text Printer"
*ShortNickName: "PRIMOLA Text Printer"
*NickName: "PRIMOLA Text Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsVersion: 2.4
FILTER
*OpenUI *PageSize: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: DEFAULT_SIZE
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: DEFAULT_SIZE
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: DEFAULT_SIZE
*ImageableArea Letter/US Letter: "18 36 594 756"
*ImageableArea A4/A4: "18 36 577 806"
*DefaultPaperDimension: DEFAULT_SIZE
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension A4/A4: "595 842"
)ppd";

// A printer that takes plain text and gets it as it is: the spooler passes text to the
// backend unfiltered ("-"), with the text options it was given.
constexpr const char* kTakesText = R"ppd(*cupsFilter: "text/plain 0 -")ppd";
// A printer that takes PDF: the spooler's filters make it from the text (texttopdf, then
// pdftopdf), laid out by the text options.
constexpr const char* kTakesPdf =
    R"ppd(*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -")ppd";

// The driver of a printer that takes `filter`, with its default paper.
std::string printer_driver(const std::string& filter, const std::string& default_size) {
    std::string driver = kPrinterDriver;
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"FILTER", filter}, {"DEFAULT_SIZE", default_size}}) {
        // The search starts from the beginning after each replacement, so a value must not contain
        // its own mark or this would not end. FILTER stands once in the driver, DEFAULT_SIZE four
        // times.
        for (std::size_t at; (at = driver.find(mark)) != std::string::npos;)
            driver.replace(at, mark.size(), value);
    }
    return driver;
}

// The driver files the queues are made with, in the spooler's folder.
const char* driver_file(PrivateSpooler::Driver driver) {
    switch (driver) {
        case PrivateSpooler::Driver::Text:
            return "text-printer.ppd";
        case PrivateSpooler::Driver::TextLetter:
            return "letter-printer.ppd";
        case PrivateSpooler::Driver::Pdf:
            return "pdf-printer.ppd";
        case PrivateSpooler::Driver::PdfLetter:
            return "pdf-letter-printer.ppd";
        case PrivateSpooler::Driver::None:
            break;
    }
    // Driver::None has no file; add_queue tests for it before it builds a path from this result.
    return nullptr;
}

void write_file(const fs::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary);
    out << contents;
    // A file that could not be opened is noticed here too, as writing to it fails.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that is missing gives an empty string, which log() relies on while a log has not been
// created yet.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string user_name() {
    const passwd* user = ::getpwuid(::geteuid());
    // An id without an entry in the user database is written as its number.
    return user != nullptr ? user->pw_name : std::to_string(::geteuid());
}

std::string group_name() {
    const group* own = ::getgrgid(::getegid());
    return own != nullptr ? own->gr_name : std::to_string(::getegid());
}

// Tells only that something listens at the path, which is enough when the scheduler makes the
// socket itself. With a socket opened beforehand it would be true at once; answers() serves that
// case.
bool takes_connections(const std::string& socket_path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the copy stops one byte short of its end, so the path is ended by
    // a zero.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// A listening socket of the local domain at `path`; throws when the system refuses it.
int listening_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // The tests run from left to right and stop at the first failure, so errno still belongs to
    // the call that failed.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        throw std::runtime_error("cannot listen on " + path + ": " + std::strerror(errno));
    }
    return fd;
}

// A listening socket on a port of 127.0.0.1 the system chooses, and the port.
int listening_port(int& port) {
    // The port is left at zero in the cleared address, which makes the system pick a free one;
    // getsockname then reads it back.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::listen(fd, SOMAXCONN) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error(std::string("cannot listen on a port: ") + std::strerror(errno));
    }
    // The address holds the port in network byte order.
    port = ntohs(address.sin_port);
    return fd;
}

// A number written out with calls that are safe after a fork.
void write_decimal(char* out, long value) {
    char digits[24];
    int count = 0;
    // Digits come out last first, so 472 is gathered as 2, 7, 4 and then written backwards.
    // Testing after the first round gives zero its one digit.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        *out++ = digits[--count];
    *out = '\0';
}

// The scheduler answers a request on its socket: with sockets of its own, which take every
// connection, only its answer tells that it is there.
bool answers(const std::string& socket_path) {
    // Waits at most a second for the connection.
    http_t* http = httpConnect2(socket_path.c_str(), ippPort(), nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 1000, nullptr);
    if (http == nullptr) return false;
    // A callback that returns 0 gives the request up after half a second of silence instead of
    // waiting on; start_scheduler then asks again.
    httpSetTimeout(
        http, 0.5, [](http_t*, void*) { return 0; }, nullptr);
    // cupsDoRequest frees the request itself. An error as the answer counts as well, which matters
    // at the start, when there is no default printer to name.
    ipp_t* answer = cupsDoRequest(http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    httpClose(http);
    const bool answered = answer != nullptr;
    ippDelete(answer);
    return answered;
}

}  // namespace

PrivateSpooler::PrivateSpooler(const fs::path& backend, const Reach& reach) : reach_(reach) {
    // The scheduler's backends and filters may run as another user (lp) when it runs as root.
    fs::permissions(folder(), fs::perms(0755));
    server_ = (folder() / "cups.sock").string();
    // Without a port the scheduler makes its own socket from the Listen line. With one, both
    // sockets listen before it exists, so early connections wait in their queues.
    if (reach_.on_port) {
        socket_fd_ = listening_socket(server_);
        port_fd_ = listening_port(port_);
    }
    write_configuration(backend);
    start_scheduler();
}

// Ends what would outlive the test, the scheduler stopped or not: a canceller keeps asking a
// scheduler gone for minutes.
PrivateSpooler::~PrivateSpooler() {
    end_clients();
    stop_scheduler();
    // The sockets stay open until here, so a scheduler started again after a stop is handed the
    // same ones and the port does not change.
    for (int fd : {socket_fd_, port_fd_}) {
        if (fd >= 0) ::close(fd);
    }
}

// Needs a spooler made with a port, since port_ is filled in only then.
std::string PrivateSpooler::queue_uri(const std::string& queue) const {
    return "ipp://127.0.0.1:" + std::to_string(port_) + "/printers/" + queue;
}

// Everything of the scheduler's in the folder; as root it runs its filters as lp, as anybody
// else it can only be that user.
void PrivateSpooler::write_configuration(const fs::path& backend) const {
    for (const char* sub : {"conf", "bin/backend", "spool", "cache", "state", "log", "tmp", "home",
                            "client", "queues"}) {
        fs::create_directories(folder() / sub);
    }
    // Its filters, which may run as lp, keep their files there.
    fs::permissions(folder() / "tmp", fs::perms(01777));
    // The scheduler looks for its helpers under ServerBin, which is the folder's bin. Linking
    // these parts but not the whole backend folder leaves just ipp and the test's own backend to
    // choose from.
    for (const char* part : {"daemon", "notifier", "filter"}) {
        fs::create_symlink(fs::path(kSpoolerPrograms) / part, folder() / "bin" / part);
    }
    // The spooler's own backend for printers and servers reached through IPP.
    fs::create_symlink(fs::path(kSpoolerPrograms) / "backend/ipp", folder() / "bin/backend/ipp");
    // CUPS picks a backend by the scheme of the queue's URI, so this file name has to match the
    // "testbackend:" that add_queue writes.
    const fs::path own_backend = folder() / "bin/backend/testbackend";
    fs::copy_file(backend, own_backend);
    // As root, a backend that only root may run runs as root, and so may write anywhere.
    fs::permissions(own_backend, fs::perms(::geteuid() == 0 ? 0700 : 0755));
    // All four drivers are written in advance, and add_queue picks one by its path.
    write_file(folder() / driver_file(Driver::Text), printer_driver(kTakesText, "A4"));
    write_file(folder() / driver_file(Driver::TextLetter), printer_driver(kTakesText, "Letter"));
    write_file(folder() / driver_file(Driver::Pdf), printer_driver(kTakesPdf, "A4"));
    write_file(folder() / driver_file(Driver::PdfLetter), printer_driver(kTakesPdf, "Letter"));

    // Finished jobs are kept in the history and their details shown to every user, because jobs()
    // reads titles, users and states after printing. The policy lets all operations through
    // without a login, so lpadmin can run unattended. A job whose backend fails stops its printer.
    // MaxClients is left out at zero, which leaves the scheduler's own default.
    write_file(
        folder() / "conf/cupsd.conf",
        "LogLevel warn\n"
        "Listen " +
            server_ + "\n" +
            (reach_.max_clients > 0 ? "MaxClients " + std::to_string(reach_.max_clients) + "\n"
                                    : std::string()) +
            // Started with its sockets, it serves until it is stopped.
            (reach_.on_port ? "IdleExitTimeout 86400\n" : "") +
            "Browsing No\n"
            "WebInterface No\n"
            "ErrorPolicy stop-printer\n"
            "PreserveJobHistory Yes\n"
            "<Policy default>\n"
            "  JobPrivateAccess all\n"
            "  JobPrivateValues none\n"
            "  SubscriptionPrivateAccess all\n"
            "  SubscriptionPrivateValues none\n"
            "  <Limit All>\n"
            "    Order deny,allow\n"
            "  </Limit>\n"
            "</Policy>\n");
    const fs::path& at = folder();
    // Each path the scheduler writes to is set to one inside the folder, so a system-wide
    // scheduler's files are not touched.
    std::string files =
        "ServerRoot " + (at / "conf").string() + "\n" + "ServerBin " + (at / "bin").string() +
        "\n" + "RequestRoot " + (at / "spool").string() + "\n" + "TempDir " +
        (at / "tmp").string() + "\n" + "CacheDir " + (at / "cache").string() + "\n" + "StateDir " +
        (at / "state").string() + "\n" + "ErrorLog " + (at / "log/error_log").string() + "\n" +
        "AccessLog " + (at / "log/access_log").string() + "\n" + "PageLog " +
        (at / "log/page_log").string() + "\n" + "Printcap " + (at / "printcap").string() + "\n";
    // As root no User line is written, and the filters run as the default user. Otherwise the
    // scheduler is told the user and group it already has, and that group is allowed to administer
    // it.
    if (::geteuid() == 0) {
        files += "SystemGroup root\n";
    } else {
        files += "User " + user_name() + "\nGroup " + group_name() + "\nSystemGroup " +
                 group_name() + "\n";
    }
    write_file(folder() / "conf/cups-files.conf", files);
}

void PrivateSpooler::start_scheduler() {
    // A second call while one runs does nothing; after stop_scheduler it starts a new one.
    if (pid_ > 0) return;
    // These strings are built before the fork because the child may not allocate memory.
    const std::string configuration = (folder() / "conf/cupsd.conf").string();
    const std::string files = (folder() / "conf/cups-files.conf").string();
    const std::string output = (folder() / "log/cupsd.out").string();
    // Taken before the fork so that the child can tell whether its parent is still the same
    // process.
    const pid_t parent = ::getpid();
    // With its own sockets, it is handed them as the service manager hands a service its
    // sockets: descriptors 3 and 4, LISTEN_FDS, and LISTEN_PID its own id.
    std::vector<std::string> settings;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view setting = *variable;
        // Settings of this kind that the test process inherited are dropped, so the scheduler
        // finds just the two added below.
        if (!setting.starts_with("LISTEN_")) settings.emplace_back(setting);
    }
    settings.emplace_back("LISTEN_FDS=2");
    // The child's id is known only after the fork, when no string can grow any more, so 24 zero
    // bytes are reserved for the digits. The zeros left over end the string.
    settings.emplace_back("LISTEN_PID=" + std::string(24, '\0'));
    std::vector<char*> envp;
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    // Points into the last setting, so LISTEN_PID must stay last and nothing may be added
    // afterwards: a growing vector would move the strings and leave this and envp pointing at old
    // memory.
    char* listen_pid = settings.back().data() + std::strlen("LISTEN_PID=");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start the print spooler");
    if (pid_ == 0) {
        // Only calls that are safe after a fork, until the scheduler runs.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that ends after prctl. One that ended before it
        // shows as a changed parent id, and the child leaves by itself.
        if (::getppid() != parent) ::_exit(127);
        // Truncated at each start, so log() shows this part for the latest scheduler only. Without
        // the file the scheduler still runs, with its output left where it was.
        const int log = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        const int nothing = ::open("/dev/null", O_RDONLY);
        if (nothing >= 0) ::dup2(nothing, STDIN_FILENO);
        // Here the scheduler opens its socket itself and keeps the inherited environment. If exec
        // fails, exit code 127 ends the child, and the waiting parent notices that.
        if (!reach_.on_port) {
            ::execl(kScheduler, "cupsd", "-f", "-c", configuration.c_str(), "-s", files.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The copies get numbers from 10 up, so that filling 3 and 4 cannot overwrite a socket
        // still needed: were port_fd_ itself 3, the first dup2 would close it. dup2 also leaves
        // the new descriptors without close-on-exec, so they survive the exec.
        const int socket_copy = ::fcntl(socket_fd_, F_DUPFD, 10);
        const int port_copy = ::fcntl(port_fd_, F_DUPFD, 10);
        ::dup2(socket_copy, 3);
        ::dup2(port_copy, 4);
        // Written in the child's own copy of the memory; the parent's string keeps its zeros.
        write_decimal(listen_pid, ::getpid());
        ::execle(kScheduler, "cupsd", "-f", "-l", "-c", configuration.c_str(), "-s", files.c_str(),
                 static_cast<char*>(nullptr), envp.data());
        ::_exit(127);
    }
    const Clock::time_point deadline = Clock::now() + 20s;
    // The wait differs with who made the socket: a connection proves enough when the scheduler
    // did, while sockets opened beforehand need an answer.
    while (reach_.on_port ? !answers(server_) : !takes_connections(server_)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid has already reaped the process, so its id must be forgotten before anything
            // could signal it again.
            pid_ = -1;
            throw std::runtime_error("the print spooler did not start:\n" + log());
        }
        if (Clock::now() >= deadline) {
            // Stopped before throwing, because a constructor that throws does not run the
            // destructor, and the process would be left behind.
            stop_scheduler();
            throw std::runtime_error("the print spooler takes no connections:\n" + log());
        }
        std::this_thread::sleep_for(5ms);
    }
}

// Finds processes by the CUPS_SERVER setting they were started with, the one environment() hands
// out. The socket's path lies in this spooler's folder, so it tells its clients from those of
// another spooler.
std::vector<pid_t> PrivateSpooler::clients() const {
    const std::string mark = "CUPS_SERVER=" + server_;
    std::vector<pid_t> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        // atoi gives 0 for entries such as "self" or "meminfo", which the next line drops.
        const pid_t pid = std::atoi(entry.path().filename().c_str());
        // The test process may carry the same setting and must not end up in a list that
        // end_clients kills; the scheduler is stopped by stop_scheduler instead.
        if (pid <= 0 || pid == ::getpid() || pid == pid_) continue;
        // The variables are separated by zero bytes. A process that has gone meanwhile, or whose
        // environment may not be read, gives none and is passed over.
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        for (std::string variable; std::getline(in, variable, '\0');) {
            if (variable == mark) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

void PrivateSpooler::end_clients() const noexcept {
    // clients() can throw, and an exception leaving a noexcept function would end the whole test
    // program.
    try {
        for (const pid_t client : clients())
            ::kill(client, SIGKILL);
    } catch (...) {
    }
}

// The scheduler may take the signal just before it starts a wait of a second for work, so it
// is told again until it goes.
void PrivateSpooler::stop_scheduler() noexcept {
    if (pid_ <= 0) return;
    const Clock::time_point deadline = Clock::now() + 10s;
    int status = 0;
    // waitpid gives 0 while the scheduler runs. Any other result means it was reaped or is no
    // child any more, and the loop ends.
    for (int pause = 0; ::waitpid(pid_, &status, WNOHANG) == 0; ++pause) {
        // After ten seconds it is killed outright; the wait that follows can then block, as
        // SIGKILL cannot be ignored.
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        // Sent in the first round and then in every tenth, about each 50 ms, while the end is
        // looked for every 5 ms.
        if (pause % 10 == 0) ::kill(pid_, SIGTERM);
        std::this_thread::sleep_for(5ms);
    }
    // Lets start_scheduler run again and keeps signal_scheduler from reaching a process that later
    // gets the same id.
    pid_ = -1;
}

void PrivateSpooler::signal_scheduler(int signal_number) const {
    // The test matters beyond tidiness: kill with -1, the value pid_ has after a stop, would
    // signal every process the user may signal.
    if (pid_ > 0) ::kill(pid_, signal_number);
}

std::string PrivateSpooler::log() const {
    return read_file(folder() / "log/cupsd.out") + read_file(folder() / "log/error_log");
}

// For the programs under test: the socket to print to, and configuration and home folders that
// keep the user's own CUPS settings out. clients() recognises processes by the first entry, so a
// program started without it is not ended with the spooler.
std::vector<std::pair<std::string, std::string>> PrivateSpooler::environment() const {
    return {{"CUPS_SERVER", server_},
            {"CUPS_SERVERROOT", (folder() / "client").string()},
            {"HOME", (folder() / "home").string()}};
}

fs::path PrivateSpooler::queue_folder(const std::string& queue) const {
    return folder() / "queues" / queue;
}

void PrivateSpooler::add_queue(const std::string& name, Driver driver) {
    fs::create_directories(queue_folder(name));
    // The backend may run as another user and has to write the jobs' files here. The mode is set
    // separately because the one given at creation is cut by the umask.
    fs::permissions(queue_folder(name), fs::perms(0777));
    // The order counts for lpadmin: -E after -p enables the printer and lets it accept jobs, while
    // before it the option asks for encryption. The URI carries the queue's folder to the backend.
    std::vector<std::string> arguments{"-p", name, "-E", "-v",
                                       "testbackend:" + queue_folder(name).string()};
    if (driver == Driver::None) {
        // A raw queue has no driver, so jobs go to the backend unfiltered.
        arguments.insert(arguments.end(), {"-m", "raw"});
    } else {
        arguments.insert(arguments.end(), {"-P", (folder() / driver_file(driver)).string()});
    }
    administer("lpadmin", arguments);
}

void PrivateSpooler::set_default(const std::string& name) {
    administer("lpadmin", {"-d", name});
}

void PrivateSpooler::administer(const std::string& command,
                                const std::vector<std::string>& arguments) {
    // The command is also the first argument, as programs expect. `words` must not change once
    // argv points into its strings.
    std::vector<std::string> words{command};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // This is the command's whole environment, nothing being inherited from the test process.
    // LC_ALL=C keeps the messages quoted in an exception in one language.
    std::vector<std::string> settings{
        "CUPS_SERVER=" + server_, "CUPS_SERVERROOT=" + (folder() / "client").string(),
        "HOME=" + (folder() / "home").string(), "LC_ALL=C", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    std::vector<char*> envp;
    for (std::string& setting : settings)
        envp.push_back(setting.data());
    envp.push_back(nullptr);
    const std::string output = (folder() / "log/administer.out").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the opening of standard output, because it copies that descriptor; both then
    // write to the same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int error =
        ::posix_spawnp(&pid, command.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error(command + ": " + std::strerror(error));
    // The command is waited for, so a queue exists and a default is set by the time the caller
    // goes on.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(command + " failed: " + read_file(output));
    }
}

void PrivateSpooler::set_behaviour(const std::string& queue, const std::string& behaviour) {
    // The queue must have been added first, as write_file makes no folders.
    write_file(queue_folder(queue) / "behaviour", behaviour + "\n");
}

std::vector<PrivateSpooler::Job> PrivateSpooler::jobs() const {
    http_t* http = httpConnect2(server_.c_str(), ippPort(), nullptr, AF_UNSPEC,
                                HTTP_ENCRYPTION_IF_REQUESTED, 1, 5000, nullptr);
    if (http == nullptr) throw std::runtime_error("the print spooler does not answer");
    cups_job_t* listed = nullptr;
    // No queue name and 0 for "my jobs" ask for every user's jobs on all queues, finished ones
    // included.
    const int count = cupsGetJobs2(http, &listed, nullptr, 0, CUPS_WHICHJOBS_ALL);
    httpClose(http);
    std::vector<Job> jobs;
    for (int i = 0; i < count; ++i) {
        Job job;
        job.id = listed[i].id;
        // The library may leave these strings null, and a std::string cannot be made from null.
        job.queue = listed[i].dest != nullptr ? listed[i].dest : "";
        job.title = listed[i].title != nullptr ? listed[i].title : "";
        job.user = listed[i].user != nullptr ? listed[i].user : "";
        job.state = listed[i].state;
        // The files are looked for by queue and id: job 12 of queue "lp" has printed once
        // queues/lp/job-12.prn exists. Until then its bytes and options stay empty.
        const fs::path printed = queue_folder(job.queue) / ("job-" + std::to_string(job.id));
        job.printed = fs::exists(printed.string() + ".prn");
        if (job.printed) {
            job.bytes = read_file(printed.string() + ".prn");
            job.options = read_file(printed.string() + ".options");
        }
        jobs.push_back(std::move(job));
    }
    // Freed only now, as the loop copies its strings into each Job.
    cupsFreeJobs(count, listed);
    // Ids grow as jobs are submitted, so callers get them in that order whatever order the
    // scheduler lists them in.
    std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.id < b.id; });
    return jobs;
}

// Asks again every 20 ms until no job is left to do. An empty list counts as settled, so the jobs
// should be submitted before the call.
bool PrivateSpooler::settle(std::chrono::milliseconds timeout) const {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const std::vector<Job> now = jobs();
        // IPP numbers its job states pending 3, held 4, processing 5, stopped 6, cancelled 7,
        // aborted 8 and completed 9, so those below stopped are still open. A held job therefore
        // keeps this waiting until the timeout.
        const bool unfinished = std::any_of(
            now.begin(), now.end(), [](const Job& job) { return job.state < IPP_JSTATE_STOPPED; });
        if (!unfinished) return true;
        // Checked after the look at the jobs, so even a timeout of zero finds jobs that are
        // already done.
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace primola::harness
