// SPDX-License-Identifier: GPL-3.0-or-later
// CALORIE: the calorie calculator.
#include "calorie/calorie.h"
#include "core/program_names.h"
#include "platform/program_main.h"

int main() {
    return primola::run_as_program(primola::kCalorieProgram, primola::calorie::run_calorie_page);
}
