// SPDX-License-Identifier: GPL-3.0-or-later
// Typed numbers into values, and values into text through a numeric template such as "###.##".
#pragma once

#include <string>
#include <string_view>

namespace primola {

// The leading decimal number of a text, 0 when there is none. Blanks, tabs, line feeds and
// carriage returns are skipped anywhere; one sign, digits with at most one ".", an exponent
// after E or D (either case); "&H" and "&O" start a hexadecimal or octal number.
double read_number(std::string_view text);

// The template with its one numeric field filled in with the value; the characters before and
// after the field are copied unchanged. Raises Failure 5 for a template without a field or with
// a field of more than 24 characters.
std::string format_using(std::string_view picture, float value);

}  // namespace primola
