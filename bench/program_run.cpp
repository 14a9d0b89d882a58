/*
 * Starts one program of the suite in a terminal, drives it by keys and times how long its pages
 * take to appear. The constructor waits for the first page, hand_over sends keys and waits for the
 * next program's page, and quit follows the leaving_leads_to links to the menu and ends it.
 * Between these calls showing_ holds the program on the screen, which decides the keys that leave
 * it. A page that does not come, a wrong program or a bad exit throws NotMeasured.
 */
#include "bench/program_run.h"

#include <chrono>
#include <optional>

#include "bench/figures.h"
#include "harness/suite_pages.h"

namespace primola::bench {

namespace {

using harness::Key;
using harness::PtyOptions;
using Clock = PtyTerminal::Clock;

// The name must match the one type_enter_and_a_name sends, or the wait for this page can never
// succeed.
bool velt_page_with_name_shown(const PtyTerminal& terminal) {
    return harness::bmi_name_field_holds(terminal, "Mario");
}

PtyOptions options_for(const std::filesystem::path& folder, const SuiteProgram& program,
                       const std::vector<std::pair<std::string, std::string>>& environment) {
    PtyOptions options;
    options.program = (folder / program.file).string();
    options.cwd = folder.string();
    // A lone ESC is taken at once, so an ESC hand-over times the hand-over, not the wait that
    // tells the key from the start of a key's sequence.
    // The PC palette, as the suite draws it unless told to keep the theme's colours.
    options.env = {{"PRIMOLA_PRINTER", (folder / "STAMPA.TXT").string()},
                   {"ESCDELAY", "0"},
                   {"PRIMOLA_COLORS", ""}};
    // The caller's settings go after the bench's own, so a name given in both stands twice, with
    // the caller's value last.
    options.env.insert(options.env.end(), environment.begin(), environment.end());
    return options;
}

}  // namespace

// constinit refuses run-time initialisation, so these constants are complete before any dynamic
// initialiser runs. The null link marks the menu as the program that ends the suite and stops the
// loop in quit.
constinit const SuiteProgram kMenu{"PRIMOLA", "PRIMOLA.EXE", harness::menu_drawn, nullptr,
                                   press_escape};
constinit const SuiteProgram kVelt{"VELT", "VELT.EXE", harness::bmi_name_field_waits, &kMenu,
                                   press_escape};
constinit const SuiteProgram kCalorie{"CALORIE", "CALORIE.EXE", harness::calorie_name_field_waits,
                                      &kMenu, press_escape};
constinit const SuiteProgram kNotes{"QUIRNO", "QUIRNO.EXE", harness::notes_first_page_waits, &kMenu,
                                    type_menu_command};
// The same file as kVelt with a stricter page check, so hand_over still expects VELT.EXE to be
// running.
constinit const SuiteProgram kVeltWithAName{"VELT", "VELT.EXE", velt_page_with_name_shown, &kMenu,
                                            press_escape};
// kVeltWithAName stays out, since a plain start types no name and its page would not come.
constinit const std::array<const SuiteProgram*, 4> kSuite{&kMenu, &kVelt, &kCalorie, &kNotes};

void press_escape(PtyTerminal& terminal) {
    terminal.press(Key::Escape);
}

void press_enter(PtyTerminal& terminal) {
    terminal.press(Key::Enter);
}

void type_menu_command(PtyTerminal& terminal) {
    terminal.send("M\r");
}

// The carriage return is for the menu and the letters are for VELT, so they must outlast the
// change of program to show in the name field.
void type_enter_and_a_name(PtyTerminal& terminal) {
    terminal.send("\rMario");
}

// Returns only once the results are shown, so a caller can go on with a key for that stage, as the
// spooler measure does with S.
void type_person_into_velt(PtyTerminal& terminal) {
    terminal.send(harness::kMarioTyped);
    if (!terminal.wait_until(harness::bmi_results_shown)) {
        throw NotMeasured(screen_report(terminal, "no results for the person"));
    }
}

void type_person_into_calorie(PtyTerminal& terminal) {
    terminal.send("Mario Rossi\r70\rm\r");
    if (!terminal.wait_for_text(23, "Un altro calcolo")) {
        throw NotMeasured(screen_report(terminal, "no results for the person"));
    }
}

std::string screen_report(const PtyTerminal& terminal, const std::string& what) {
    // Entry 2 of the menu starts at this cell and is the one highlighted before an arrow is
    // pressed.
    harness::CellView highlight = terminal.cell(15, 25);
    return what + "; row 15 column 25 has colours " + std::to_string(highlight.fg) + " on " +
           std::to_string(highlight.bg) + "\n" + terminal.dump();
}

// The address of the program is kept, not a copy, so the SuiteProgram must outlive the run; the
// constants above do.
ProgramRun::ProgramRun(const std::filesystem::path& folder, const SuiteProgram& program,
                       const std::vector<std::pair<std::string, std::string>>& environment)
    : terminal_(options_for(folder, program, environment)), showing_(&program) {
    if (!terminal_.wait_until(program.page_shown)) {
        throw NotMeasured(screen_report(
            terminal_, std::string("the page of ") + program.file + " did not appear"));
    }
    // Taken from the last output and not from the return of the wait, so time spent noticing the
    // page is not counted.
    first_frame_after_ = terminal_.last_output_at() - terminal_.started_at();
}

Clock::duration ProgramRun::hand_over(void (*keys)(PtyTerminal&), const SuiteProgram& next) {
    // Count and clock are both read before the keys go out. Read afterwards, the count could
    // already include a quick program's wipe, and the wait would then look for one more.
    const int wipes_before = terminal_.screen_wipes();
    const Clock::time_point sent_at = Clock::now();
    keys(terminal_);
    // The next program wipes the screen before it draws, so the old page cannot pass for it.
    const bool drawn = terminal_.wait_until([&](const PtyTerminal& t) {
        return t.screen_wipes() > wipes_before && next.page_shown(t);
    });
    if (!drawn)
        throw NotMeasured(screen_report(terminal_, std::string("no fresh page of ") + next.file));
    const Clock::duration elapsed = terminal_.last_output_at() - sent_at;
    // A matching page does not prove which program drew it, so the running program's name is
    // compared as well.
    if (std::string name = terminal_.running_program(); name != next.file) {
        throw NotMeasured("the hand-over started \"" + name + "\", not " + next.file);
    }
    // Set only after both checks, so quit sends the leave keys of a program known to be running.
    showing_ = &next;
    return elapsed;
}

void ProgramRun::quit() {
    // hand_over moves showing_ on, which is what ends the loop: from VELT one Escape leads to the
    // menu, whose link is null.
    while (showing_->leaving_leads_to != nullptr)
        hand_over(showing_->leave, *showing_->leaving_leads_to);
    showing_->leave(terminal_);
    const std::optional<int> status = terminal_.wait_exit(std::chrono::seconds(5));
    // An empty optional is unequal to 0, so a program still running after five seconds fails here
    // too.
    if (status != 0) {
        throw NotMeasured(std::string("leaving did not end ") + showing_->file +
                          " with status 0 (" +
                          (status ? std::to_string(*status) : std::string("still running")) +
                          ")\n" + terminal_.dump());
    }
}

}  // namespace primola::bench
