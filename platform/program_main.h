// SPDX-License-Identifier: GPL-3.0-or-later
// The top level of every program of the suite.
#pragma once

#include <string_view>

#include "console/program.h"
#include "core/printer_channel.h"

namespace primola {

// Takes over the terminal and runs the program's flow; a Failure that reaches this level ends
// in the fatal report, the break key in the break stop. Returns the exit status only when the
// program cannot start (no terminal).
int run_as_program(std::string_view name, void (*flow)(Program&));
// The same for a program that prints: its printer channel goes to the destination that
// PRIMOLA_PRINTER names, takes the screen echo too, and is closed when the program ends or
// hands over.
int run_as_program(std::string_view name, void (*flow)(Program&, PrinterChannel&));

}  // namespace primola
