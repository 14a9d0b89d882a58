// SPDX-License-Identifier: GPL-3.0-or-later
// The calorie report printed at the final wait: letterhead, the person, the metabolism and
// the day's range.
#pragma once

#include "calorie/evaluation.h"
#include "console/console.h"
#include "core/printer_channel.h"

namespace primola::calorie {

// Prints one sheet for the entries, computed again as the page computed them, as one print
// job. " OK Ho stampato." appears on row 20 once the printer confirms the job.
void print_calorie_report(Console& console, PrinterChannel& printer, const CalorieEntry& entry);

}  // namespace primola::calorie
