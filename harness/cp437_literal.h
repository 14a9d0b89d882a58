// SPDX-License-Identifier: GPL-3.0-or-later
// CP437 texts written with UTF-8 glyphs in the tests' sources.
#pragma once

#include <string>
#include <string_view>

namespace primola::harness {

// The CP437 codes of a UTF-8 text, e.g. cp437("╔═╗").
std::string cp437(std::string_view utf8);

}  // namespace primola::harness
