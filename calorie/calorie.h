// SPDX-License-Identifier: GPL-3.0-or-later
// CALORIE, the calorie calculator: one page cycle after another until ESC hands over to the
// menu.
#pragma once

#include "calorie/evaluation.h"
#include "console/program.h"
#include "core/printer_channel.h"
#include "page/frame.h"

namespace primola::calorie {

inline constexpr TitleRow kCalorieTitle{" IL CALCOLO DEL CONSUMO CALORICO", 22, 13, 55};

// The program's main loop; it leaves only by the hand-over to PRIMOLA.
[[noreturn]] void run_calorie_page(Program& program, PrinterChannel& printer);

// Row 15: the metabolism in yellow, then the note in cyan from column 41.
void show_metabolism(Console& console, const CalorieEvaluation& evaluation);
// Rows 16 to 18: the kind of work, the minimum and the maximum.
void show_calorie_range(Console& console, const CalorieEvaluation& evaluation);

}  // namespace primola::calorie
