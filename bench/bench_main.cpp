// Measures the programs of the suite in a pseudo-terminal: idle CPU, output per key, start
// and hand-over times and peak memory, each the median of repeated runs, printed beside its goal.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "tests/e2e/pty_terminal.h"

namespace primola::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::CellView;
using e2e::Key;
using e2e::PtyOptions;
using e2e::PtyTerminal;
using Clock = PtyTerminal::Clock;

constexpr int kRuns = 5;
constexpr auto kIdleSpan = 5s;
// Long enough for a program to finish what it writes after the visible change.
constexpr auto kQuiet = 100ms;

// A figure that could not be taken: the program did not behave; carries what the screen showed.
class NotMeasured : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

double milliseconds_of(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

std::string proc_file(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// The menu page with entry 2 highlighted (14 on 0), as every start of the program draws it.
bool menu_shown(const PtyTerminal& terminal) {
    CellView highlight = terminal.cell(15, 25);
    return terminal.cell(24, 2).glyph == U'╚' && terminal.cell(24, 79).glyph == U'╝' &&
           terminal.text_at(15, 25, 11) == "-> IL B M I" && highlight.fg == 11 &&
           highlight.bg == 0 && terminal.row_text(2).find("ARMENTIS") != std::string::npos;
}

// The framed page of the calculator, its name field waiting with the cursor on the placeholders.
bool velt_page_shown(const PtyTerminal& terminal) {
    PtyTerminal::Cursor cursor = terminal.cursor();
    return terminal.text_at(6, 28, 22) == " IL CALCOLO DEL B.M.I." &&
           terminal.cell(24, 79).glyph == U'╝' && cursor.visible && cursor.row == 10 &&
           cursor.col == 18 && terminal.text_at(10, 18, 1) == "▬";
}

bool calorie_page_shown(const PtyTerminal& terminal) {
    PtyTerminal::Cursor cursor = terminal.cursor();
    return terminal.text_at(6, 22, 32) == " IL CALCOLO DEL CONSUMO CALORICO" &&
           terminal.cell(24, 79).glyph == U'╝' && cursor.visible && cursor.row == 10 &&
           cursor.col == 26 && terminal.text_at(10, 26, 1) == "▬";
}

// The notes viewer's first page, its command line waiting with the cursor after the prompt.
bool notes_page_shown(const PtyTerminal& terminal) {
    PtyTerminal::Cursor cursor = terminal.cursor();
    return terminal.text_at(23, 51, 26) == " M  e <──┘ = Torna a MENU " &&
           terminal.text_at(2, 8, 22) == "  IL B M I: CHE COS'E'" &&
           terminal.cell(24, 79).glyph == U'╝' && cursor.visible && cursor.row == 23 &&
           cursor.col == 77;
}

void press_escape(PtyTerminal& terminal) {
    terminal.press(Key::escape);
}

void type_menu_command(PtyTerminal& terminal) {
    terminal.send("M\r");
}

// A program of the suite in the bench folder, and what its first full page looks like.
struct SuiteProgram {
    const char* file;
    bool (*page_shown)(const PtyTerminal&);
    // The program that leaving hands over to; none when leaving ends the suite.
    const SuiteProgram* leaving_leads_to;
    void (*leave)(PtyTerminal&);
};

constexpr SuiteProgram kMenu{"PRIMOLA.EXE", menu_shown, nullptr, press_escape};
constexpr SuiteProgram kVelt{"VELT.EXE", velt_page_shown, &kMenu, press_escape};
constexpr SuiteProgram kCalorie{"CALORIE.EXE", calorie_page_shown, &kMenu, press_escape};
constexpr SuiteProgram kNotes{"QUIRNO.EXE", notes_page_shown, &kMenu, type_menu_command};
constexpr std::array<const SuiteProgram*, 4> kSuite{&kMenu, &kVelt, &kCalorie, &kNotes};
// The notes viewer's texts, read beside the programs.
constexpr std::array<const char*, 2> kNotesFiles{"QUIRNO", "TESTO01.prg"};

// The screen for a failure message, with the colours of the menu's highlight, which the dump
// leaves out.
std::string screen_report(const PtyTerminal& terminal, const std::string& what) {
    CellView highlight = terminal.cell(15, 25);
    return what + "; row 15 column 25 has colours " + std::to_string(highlight.fg) + " on " +
           std::to_string(highlight.bg) + "\n" + terminal.dump();
}

std::string process_name(pid_t pid) {
    std::ifstream comm(proc_file(pid, "comm"));
    std::string name;
    std::getline(comm, name);
    return name;
}

// A folder with the suite's programs, where the printer is a file. Removed
// afterwards.
class BenchFolder {
  public:
    explicit BenchFolder(const fs::path& suite) {
        std::string pattern = (fs::temp_directory_path() / "primola-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        path_ = pattern;
        for (const SuiteProgram* program : kSuite)
            fs::copy_file(suite / program->file, path_ / program->file);
        for (const char* file : kNotesFiles)
            fs::copy_file(suite / file, path_ / file);
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// One start of a program in the folder, up to its first full page.
class ProgramRun {
  public:
    ProgramRun(const fs::path& folder, const SuiteProgram& program)
        : terminal_(options_for(folder, program)), showing_(&program) {
        if (!terminal_.wait_until(program.page_shown)) {
            throw NotMeasured(screen_report(
                terminal_, std::string("the page of ") + program.file + " did not appear"));
        }
        first_frame_after_ = terminal_.last_output_at() - terminal_.started_at();
    }

    PtyTerminal& terminal() { return terminal_; }
    Clock::duration first_frame_after() const { return first_frame_after_; }

    // Types `keys` and waits for the full page of `next` in the same process; returns the time
    // from the keys to that page.
    Clock::duration hand_over(void (*keys)(PtyTerminal&), const SuiteProgram& next) {
        int wipes_before = terminal_.screen_wipes();
        Clock::time_point sent_at = Clock::now();
        keys(terminal_);
        // The next program wipes the screen before it draws, so the old page cannot pass for it.
        bool drawn = terminal_.wait_until([&](const PtyTerminal& t) {
            return t.screen_wipes() > wipes_before && next.page_shown(t);
        });
        if (!drawn) {
            throw NotMeasured(
                screen_report(terminal_, std::string("no fresh page of ") + next.file));
        }
        Clock::duration elapsed = terminal_.last_output_at() - sent_at;
        if (std::string name = process_name(terminal_.pid()); name != next.file) {
            throw NotMeasured("the hand-over started \"" + name + "\", not " + next.file);
        }
        showing_ = &next;
        return elapsed;
    }

    // Leaves each program until the one that ends the suite, which must end with status 0.
    void quit() {
        while (showing_->leaving_leads_to != nullptr)
            hand_over(showing_->leave, *showing_->leaving_leads_to);
        showing_->leave(terminal_);
        std::optional<int> status = terminal_.wait_exit(5s);
        if (status != 0) {
            throw NotMeasured(std::string("leaving did not end ") + showing_->file +
                              " with status 0 (" +
                              (status ? std::to_string(*status) : std::string("still running")) +
                              ")\n" + terminal_.dump());
        }
    }

  private:
    static PtyOptions options_for(const fs::path& folder, const SuiteProgram& program) {
        PtyOptions options;
        options.program = (folder / program.file).string();
        options.cwd = folder.string();
        options.env = {{"PRIMOLA_PRINTER", (folder / "STAMPA.TXT").string()}};
        return options;
    }

    PtyTerminal terminal_;
    const SuiteProgram* showing_;
    Clock::duration first_frame_after_{};
};

// CPU time the process has used, in seconds: nanoseconds from schedstat where the system keeps
// it, else the clock ticks of utime and stime.
double cpu_seconds(pid_t pid) {
    std::ifstream schedstat(proc_file(pid, "schedstat"));
    unsigned long long nanoseconds = 0;
    if (schedstat >> nanoseconds) return static_cast<double>(nanoseconds) / 1e9;

    std::ifstream stat_file(proc_file(pid, "stat"));
    std::string text;
    std::getline(stat_file, text);
    auto name_end = text.rfind(')');
    if (name_end == std::string::npos) throw NotMeasured("no CPU figures for the process");
    // After the name come the state (field 3) and ten more fields before utime (field 14).
    std::istringstream fields(text.substr(name_end + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    unsigned long long user_ticks = 0;
    unsigned long long system_ticks = 0;
    fields >> user_ticks >> system_ticks;
    return static_cast<double>(user_ticks + system_ticks) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The peak resident size of the running program image, in MiB.
double peak_memory_mib(pid_t pid) {
    std::ifstream status(proc_file(pid, "status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    throw NotMeasured("no VmHWM for the process");
}

// --- What the changed cells of a screen need at least, as terminal bytes. ---

using Snapshot = std::vector<CellView>;

Snapshot snapshot(const PtyTerminal& terminal) {
    Snapshot cells;
    for (int row = 1; row <= terminal.rows(); ++row) {
        for (int col = 1; col <= terminal.cols(); ++col)
            cells.push_back(terminal.cell(row, col));
    }
    return cells;
}

bool same_pen(const CellView& a, const CellView& b) {
    return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold && a.blink == b.blink &&
           a.reverse == b.reverse;
}

bool same_cell(const CellView& a, const CellView& b) {
    return a.glyph == b.glyph && same_pen(a, b);
}

std::size_t digits(int value) {
    return std::to_string(value).size();
}

// ESC [ row ; col H
std::size_t cursor_move_bytes(int row, int col) {
    return 4 + digits(row) + digits(col);
}

// One colour parameter: 3N / 9N / 38;5;N for the foreground, 4N / 10N / 48;5;N behind.
std::size_t colour_parameter_bytes(int colour, bool foreground) {
    if (colour < 0) return 2;
    if (colour < 8) return 2;
    if (colour < 16) return foreground ? 2 : 3;
    return 5 + digits(colour);
}

// The shortest SGR that turns `pen` (unknown at first) into the cell's colours and attributes.
std::size_t pen_change_bytes(const CellView& cell, const std::optional<CellView>& pen) {
    bool attribute_dropped = pen && ((pen->bold && !cell.bold) || (pen->blink && !cell.blink) ||
                                     (pen->reverse && !cell.reverse));
    bool reset = !pen || attribute_dropped;
    std::vector<std::size_t> parameters;
    if (reset) parameters.push_back(1);
    if (cell.bold && (reset || !pen->bold)) parameters.push_back(1);
    if (cell.blink && (reset || !pen->blink)) parameters.push_back(1);
    if (cell.reverse && (reset || !pen->reverse)) parameters.push_back(1);
    if (reset ? cell.fg >= 0 : cell.fg != pen->fg) {
        parameters.push_back(colour_parameter_bytes(cell.fg, true));
    }
    if (reset ? cell.bg >= 0 : cell.bg != pen->bg) {
        parameters.push_back(colour_parameter_bytes(cell.bg, false));
    }
    std::size_t total = 3;  // ESC [ ... m
    for (std::size_t bytes : parameters)
        total += bytes;
    return total + (parameters.empty() ? 0 : parameters.size() - 1);
}

std::size_t glyph_bytes(char32_t glyph) {
    std::string text;
    append_utf8(text, glyph);
    return text.size();
}

// Each run of changed cells on a row needs a cursor move, the pen changes along it and its
// glyphs; blanks closing a run in one pen can be erased at once (ESC [ n X).
std::size_t needed_bytes(const Snapshot& before, const Snapshot& after, int rows, int cols) {
    std::size_t total = 0;
    std::optional<CellView> pen;
    auto cost_of_cell = [&](const CellView& cell, std::size_t bytes) {
        if (!pen || !same_pen(*pen, cell)) total += pen_change_bytes(cell, pen);
        pen = cell;
        total += bytes;
    };
    for (int row = 0; row < rows; ++row) {
        auto at = [&](const Snapshot& cells, int col) -> const CellView& {
            return cells[static_cast<std::size_t>(row * cols + col)];
        };
        int col = 0;
        while (col < cols) {
            if (same_cell(at(after, col), at(before, col))) {
                ++col;
                continue;
            }
            int run_end = col;
            while (run_end < cols && !same_cell(at(after, run_end), at(before, run_end)))
                ++run_end;
            const CellView& last = at(after, run_end - 1);
            int blanks_from = run_end;
            while (blanks_from > col && at(after, blanks_from - 1).glyph == U' ' &&
                   same_pen(at(after, blanks_from - 1), last)) {
                --blanks_from;
            }
            total += cursor_move_bytes(row + 1, col + 1);
            for (; col < blanks_from; ++col)
                cost_of_cell(at(after, col), glyph_bytes(at(after, col).glyph));
            if (blanks_from < run_end) {
                auto count = static_cast<std::size_t>(run_end - blanks_from);
                cost_of_cell(last, std::min(count, 3 + digits(static_cast<int>(count))));
            }
            col = run_end;
        }
    }
    return total;
}

// --- The measurements, one run each. ---

double idle_cpu_seconds(const fs::path& folder, const SuiteProgram& program) {
    ProgramRun run(folder, program);
    PtyTerminal& terminal = run.terminal();
    terminal.settle(kQuiet);
    double before = cpu_seconds(terminal.pid());
    terminal.pump(kIdleSpan);
    double after = cpu_seconds(terminal.pid());
    run.quit();
    return after - before;
}

// One key on a program's first page, and how the screen shows that it was taken.
struct KeyChange {
    const SuiteProgram& program;
    void (*type)(PtyTerminal&);
    bool (*shown)(const PtyTerminal&);
    const char* failure;
};

const KeyChange kDownArrowOnMenu{
    kMenu,
    [](PtyTerminal& terminal) { terminal.press(Key::down); },
    [](const PtyTerminal& terminal) {
        return terminal.text_at(17, 25, 4) == "-> L" && terminal.text_at(15, 25, 4) == "   I";
    },
    "the down arrow did not move the highlight",
};

const KeyChange kLetterInNameField{
    kVelt,
    [](PtyTerminal& terminal) { terminal.send("M"); },
    [](const PtyTerminal& terminal) {
        PtyTerminal::Cursor cursor = terminal.cursor();
        return terminal.text_at(10, 18, 2) == "M▬" && cursor.row == 10 && cursor.col == 19;
    },
    "the letter did not appear in the name field",
};

struct KeyCost {
    double sent;
    double needed;
};

KeyCost key_cost(const fs::path& folder, const KeyChange& change) {
    ProgramRun run(folder, change.program);
    PtyTerminal& terminal = run.terminal();
    terminal.settle(kQuiet);
    Snapshot before = snapshot(terminal);
    std::size_t bytes_before = terminal.bytes_received();
    change.type(terminal);
    if (!terminal.wait_until(change.shown))
        throw NotMeasured(screen_report(terminal, change.failure));
    terminal.settle(kQuiet);
    KeyCost cost{static_cast<double>(terminal.bytes_received() - bytes_before),
                 static_cast<double>(
                     needed_bytes(before, snapshot(terminal), terminal.rows(), terminal.cols()))};
    run.quit();
    return cost;
}

double start_to_frame_ms(const fs::path& folder, const SuiteProgram& program) {
    ProgramRun run(folder, program);
    double elapsed = milliseconds_of(run.first_frame_after());
    run.quit();
    return elapsed;
}

double menu_to_velt_ms(const fs::path& folder) {
    ProgramRun run(folder, kMenu);
    run.terminal().settle(kQuiet);
    // Entry 2, the calculator, is the one highlighted at start.
    double elapsed = milliseconds_of(
        run.hand_over([](PtyTerminal& terminal) { terminal.press(Key::enter); }, kVelt));
    run.quit();
    return elapsed;
}

// What a program is put through before its peak memory is read.
struct Workout {
    const SuiteProgram& program;
    void (*exercise)(PtyTerminal&);
};

const Workout kMenuUpAndDown{kMenu, [](PtyTerminal& terminal) {
                                 terminal.press(Key::down);
                                 terminal.press(Key::up);
                             }};

const Workout kVeltWholePerson{
    kVelt, [](PtyTerminal& terminal) {
        terminal.send("Mario Rossi\r180\r75\rm\r90\r100\r17\r");
        if (!terminal.wait_for_text(21, "rapporto vita/fianchi")) {
            throw NotMeasured(screen_report(terminal, "no results for the person"));
        }
    }};

const Workout kCalorieWholePerson{
    kCalorie, [](PtyTerminal& terminal) {
        terminal.send("Mario Rossi\r70\rm\r");
        if (!terminal.wait_for_text(23, "Un altro calcolo")) {
            throw NotMeasured(screen_report(terminal, "no results for the person"));
        }
    }};

// Every page in turn, the index, and the notes printed on 66-line sheets.
const Workout kNotesReadAndPrinted{
    kNotes, [](PtyTerminal& terminal) {
        for (int page = 2; page <= 13; ++page)
            terminal.send("\r");
        terminal.send("I\rS\r66\r");
        if (!terminal.wait_for_text(14, "HO FINITO, GRAZIE")) {
            throw NotMeasured(screen_report(terminal, "the notes were not printed"));
        }
    }};

double peak_memory_of_run_mib(const fs::path& folder, const Workout& workout) {
    ProgramRun run(folder, workout.program);
    PtyTerminal& terminal = run.terminal();
    workout.exercise(terminal);
    terminal.settle(kQuiet);
    double peak = peak_memory_mib(terminal.pid());
    run.quit();
    return peak;
}

// --- Repetition and the table. ---

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <typename Measure>
auto repeated(Measure measure) {
    std::vector<decltype(measure())> results;
    for (int run = 0; run < kRuns; ++run)
        results.push_back(measure());
    return results;
}

struct Result {
    std::string figure;
    std::string goal;
    bool met;
};

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

Result idle_cpu_result(const fs::path& folder, const SuiteProgram& program) {
    double seconds = median(repeated([&] { return idle_cpu_seconds(folder, program); }));
    return {fixed(seconds, 6) + " s", "< 0.005 s", seconds < 0.005};
}

Result key_cost_result(const fs::path& folder, const KeyChange& change) {
    std::vector<double> sent;
    std::vector<double> needed;
    for (const KeyCost& cost : repeated([&] { return key_cost(folder, change); })) {
        sent.push_back(cost.sent);
        needed.push_back(cost.needed);
    }
    double sent_bytes = median(sent);
    double needed_at_least = median(needed);
    double ratio = sent_bytes / std::max(needed_at_least, 1.0);
    return {fixed(sent_bytes, 0) + " (" + fixed(ratio, 2) + " x " + fixed(needed_at_least, 0) + ")",
            "<= 1.5 x needed", ratio <= 1.5};
}

Result milliseconds_result(const std::vector<double>& runs) {
    double ms = median(runs);
    return {fixed(ms, 2) + " ms", "< 10 ms", ms < 10};
}

Result start_result(const fs::path& folder, const SuiteProgram& program) {
    return milliseconds_result(repeated([&] { return start_to_frame_ms(folder, program); }));
}

Result handover_result(const fs::path& folder) {
    return milliseconds_result(repeated([&] { return menu_to_velt_ms(folder); }));
}

Result memory_result(const fs::path& folder, const Workout& workout) {
    double mib = median(repeated([&] { return peak_memory_of_run_mib(folder, workout); }));
    return {fixed(mib, 2) + " MiB", "< 8 MiB", mib < 8};
}

struct Line {
    std::string measure;
    std::optional<Result> result;  // empty when not measured
};

void print_table(const std::vector<Line>& lines) {
    std::printf("%-48s %-22s %-16s\n", "Measure", "Median", "Goal");
    for (const Line& line : lines) {
        if (!line.result) {
            std::printf("%-48s %-22s %-16s NOT MEASURED\n", line.measure.c_str(), "-", "");
            continue;
        }
        std::printf("%-48s %-22s %-16s %s\n", line.measure.c_str(), line.result->figure.c_str(),
                    line.result->goal.c_str(), line.result->met ? "met" : "MISSED");
    }
}

int run_bench(const fs::path& suite) {
    for (const SuiteProgram* program : kSuite) {
        if (!fs::exists(suite / program->file)) {
            std::cerr << "primola_bench: no " << suite / program->file << "\n";
            return 2;
        }
    }
    BenchFolder folder(suite);
    const fs::path& at = folder.path();
    std::printf(
        "%s, %s, %s and %s of %s in an 80x25 pseudo-terminal (TERM=xterm-256color), median of "
        "%d runs\n",
        kMenu.file, kVelt.file, kCalorie.file, kNotes.file, suite.c_str(), kRuns);
    std::printf("(bytes: sent, then the ratio to what the changed cells need at least)\n\n");

    const std::vector<std::pair<std::string, std::function<Result()>>> measures = {
        {"PRIMOLA: CPU over 5 s of idle key wait", [&] { return idle_cpu_result(at, kMenu); }},
        {"PRIMOLA: bytes out for one down arrow",
         [&] { return key_cost_result(at, kDownArrowOnMenu); }},
        {"PRIMOLA: start (fork) to first full frame", [&] { return start_result(at, kMenu); }},
        {"PRIMOLA: Enter on entry 2 to VELT's full frame", [&] { return handover_result(at); }},
        {"PRIMOLA: peak memory (VmHWM)", [&] { return memory_result(at, kMenuUpAndDown); }},
        {"VELT: CPU over 5 s of idle field wait", [&] { return idle_cpu_result(at, kVelt); }},
        {"VELT: bytes out for one key typed in a field",
         [&] { return key_cost_result(at, kLetterInNameField); }},
        {"VELT: start to first full frame", [&] { return start_result(at, kVelt); }},
        {"VELT: peak memory", [&] { return memory_result(at, kVeltWholePerson); }},
        {"CALORIE: start to first full frame", [&] { return start_result(at, kCalorie); }},
        {"CALORIE: peak memory", [&] { return memory_result(at, kCalorieWholePerson); }},
        {"QUIRNO: CPU over 5 s of idle command wait", [&] { return idle_cpu_result(at, kNotes); }},
        {"QUIRNO: start to first full frame", [&] { return start_result(at, kNotes); }},
        {"QUIRNO: peak memory", [&] { return memory_result(at, kNotesReadAndPrinted); }},
    };
    std::vector<Line> lines;
    bool all_measured = true;
    for (const auto& [measure, take] : measures) {
        try {
            lines.push_back({measure, take()});
        } catch (const NotMeasured& failure) {
            std::cerr << measure << ": " << failure.what() << "\n";
            lines.push_back({measure, std::nullopt});
            all_measured = false;
        }
    }
    print_table(lines);
    return all_measured ? 0 : 1;
}

}  // namespace
}  // namespace primola::bench

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: primola_bench <the ready-to-run folder of the suite>\n";
        return 2;
    }
    try {
        return primola::bench::run_bench(argv[1]);
    } catch (const std::exception& error) {
        std::cerr << "primola_bench: " << error.what() << "\n";
        return 2;
    }
}
