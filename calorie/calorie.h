// CALORIE, the calorie calculator: one page cycle after another until ESC hands over to the
// menu.
#pragma once

#include "console/program.h"
#include "core/printer_channel.h"
#include "page/frame.h"

namespace primola::calorie {

inline constexpr TitleRow kCalorieTitle{" IL CALCOLO DEL CONSUMO CALORICO", 22, 13, 55};

// The program's main loop; it leaves only by the hand-over to PRIMOLA.
[[noreturn]] void run_calorie_page(Program& program, PrinterChannel& printer);

}  // namespace primola::calorie
