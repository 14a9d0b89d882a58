// SPDX-License-Identifier: GPL-3.0-or-later
// The programs of the suite as the benchmark runs them: what each one's first full page looks
// like and how it is left, one start of a program up to that page, and the hand-over to the
// next.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "harness/pty_terminal.h"

namespace primola::bench {

using harness::PtyTerminal;

// A program of the suite in the bench folder, and what its first full page looks like.
struct SuiteProgram {
    const char* name;
    const char* file;
    bool (*page_shown)(const PtyTerminal&);
    // The program that leaving hands over to; none when leaving ends the suite.
    const SuiteProgram* leaving_leads_to;
    // The keys that leave it.
    std::string (*leave)(PtyTerminal&);
};

extern const SuiteProgram kMenu;
extern const SuiteProgram kVelt;
extern const SuiteProgram kCalorie;
extern const SuiteProgram kNotes;
// VELT's page with "Mario" in the name field: keys typed ahead of the hand-over.
extern const SuiteProgram kVeltWithAName;
extern const std::array<const SuiteProgram*, 4> kSuite;

// The bytes of keys, to be written in one go.
std::string enter_key(PtyTerminal& terminal);
std::string escape_key(PtyTerminal& terminal);
std::string menu_command(PtyTerminal& terminal);
// Enter and a name in one write, as a fast typist or a paste gives them.
std::string enter_and_a_name(PtyTerminal& terminal);
// A whole person typed, up to the results and the final wait.
void type_person_into_velt(PtyTerminal& terminal);
void type_person_into_calorie(PtyTerminal& terminal);

// The screen for a failure message, with the colours of the menu's highlight, which the dump
// leaves out.
std::string screen_report(const PtyTerminal& terminal, const std::string& what);

// Reads the output raw, burst by burst, until the screen it draws satisfies `drawn`: returns
// when the last bytes of that frame were read, so that the screen's own work is not timed.
// Throws NotMeasured, with `what` and the screen, when no such screen comes within 5 s.
PtyTerminal::Clock::time_point frame_read_at(PtyTerminal& terminal,
                                             const PtyTerminal::Predicate& drawn,
                                             const std::string& what);

// One start of a program in the folder, up to its first full page; throws NotMeasured when the
// page does not come.
class ProgramRun {
  public:
    // `environment` adds to or overrides the bench's settings, the printer among them.
    ProgramRun(const std::filesystem::path& folder, const SuiteProgram& program,
               const std::vector<std::pair<std::string, std::string>>& environment = {});

    PtyTerminal& terminal() { return terminal_; }
    PtyTerminal::Clock::duration first_frame_after() const { return first_frame_after_; }

    // Types `keys` and waits for the full page of `next` in the same process; returns the time
    // from the keys written to the last bytes of that page read.
    PtyTerminal::Clock::duration hand_over(std::string (*keys)(PtyTerminal&),
                                           const SuiteProgram& next);

    // Leaves each program until the one that ends the suite, which must end with status 0.
    void quit();

  private:
    PtyTerminal terminal_;
    const SuiteProgram* showing_;
    PtyTerminal::Clock::duration first_frame_after_{};
};

}  // namespace primola::bench
