// SPDX-License-Identifier: GPL-3.0-or-later
// What the two calculators' pages share beyond the frame: the name step, the key lines of
// row 23, the writes at fixed places, the final key wait and the hand-over back to the menu.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "console/program.h"
#include "core/printer_channel.h"
#include "page/field_editor.h"
#include "page/frame.h"
#include "page/write_at.h"

namespace primola {

inline constexpr int kLabelColumn = 4;
inline constexpr int kKeyLineRow = 23;

// The start of row 23 at the final wait: Enter's meaning, then S; ESC's tail stays after it.
Text result_keys(std::string_view another);

// The field edited; ESC in it hands over to the menu.
EditResult edit_or_hand_over(Program& program, const Field& field);

// What a calculator's page shows before the person's values.
struct NamePage {
    TitleRow title;
    std::string_view name_label;  // on the name field's row, from the label column
    Field name_field;
};

// Clears the screen in the colours in force, draws the framed page and takes the name; the
// name is then shown in bright white on blue and row 23 asks for the values. An empty name
// clears the screen for a new cycle and gives nothing.
std::optional<Text> take_name(Program& program, const NamePage& page);

// The value or the text written again from the field's first cell, over what was typed: only
// the first two cells are blanked, so a shorter value leaves the typed text's tail visible.
void show_number_again(Console& console, const Field& field, std::string_view picture, float value);
void show_text_again(Console& console, const Field& field, std::string_view text);

// " OK Ho stampato." on the row: the report has printed.
void show_printed(Console& console, int row);
// " In stampa..." on the confirmation's row while the printer has yet to confirm the report,
// and that it waits behind other jobs while it does.
void show_printing(Console& console, int row, JobWait wait = JobWait::Printing);

// The final key wait: returns on Enter with the screen cleared for a new cycle; ESC hands
// over; "S" or "s" prints the report and waits again; every other key is ignored.
void wait_result_key(Program& program, const std::function<void()>& print_report);

}  // namespace primola
