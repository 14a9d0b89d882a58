// SPDX-License-Identifier: GPL-3.0-or-later
// The BMI report printed at the final wait: letterhead, the person, the index and its judgement.
#pragma once

#include "bmi/evaluation.h"
#include "console/console.h"
#include "core/printer_channel.h"

namespace primola::bmi {

// Prints one sheet for the person, as one print job; the results are computed again and stored
// over the page's. " OK Ho stampato." appears on row 19 once the printer confirms the job.
void print_bmi_report(Console& console, PrinterChannel& printer, const Measurements& measurements,
                      Results& results);

}  // namespace primola::bmi
