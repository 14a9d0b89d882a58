// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu PRIMOLA: three entries, a highlight moved with the arrows, Enter hands over.
#pragma once

#include <array>
#include <string_view>

#include "console/program.h"
#include "core/program_names.h"

namespace primola::menu {

struct MenuEntry {
    int row;
    std::string_view plain;        // shown in 0 on 11
    std::string_view highlighted;  // shown in 14 on 0 over the plain text
    std::string_view program;      // started on Enter
};

inline constexpr int kEntryColumn = 25;
inline constexpr std::array<MenuEntry, 3> kEntries{{
    {13, "   NOTE SUL B M I             ", "-> NOTE SUL B M I             ", kNotesProgram},
    {15, "   IL B M I                   ", "-> IL B M I                   ", kBmiProgram},
    {17, "   LE CALORIE DI UN GIORNO    ", "-> LE CALORIE DI UN GIORNO    ", kCalorieProgram},
}};
inline constexpr int kFirstHighlighted = 2;

// Row 10 of the page: who made the suite.
inline constexpr std::string_view kCreditLine =
    "  Programmi PRIMOLA  *  realizzati dal tecnico informatico dello studio  ";

// The menu's whole life: it ends by handing over to an entry's program or by ESC.
[[noreturn]] void run_menu(Program& program);

}  // namespace primola::menu
