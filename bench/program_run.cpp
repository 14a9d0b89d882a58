// SPDX-License-Identifier: GPL-3.0-or-later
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

// The name must stay the one that enter_and_a_name types, since this page counts as drawn when the
// typed-ahead keys have reached the field.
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
    // The caller's settings follow the bench's own, so that a value given for the same variable
    // can override the default.
    options.env.insert(options.env.end(), environment.begin(), environment.end());
    return options;
}

}  // namespace

// The null link marks the end of the suite: quit() stops handing over when it reaches this entry.
// constinit has the compiler reject a table entry that would need code at start-up.
constinit const SuiteProgram kMenu{"PRIMOLA", "PRIMOLA.EXE", harness::menu_drawn, nullptr,
                                   escape_key};
constinit const SuiteProgram kVelt{"VELT", "VELT.EXE", harness::bmi_name_field_waits, &kMenu,
                                   escape_key};
constinit const SuiteProgram kCalorie{"CALORIE", "CALORIE.EXE", harness::calorie_name_field_waits,
                                      &kMenu, escape_key};
constinit const SuiteProgram kNotes{"QUIRNO", "QUIRNO.EXE", harness::notes_first_page_waits, &kMenu,
                                    menu_command};
// Same file as kVelt, so the name check in hand_over passes for both. It stays out of kSuite
// because a plain start types no name, and its page would not come.
constinit const SuiteProgram kVeltWithAName{"VELT", "VELT.EXE", velt_page_with_name_shown, &kMenu,
                                            escape_key};
constinit const std::array<const SuiteProgram*, 4> kSuite{&kMenu, &kVelt, &kCalorie, &kNotes};

// Returns the bytes without sending them, so that hand_over can start its clock at the write
// itself.
std::string escape_key(PtyTerminal& terminal) {
    return terminal.key_bytes(Key::Escape);
}

std::string enter_key(PtyTerminal& terminal) {
    return terminal.key_bytes(Key::Enter);
}

// The unused parameter fits the function to the type of SuiteProgram::leave.
std::string menu_command(PtyTerminal&) {
    return "M\r";
}

// No Enter follows the name, so it stays in the field for velt_page_with_name_shown to find.
std::string enter_and_a_name(PtyTerminal&) {
    return "\rMario";
}

// VELT is left running on its results, from where a caller can print with S or leave with quit().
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
    // The menu's entry 2 lies on row 15, between entry 1 on row 13 and entry 3 on row 17. On
    // another program's page the cell holds whatever that page drew there.
    harness::CellView highlight = terminal.cell(15, 25);
    return what + "; row 15 column 25 has colours " + std::to_string(highlight.fg) + " on " +
           std::to_string(highlight.bg) + "\n" + terminal.dump();
}

Clock::time_point frame_read_at(PtyTerminal& terminal, const PtyTerminal::Predicate& drawn,
                                const std::string& what) {
    // One deadline spans all the bursts, so a program that keeps drawing cannot stretch the wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    // A frame cut by a pause longer than the quiet one comes in more than one burst.
    while (Clock::now() < deadline) {
        // Rounded up, so that a last 0.4 ms becomes a wait of 1 ms and not of 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const std::optional<Clock::time_point> last_read = terminal.read_burst(kQuiet, left);
        if (!last_read) break;
        // The screen is judged after the burst has gone quiet, but the time returned is that of
        // its last bytes, so the quiet pause is not counted. If a first burst ends at 4 ms with
        // half a page and a second at 9 ms completes it, the result is the 9 ms point.
        if (drawn(terminal)) return *last_read;
    }
    throw NotMeasured(screen_report(terminal, what));
}

// Constructing terminal_ starts the program, and the body then waits for its page. The figure runs
// from started_at(), so the set-up before the start is left out.
ProgramRun::ProgramRun(const std::filesystem::path& folder, const SuiteProgram& program,
                       const std::vector<std::pair<std::string, std::string>>& environment)
    : terminal_(options_for(folder, program, environment)), showing_(&program) {
    first_frame_after_ =
        frame_read_at(terminal_, program.page_shown,
                      std::string("the page of ") + program.file + " did not appear") -
        terminal_.started_at();
}

Clock::duration ProgramRun::hand_over(std::string (*keys)(PtyTerminal&), const SuiteProgram& next) {
    // Counted before the keys go out: a wipe by a quick next program would otherwise be in the
    // starting count, and its page would not pass as fresh.
    const int wipes_before = terminal_.screen_wipes();
    const std::string bytes = keys(terminal_);
    const Clock::time_point sent_at = terminal_.send_raw(bytes);
    // The next program wipes the screen before it draws, so the old page cannot pass for it.
    const Clock::duration elapsed =
        frame_read_at(
            terminal_,
            [&](const PtyTerminal& t) {
                return t.screen_wipes() > wipes_before && next.page_shown(t);
            },
            std::string("no fresh page of ") + next.file) -
        sent_at;
    // Checked after the time is taken, so the look-up adds nothing to it. On a mismatch showing_
    // still names the program that was left.
    if (std::string name = terminal_.running_program(); name != next.file) {
        throw NotMeasured("the hand-over started \"" + name + "\", not " + next.file);
    }
    showing_ = &next;
    return elapsed;
}

void ProgramRun::quit() {
    // From VELT, one ESC hands over to the menu, hand_over sets showing_ to kMenu, and its null
    // link ends the loop.
    while (showing_->leaving_leads_to != nullptr)
        hand_over(showing_->leave, *showing_->leaving_leads_to);
    // The last program has no successor whose page could be awaited, so its keys are sent plainly
    // and the exit is awaited instead.
    terminal_.send(showing_->leave(terminal_));
    const std::optional<int> status = terminal_.wait_exit(std::chrono::seconds(5));
    // An empty optional also differs from 0, so a program still running after 5 s fails here just
    // as one with another status does.
    if (status != 0) {
        throw NotMeasured(std::string("leaving did not end ") + showing_->file +
                          " with status 0 (" +
                          (status ? std::to_string(*status) : std::string("still running")) +
                          ")\n" + terminal_.dump());
    }
}

}  // namespace primola::bench
