// SPDX-License-Identifier: GPL-3.0-or-later
// PRIMOLA: the suite's main menu.
#include "core/program_names.h"
#include "menu/menu.h"
#include "platform/program_main.h"

int main() {
    return primola::run_as_program(primola::kMenuProgram, primola::menu::run_menu);
}
