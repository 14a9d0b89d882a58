// VELT, the BMI calculator: one page cycle after another until ESC hands over to the menu.
#pragma once

#include "bmi/evaluation.h"
#include "console/program.h"
#include "core/printer_channel.h"
#include "page/frame.h"

namespace primola::bmi {

inline constexpr TitleRow kVeltTitle{" IL CALCOLO DEL B.M.I.", 28, 19, 51};

// The results as the page shows them and the report prints them.
inline constexpr std::string_view kRatioPicture = " Il rapporto vita/fianchi \x8A ###.##";
inline constexpr std::string_view kBmiPicture = " Il valore del B.M.I. \x8A ###.##";
inline constexpr std::string_view kMinimumPicture = " Il peso consigliato \x8A: Min. Kg. ###.##";
inline constexpr std::string_view kMaximumPicture = " Il peso consigliato \x8A: Max. Kg. ###.##";

// What the page computed for the person on it.
struct Results {
    float bmi = 0;
    float ratio = 0;
    Evaluation evaluation;
};

// The program's main loop; it leaves only by the hand-over to PRIMOLA.
[[noreturn]] void run_bmi_page(Program& program, PrinterChannel& printer);

// Writes rows 14, 20, 17, 18 and 21 of the page.
void show_evaluation(Console& console, const Evaluation& evaluation);

}  // namespace primola::bmi
