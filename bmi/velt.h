// SPDX-License-Identifier: GPL-3.0-or-later
// VELT, the BMI calculator: one page cycle after another until ESC hands over to the menu.
#pragma once

#include "bmi/evaluation.h"
#include "console/program.h"
#include "core/printer_channel.h"
#include "page/frame.h"

namespace primola::bmi {

inline constexpr TitleRow kVeltTitle{" IL CALCOLO DEL B.M.I.", 28, 19, 51};

// The program's main loop; it leaves only by the hand-over to PRIMOLA.
[[noreturn]] void run_bmi_page(Program& program, PrinterChannel& printer);

// Writes rows 14, 20, 17, 18 and 21 of the page.
void show_evaluation(Console& console, const Evaluation& evaluation);

}  // namespace primola::bmi
