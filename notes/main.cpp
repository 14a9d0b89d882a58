// SPDX-License-Identifier: GPL-3.0-or-later
// QUIRNO: the notes viewer.
#include "core/program_names.h"
#include "notes/pager.h"
#include "platform/program_main.h"

int main() {
    return primola::run_as_program(primola::kNotesProgram, primola::notes::run_pager);
}
