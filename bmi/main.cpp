// SPDX-License-Identifier: GPL-3.0-or-later
// VELT: the BMI calculator.
#include "bmi/velt.h"
#include "core/program_names.h"
#include "platform/program_main.h"

int main() {
    return primola::run_as_program(primola::kBmiProgram, primola::bmi::run_bmi_page);
}
