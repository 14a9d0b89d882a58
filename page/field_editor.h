// SPDX-License-Identifier: GPL-3.0-or-later
// The field editor of the two calculators: one field edited in place on one screen row.
#pragma once

#include "console/console.h"

namespace primola {

enum class FieldKind {
    Characters,  // "C": every key but the control codes (C0, DEL, the extended keys)
    Numeric,     // any other kind: only digits, "-" and "."
};

struct Field {
    int row;
    int column;
    int width;  // the editor also writes the cell at column + width
    FieldKind kind;
};

struct EditResult {
    Text text;
    Text key;  // the one-character text of Enter (13) or ESC (27) that ended the edit
};

// Paints the field's placeholders, takes keys until Enter or ESC and returns the text typed;
// leaves the colours at 15 on 0 and the cursor hidden.
EditResult edit_field(Console& console, const Field& field);

}  // namespace primola
