// Measures the programs of the suite in a pseudo-terminal: idle CPU in every kind of wait, output
// per key, the hand-overs between the programs, start times and peak memory, each the median of
// repeated runs, printed as a Markdown table beside its goal.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/cp437.h"
#include "harness/private_spooler.h"
#include "harness/pty_terminal.h"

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

// --- The programs and their first full pages. ---

// The menu page with entry 2 highlighted (14 on 0: the 256 colours' yellow on black), as every
// start of the program draws it.
bool menu_shown(const PtyTerminal& terminal) {
    CellView highlight = terminal.cell(15, 25);
    return terminal.cell(24, 2).glyph == U'╚' && terminal.cell(24, 79).glyph == U'╝' &&
           terminal.text_at(15, 25, 11) == "-> IL B M I" && highlight.fg_rgb == 0xFFFF5F &&
           highlight.bg_rgb == 0x000000 &&
           terminal.row_text(2).find("ARMENTIS") != std::string::npos;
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

// The same page with a name typed ahead of it: the keys came with the hand-over.
bool velt_page_with_name_shown(const PtyTerminal& terminal) {
    PtyTerminal::Cursor cursor = terminal.cursor();
    return terminal.text_at(6, 28, 22) == " IL CALCOLO DEL B.M.I." &&
           terminal.cell(24, 79).glyph == U'╝' && cursor.visible && cursor.row == 10 &&
           cursor.col == 23 && terminal.text_at(10, 18, 6) == "Mario▬";
}

void press_escape(PtyTerminal& terminal) {
    terminal.press(Key::Escape);
}

void press_enter(PtyTerminal& terminal) {
    terminal.press(Key::Enter);
}

void type_menu_command(PtyTerminal& terminal) {
    terminal.send("M\r");
}

// Enter and a name in one write, as a fast typist or a paste gives them.
void type_enter_and_a_name(PtyTerminal& terminal) {
    terminal.send("\rMario");
}

// A program of the suite in the bench folder, and what its first full page looks like.
struct SuiteProgram {
    const char* name;
    const char* file;
    bool (*page_shown)(const PtyTerminal&);
    // The program that leaving hands over to; none when leaving ends the suite.
    const SuiteProgram* leaving_leads_to;
    void (*leave)(PtyTerminal&);
};

constexpr SuiteProgram kMenu{"PRIMOLA", "PRIMOLA.EXE", menu_shown, nullptr, press_escape};
constexpr SuiteProgram kVelt{"VELT", "VELT.EXE", velt_page_shown, &kMenu, press_escape};
constexpr SuiteProgram kCalorie{"CALORIE", "CALORIE.EXE", calorie_page_shown, &kMenu, press_escape};
constexpr SuiteProgram kNotes{"QUIRNO", "QUIRNO.EXE", notes_page_shown, &kMenu, type_menu_command};
constexpr SuiteProgram kVeltWithAName{"VELT", "VELT.EXE", velt_page_with_name_shown, &kMenu,
                                      press_escape};
constexpr std::array<const SuiteProgram*, 4> kSuite{&kMenu, &kVelt, &kCalorie, &kNotes};
// The notes viewer's texts, read beside the programs.
constexpr std::array<const char*, 2> kNotesFiles{"QUIRNO", "TESTO01.prg"};
// The print spooler's agent, which the programs run beside themselves.
constexpr const char* kSpoolerAgent = "primola-spool";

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

// A folder with the suite's programs, where the printer is a file unless a run says
// otherwise. Removed afterwards.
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
        fs::copy_file(suite / kSpoolerAgent, path_ / kSpoolerAgent);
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
    // `environment` adds to or overrides the bench's settings, the printer among them.
    ProgramRun(const fs::path& folder, const SuiteProgram& program,
               const std::vector<std::pair<std::string, std::string>>& environment = {})
        : terminal_(options_for(folder, program, environment)), showing_(&program) {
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
    static PtyOptions options_for(
        const fs::path& folder, const SuiteProgram& program,
        const std::vector<std::pair<std::string, std::string>>& environment) {
        PtyOptions options;
        options.program = (folder / program.file).string();
        options.cwd = folder.string();
        // A lone ESC is taken at once, so an ESC hand-over times the hand-over, not the wait
        // that tells the key from the start of a key's sequence.
        // The PC palette, as the suite draws it unless told to keep the theme's colours.
        options.env = {{"PRIMOLA_PRINTER", (folder / "STAMPA.TXT").string()},
                       {"ESCDELAY", "0"},
                       {"PRIMOLA_COLORS", ""}};
        options.env.insert(options.env.end(), environment.begin(), environment.end());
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
    return a.fg == b.fg && a.bg == b.bg && a.fg_rgb == b.fg_rgb && a.bg_rgb == b.bg_rgb &&
           a.bold == b.bold && a.blink == b.blink && a.reverse == b.reverse;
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

// One colour parameter: 3N / 9N / 38;5;N / 38;2;R;G;B for the foreground, 4N / 10N / 48;5;N /
// 48;2;R;G;B behind.
std::size_t color_parameter_bytes(int color, int rgb, bool foreground) {
    if (color == e2e::kDirectColor) {
        return 7 + digits(rgb >> 16) + digits(rgb >> 8 & 0xFF) + digits(rgb & 0xFF);
    }
    if (color < 0) return 2;
    if (color < 8) return 2;
    if (color < 16) return foreground ? 2 : 3;
    return 5 + digits(color);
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
    if (reset ? cell.fg_rgb >= 0 : cell.fg != pen->fg || cell.fg_rgb != pen->fg_rgb) {
        parameters.push_back(color_parameter_bytes(cell.fg, cell.fg_rgb, true));
    }
    if (reset ? cell.bg_rgb >= 0 : cell.bg != pen->bg || cell.bg_rgb != pen->bg_rgb) {
        parameters.push_back(color_parameter_bytes(cell.bg, cell.bg_rgb, false));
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

// --- The figures and the table. ---

struct Result {
    std::string figure;
    std::string goal;
    bool met;
};

struct Line {
    std::string measure;
    std::optional<Result> result;  // empty when not measured
};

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

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

Result idle_cpu_result(const std::vector<double>& runs) {
    double seconds = median(runs);
    return {fixed(seconds, 6) + " s", "under 0.005 s", seconds < 0.005};
}

// A hand-over beside the bare exec, or a start beside the bare start, measured in the same run.
Result milliseconds_result(const std::vector<double>& runs, double bare_ms,
                           std::string_view bare_name) {
    constexpr double kMostTimesTheBare = 2.5;
    const double ms = median(runs);
    const double ratio = ms / bare_ms;
    return {fixed(ms, 2) + " ms (" + fixed(ratio, 2) + " x)",
            "under 10 ms, within 2.5 x the " + std::string(bare_name),
            ms < 10 && ratio <= kMostTimesTheBare};
}

// A line whose figure could not be taken says so, and why on stderr.
Line measured(const std::string& measure, const std::function<Result()>& take) {
    try {
        return {measure, take()};
    } catch (const NotMeasured& failure) {
        std::cerr << measure << ": " << failure.what() << "\n";
        return {measure, std::nullopt};
    }
}

// --- Where a program waits. ---

void type_person_into_velt(PtyTerminal& terminal) {
    terminal.send("Mario Rossi\r180\r75\rm\r90\r100\r17\r");
    if (!terminal.wait_for_text(21, "rapporto vita/fianchi")) {
        throw NotMeasured(screen_report(terminal, "no results for the person"));
    }
}

void type_person_into_calorie(PtyTerminal& terminal) {
    terminal.send("Mario Rossi\r70\rm\r");
    if (!terminal.wait_for_text(23, "Un altro calcolo")) {
        throw NotMeasured(screen_report(terminal, "no results for the person"));
    }
}

// --- Idle CPU: every kind of wait, all runs side by side. ---

// A wait measured idle: the program's first page, or what `reach` brings it to.
struct IdleWait {
    const char* measure;
    const SuiteProgram& program;
    void (*reach)(PtyTerminal&);
};

const IdleWait kIdleWaits[] = {
    {"PRIMOLA: CPU over 5 s idle at the menu", kMenu, nullptr},
    {"VELT: CPU over 5 s idle in the name field", kVelt, nullptr},
    {"CALORIE: CPU over 5 s idle in the name field", kCalorie, nullptr},
    {"VELT: CPU over 5 s idle at the final wait, after a person", kVelt, type_person_into_velt},
    {"CALORIE: CPU over 5 s idle at the final wait, after a person", kCalorie,
     type_person_into_calorie},
    {"QUIRNO: CPU over 5 s idle at the command line", kNotes, nullptr},
};

// The runs of one idle wait and what each program used.
struct IdleRuns {
    const IdleWait* wait;
    std::vector<std::unique_ptr<ProgramRun>> runs;
    std::vector<double> seconds;  // NaN where the CPU time could not be read
    std::optional<std::string> failure;
};

// All the idle runs wait at the same time, each pumped by a thread of its own, so the 5-s spans
// overlap: a program's CPU time is its own and an idle one competes for nothing.
std::vector<Line> idle_lines(const fs::path& folder) {
    std::vector<IdleRuns> waits;
    for (const IdleWait& wait : kIdleWaits) {
        IdleRuns& idle = waits.emplace_back(IdleRuns{&wait, {}, {}, std::nullopt});
        try {
            for (int run = 0; run < kRuns; ++run) {
                ProgramRun& started =
                    *idle.runs.emplace_back(std::make_unique<ProgramRun>(folder, wait.program));
                if (wait.reach != nullptr) wait.reach(started.terminal());
                started.terminal().settle(kQuiet);
            }
        } catch (const NotMeasured& failure) {
            idle.failure = failure.what();
        }
        idle.seconds.assign(idle.runs.size(), std::numeric_limits<double>::quiet_NaN());
    }

    // Only the pumping runs on the threads: every program was started before any thread was.
    std::vector<std::thread> pumps;
    for (IdleRuns& idle : waits) {
        if (idle.failure) continue;
        for (std::size_t run = 0; run < idle.runs.size(); ++run) {
            pumps.emplace_back([&idle, run] {
                PtyTerminal& terminal = idle.runs[run]->terminal();
                try {
                    double before = cpu_seconds(terminal.pid());
                    terminal.pump(kIdleSpan);
                    idle.seconds[run] = cpu_seconds(terminal.pid()) - before;
                } catch (const NotMeasured&) {
                }
            });
        }
    }
    for (std::thread& pump : pumps)
        pump.join();

    std::vector<Line> lines;
    for (IdleRuns& idle : waits) {
        for (std::unique_ptr<ProgramRun>& run : idle.runs) {
            try {
                run->quit();
            } catch (const NotMeasured& failure) {
                if (!idle.failure) idle.failure = failure.what();
            }
        }
        if (!idle.failure && std::any_of(idle.seconds.begin(), idle.seconds.end(),
                                         [](double seconds) { return std::isnan(seconds); })) {
            idle.failure = "no CPU figures for the process";
        }
        lines.push_back(measured(idle.wait->measure, [&]() -> Result {
            if (idle.failure) throw NotMeasured(*idle.failure);
            return idle_cpu_result(idle.seconds);
        }));
    }
    return lines;
}

// --- Bytes sent for one key. ---

// One key on a program's first page, and how the screen shows that it was taken.
struct KeyChange {
    const char* measure;
    const SuiteProgram& program;
    void (*type)(PtyTerminal&);
    bool (*shown)(const PtyTerminal&);
    const char* failure;
};

const KeyChange kKeyChanges[] = {
    {
        "PRIMOLA: bytes sent for one down arrow",
        kMenu,
        [](PtyTerminal& terminal) { terminal.press(Key::Down); },
        [](const PtyTerminal& terminal) {
            return terminal.text_at(17, 25, 4) == "-> L" && terminal.text_at(15, 25, 4) == "   I";
        },
        "the down arrow did not move the highlight",
    },
    {
        "VELT: bytes sent for one key typed in the name field",
        kVelt,
        [](PtyTerminal& terminal) { terminal.send("M"); },
        [](const PtyTerminal& terminal) {
            PtyTerminal::Cursor cursor = terminal.cursor();
            return terminal.text_at(10, 18, 2) == "M▬" && cursor.row == 10 && cursor.col == 19;
        },
        "the letter did not appear in the name field",
    },
    {
        "CALORIE: bytes sent for one key typed in the name field",
        kCalorie,
        [](PtyTerminal& terminal) { terminal.send("M"); },
        [](const PtyTerminal& terminal) {
            PtyTerminal::Cursor cursor = terminal.cursor();
            return terminal.text_at(10, 26, 2) == "M▬" && cursor.row == 10 && cursor.col == 27;
        },
        "the letter did not appear in the name field",
    },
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
    return {fixed(sent_bytes, 0) + " (" + fixed(ratio, 2) + " x the " + fixed(needed_at_least, 0) +
                " needed)",
            "within 1.5 x", ratio <= 1.5};
}

// --- Hand-overs: from the key to the next program's first full frame. ---

void choose_entry(PtyTerminal& terminal, Key arrow, const char* highlighted_row_text, int row) {
    terminal.press(arrow);
    if (!terminal.wait_until(
            [&](const PtyTerminal& t) { return t.text_at(row, 25, 30) == highlighted_row_text; })) {
        throw NotMeasured(screen_report(terminal, "the arrow did not move the highlight"));
    }
}

struct HandOver {
    const char* measure;
    const SuiteProgram& from;
    // Brings the first page to where the keys hand over; none when it already is.
    void (*prepare)(PtyTerminal&);
    void (*keys)(PtyTerminal&);
    const SuiteProgram& to;
};

const HandOver kHandOvers[] = {
    {"PRIMOLA → VELT: Enter on entry 2", kMenu, nullptr, press_enter, kVelt},
    {"PRIMOLA → CALORIE: Enter on entry 3", kMenu,
     [](PtyTerminal& terminal) {
         choose_entry(terminal, Key::Down, "-> LE CALORIE DI UN GIORNO    ", 17);
     },
     press_enter, kCalorie},
    {"PRIMOLA → QUIRNO: Enter on entry 1", kMenu,
     [](PtyTerminal& terminal) {
         choose_entry(terminal, Key::Up, "-> NOTE SUL B M I             ", 13);
     },
     press_enter, kNotes},
    {"VELT → PRIMOLA: ESC in the name field", kVelt, nullptr, press_escape, kMenu},
    {"CALORIE → PRIMOLA: ESC in the name field", kCalorie, nullptr, press_escape, kMenu},
    {"QUIRNO → PRIMOLA: M and Enter", kNotes, nullptr, type_menu_command, kMenu},
    {"PRIMOLA → VELT: Enter with a name typed ahead", kMenu, nullptr, type_enter_and_a_name,
     kVeltWithAName},
};

double hand_over_ms(const fs::path& folder, const HandOver& hand_over) {
    ProgramRun run(folder, hand_over.from);
    if (hand_over.prepare != nullptr) hand_over.prepare(run.terminal());
    run.terminal().settle(kQuiet);
    double elapsed = milliseconds_of(run.hand_over(hand_over.keys, hand_over.to));
    run.quit();
    return elapsed;
}

// The bare program's key, exec and frame: the least a hand-over can take on this machine.
double bare_exec_ms(const fs::path& bare_program) {
    PtyOptions options;
    options.program = bare_program.string();
    PtyTerminal terminal(options);
    if (!terminal.wait_for_text(1, "PRONTO")) {
        throw NotMeasured(screen_report(terminal, "the bare program did not start"));
    }
    terminal.settle(kQuiet);
    const int wipes_before = terminal.screen_wipes();
    const Clock::time_point sent_at = Clock::now();
    terminal.press(Key::Enter);
    if (!terminal.wait_until([&](const PtyTerminal& t) {
            return t.screen_wipes() > wipes_before && t.cell(24, 80).glyph == U'╝' &&
                   t.text_at(25, 1, 15) == "FINE DEL QUADRO";
        })) {
        throw NotMeasured(screen_report(terminal, "the bare program drew no frame"));
    }
    return milliseconds_of(terminal.last_output_at() - sent_at);
}

// The bare program started with "frame": from the fork to its whole frame, for how much of a
// start the fork in the benchmark's own process takes.
double bare_start_ms(const fs::path& bare_program) {
    PtyOptions options;
    options.program = bare_program.string();
    options.args = {"frame"};
    PtyTerminal terminal(options);
    if (!terminal.wait_until([](const PtyTerminal& t) {
            return t.cell(24, 80).glyph == U'╝' && t.text_at(25, 1, 15) == "FINE DEL QUADRO";
        })) {
        throw NotMeasured(screen_report(terminal, "the bare program drew no frame"));
    }
    return milliseconds_of(terminal.last_output_at() - terminal.started_at());
}

// --- Starts, measured like the hand-overs; the hand-overs beside the bare exec, the starts,
// which include the fork, beside the bare program's own start. ---

double start_to_frame_ms(const fs::path& folder, const SuiteProgram& program) {
    ProgramRun run(folder, program);
    double elapsed = milliseconds_of(run.first_frame_after());
    run.quit();
    return elapsed;
}

// The runs of one hand-over or start, or why they could not be had.
struct Timed {
    std::string measure;
    std::vector<double> runs;
    std::optional<std::string> failure;
};

Timed time_runs(std::string measure, const std::function<double()>& once) {
    Timed timed{std::move(measure), {}, std::nullopt};
    try {
        timed.runs = repeated(once);
    } catch (const NotMeasured& failure) {
        timed.failure = failure.what();
    }
    return timed;
}

// The bare exec is taken before and after the suite's, so that a machine that grows busier
// meanwhile weighs on both sides of the ratio.
std::vector<Line> timing_lines(const fs::path& folder, const fs::path& bare_program) {
    const auto bare_once = [&] { return bare_exec_ms(bare_program); };
    Timed bare = time_runs("bare exec: a key, exec and a whole frame (C library alone)", bare_once);
    std::vector<Timed> hand_overs;
    for (const HandOver& hand_over : kHandOvers)
        hand_overs.push_back(
            time_runs(hand_over.measure, [&] { return hand_over_ms(folder, hand_over); }));
    std::vector<Timed> starts;
    for (const SuiteProgram* program : kSuite) {
        starts.push_back(time_runs(std::string(program->name) + ": start to the first full frame",
                                   [&] { return start_to_frame_ms(folder, *program); }));
    }
    const Timed bare_after = time_runs(bare.measure, bare_once);
    bare.runs.insert(bare.runs.end(), bare_after.runs.begin(), bare_after.runs.end());
    if (!bare.failure) bare.failure = bare_after.failure;
    const Timed bare_start = time_runs("bare start: the fork to a whole frame (C library alone)",
                                       [&] { return bare_start_ms(bare_program); });

    std::vector<Line> lines;
    lines.push_back(measured(bare.measure, [&]() -> Result {
        if (bare.failure) throw NotMeasured(*bare.failure);
        return {fixed(median(bare.runs), 2) + " ms", "the machine's limit", true};
    }));
    lines.push_back(measured(bare_start.measure, [&]() -> Result {
        if (bare_start.failure) throw NotMeasured(*bare_start.failure);
        return {fixed(median(bare_start.runs), 2) + " ms", "the machine's limit for a start", true};
    }));
    const auto beside = [&](const std::vector<Timed>& runs, const Timed& bare_runs,
                            std::string_view bare_name) {
        for (const Timed& one : runs) {
            lines.push_back(measured(one.measure, [&]() -> Result {
                if (one.failure) throw NotMeasured(*one.failure);
                if (bare_runs.failure) throw NotMeasured(*bare_runs.failure);
                return milliseconds_result(one.runs, median(bare_runs.runs), bare_name);
            }));
        }
    };
    beside(hand_overs, bare, "bare exec");
    beside(starts, bare_start, "bare start");
    return lines;
}

// --- Peak memory. ---

// What a program is put through before its peak memory is read.
struct Workout {
    const char* measure;
    const SuiteProgram& program;
    void (*exercise)(PtyTerminal&);
};

const Workout kWorkouts[] = {
    {"PRIMOLA: peak memory, after the highlight went down and up", kMenu,
     [](PtyTerminal& terminal) {
         terminal.press(Key::Down);
         terminal.press(Key::Up);
     }},
    {"VELT: peak memory, after one person", kVelt, type_person_into_velt},
    {"CALORIE: peak memory, after one person", kCalorie, type_person_into_calorie},
    // Every page in turn, the index, and the notes printed on 66-line sheets.
    {"QUIRNO: peak memory, after every page and a print job", kNotes,
     [](PtyTerminal& terminal) {
         for (int page = 2; page <= 13; ++page)
             terminal.send("\r");
         terminal.send("I\rS\r66\r");
         if (!terminal.wait_for_text(14, "HO FINITO, GRAZIE")) {
             throw NotMeasured(screen_report(terminal, "the notes were not printed"));
         }
     }},
};

double peak_memory_of_run_mib(const fs::path& folder, const Workout& workout) {
    ProgramRun run(folder, workout.program);
    PtyTerminal& terminal = run.terminal();
    workout.exercise(terminal);
    terminal.settle(kQuiet);
    double peak = peak_memory_mib(terminal.pid());
    run.quit();
    return peak;
}

Result memory_result(const fs::path& folder, const Workout& workout) {
    double mib = median(repeated([&] { return peak_memory_of_run_mib(folder, workout); }));
    return {fixed(mib, 2) + " MiB", "under 8 MiB", mib < 8};
}

// --- Printing through the print spooler. ---

// A private CUPS scheduler with one queue without a driver, its printer the tests' backend,
// which prints at once.
class BenchSpooler {
  public:
    BenchSpooler() : spooler_(SPOOL_BACKEND) { spooler_.add_queue(kQueue, Driver::None); }

    std::vector<std::pair<std::string, std::string>> environment() const {
        std::vector<std::pair<std::string, std::string>> settings = spooler_.environment();
        settings.push_back({"PRIMOLA_PRINTER", std::string("cups:") + kQueue});
        return settings;
    }

  private:
    using Driver = testing::PrivateSpooler::Driver;
    static constexpr const char* kQueue = "Banco";
    testing::PrivateSpooler spooler_;
};

// From S to the confirmation on the screen, for one person's report; the program's peak
// memory once it has printed.
struct SpooledReport {
    double milliseconds;
    double peak_mib;
};

SpooledReport spooled_report(const fs::path& folder, const BenchSpooler& spooler) {
    ProgramRun run(folder, kVelt, spooler.environment());
    PtyTerminal& terminal = run.terminal();
    type_person_into_velt(terminal);
    terminal.settle(kQuiet);
    const Clock::time_point pressed = Clock::now();
    terminal.send("S");
    if (!terminal.wait_for_text(19, "OK Ho stampato.", 10s)) {
        throw NotMeasured(screen_report(terminal, "the report was not confirmed"));
    }
    const double elapsed = milliseconds_of(terminal.last_output_at() - pressed);
    terminal.settle(kQuiet);
    const double peak = peak_memory_mib(terminal.pid());
    run.quit();
    return {elapsed, peak};
}

std::vector<Line> spooler_lines(const fs::path& folder) {
    const char* report_measure = "VELT: S to \" OK Ho stampato.\" on a local spooler queue";
    const char* memory_measure = "VELT: peak memory, after a report printed through the spooler";
    std::vector<SpooledReport> runs;
    try {
        const BenchSpooler spooler;
        runs = repeated([&] { return spooled_report(folder, spooler); });
    } catch (const std::exception& failure) {
        std::cerr << report_measure << ": " << failure.what() << "\n";
        return {{report_measure, std::nullopt}, {memory_measure, std::nullopt}};
    }
    std::vector<double> milliseconds;
    std::vector<double> peaks;
    for (const SpooledReport& run : runs) {
        milliseconds.push_back(run.milliseconds);
        peaks.push_back(run.peak_mib);
    }
    const double ms = median(milliseconds);
    const double mib = median(peaks);
    return {{report_measure, Result{fixed(ms, 2) + " ms", "under 1000 ms", ms < 1000}},
            {memory_measure, Result{fixed(mib, 2) + " MiB", "under 8 MiB", mib < 8}}};
}

// --- A notes file of NUL bytes: its fatal report comes at the speed of reading the file. ---

constexpr std::uintmax_t kNulNotesBytes = std::uintmax_t{3} << 30;

// From the start of QUIRNO to its fatal report on a sparse file of 3 GB of NUL bytes, which
// holds one empty item and then ends.
double nul_notes_report_ms(const fs::path& folder) {
    const fs::path nul_folder = folder / "nul-notes";
    fs::create_directories(nul_folder);
    fs::copy_file(folder / kNotes.file, nul_folder / kNotes.file, fs::copy_options::skip_existing);
    { std::ofstream(nul_folder / "QUIRNO", std::ios::binary | std::ios::trunc); }
    fs::resize_file(nul_folder / "QUIRNO", kNulNotesBytes);
    PtyOptions options;
    options.program = (nul_folder / kNotes.file).string();
    options.cwd = nul_folder.string();
    PtyTerminal terminal(options);
    const bool reported = terminal.wait_until(
        [](const PtyTerminal& t) {
            return t.screen_text().find("Press any key to return to system") != std::string::npos;
        },
        60s);
    if (!reported) throw NotMeasured(screen_report(terminal, "no fatal report"));
    const double elapsed = milliseconds_of(terminal.last_output_at() - terminal.started_at());
    e2e::answer_key_prompt(terminal);
    return elapsed;
}

// --- The whole run. ---

// Columns padded to the widest cell, in glyphs, so the table reads in a terminal too.
void print_markdown_table(const std::vector<Line>& lines) {
    std::vector<std::array<std::string, 3>> rows{{"measure", "median", "goal"}};
    for (const Line& line : lines) {
        if (!line.result) {
            rows.push_back({line.measure, "NOT MEASURED", "-"});
            continue;
        }
        rows.push_back({line.measure, line.result->figure,
                        line.result->goal + (line.result->met ? "" : " (MISSED)")});
    }
    auto glyphs = [](const std::string& utf8) {
        return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char byte) {
            return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        }));
    };
    std::array<std::size_t, 3> widths{};
    for (const auto& row : rows) {
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], glyphs(row[column]));
    }
    auto print_row = [&](const std::array<std::string, 3>& row) {
        std::string text = "|";
        for (std::size_t column = 0; column < row.size(); ++column)
            text +=
                " " + row[column] + std::string(widths[column] - glyphs(row[column]), ' ') + " |";
        std::printf("%s\n", text.c_str());
    };
    print_row(rows.front());
    print_row(
        {std::string(widths[0], '-'), std::string(widths[1], '-'), std::string(widths[2], '-')});
    for (std::size_t row = 1; row < rows.size(); ++row)
        print_row(rows[row]);
}

std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

int run_bench(const fs::path& suite, const fs::path& bare_program) {
    for (const SuiteProgram* program : kSuite) {
        if (!fs::exists(suite / program->file)) {
            std::cerr << "primola_bench: no " << suite / program->file << "\n";
            return 2;
        }
    }
    BenchFolder folder(suite);
    const fs::path& at = folder.path();
    std::fprintf(stderr, "primola_bench: measuring %s (about half a minute)\n", suite.c_str());

    std::vector<Line> lines = idle_lines(at);
    for (const KeyChange& change : kKeyChanges)
        lines.push_back(measured(change.measure, [&] { return key_cost_result(at, change); }));
    for (Line& line : timing_lines(at, bare_program))
        lines.push_back(std::move(line));
    for (const Workout& workout : kWorkouts)
        lines.push_back(measured(workout.measure, [&] { return memory_result(at, workout); }));
    for (Line& line : spooler_lines(at))
        lines.push_back(std::move(line));
    lines.push_back(measured("QUIRNO: the report on a 3 GB notes file of NUL bytes", [&] {
        const double ms = median(repeated([&] { return nul_notes_report_ms(at); }));
        return Result{fixed(ms, 0) + " ms", "under 5000 ms", ms < 5000};
    }));

    std::printf(
        "The four programs in an 80 x 25 pseudo-terminal (TERM=xterm-256color), each figure the\n"
        "median of %d runs. Idle CPU: what the program used in 5 s of waiting for a key (the\n"
        "%zu x %d idle runs wait side by side). Bytes for a key: sent, and the ratio to the least\n"
        "the changed cells need, in the PC palette. The bare exec: a program of the C library\n"
        "alone that reads the key, execs itself and writes a whole frame, before and after the\n"
        "suite's (the median of both); the bare start: the same program's own start, from the\n"
        "fork, for what the fork in this process adds. A hand-over: from the key to the next\n"
        "program's first full frame, with ESCDELAY=0 (a lone ESC otherwise waits 25 ms to be\n"
        "told from the start of a key's sequence), and its ratio to the bare exec. A start: from\n"
        "the fork to the first full frame, and its ratio to the bare start. Peak memory: VmHWM.\n"
        "Printing through the spooler: a private CUPS scheduler, a queue without a driver whose\n"
        "printer (the tests' backend) prints at once; from S to the confirmation on the screen.\n"
        "The notes file of NUL bytes is sparse: from the fork to the fatal report.\n\n",
        kRuns, std::size(kIdleWaits), kRuns);
    const char* build_type = *PRIMOLA_BUILD_TYPE != '\0' ? PRIMOLA_BUILD_TYPE : "unnamed";
    std::printf("Figures of %s, %s build:\n\n", today().c_str(), build_type);
    print_markdown_table(lines);
    bool all_measured = std::all_of(lines.begin(), lines.end(),
                                    [](const Line& line) { return line.result.has_value(); });
    return all_measured ? 0 : 1;
}

}  // namespace
}  // namespace primola::bench

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: primola_bench <the ready-to-run folder of the suite> <the bare "
                     "exec program>\n";
        return 2;
    }
    try {
        return primola::bench::run_bench(argv[1], argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "primola_bench: " << error.what() << "\n";
        return 2;
    }
}
