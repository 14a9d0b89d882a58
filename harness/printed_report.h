// SPDX-License-Identifier: GPL-3.0-or-later
// The calculators' printed reports as the tests expect them.
#pragma once

#include <string>
#include <vector>

#include "harness/cp437_literal.h"

namespace primola::harness {

// Lines 1-10 of both calculators' reports: the letterhead, the stars and an empty line.
inline const std::vector<std::string> kReportHead{
    "",
    "",
    " ARMENTIS * Studio Consulenza Nutrizionale",
    "",
    " Dott. Aldo Brivonte  Medico Chirurgo ",
    "",
    " Via Olmo 14 - Arvena (XY.) * Tel. 555101 - 555202",
    "",
    "           *******************",
    "",
};

// The printer's bytes for lines written here in UTF-8: CP437, each line ended by CR LF.
inline std::string printed_lines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += cp437(line) + "\r\n";
    return bytes;
}

// The head, the body lines and the form-feed line.
inline std::string printed_report(const std::vector<std::string>& body) {
    std::vector<std::string> lines = kReportHead;
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back("\f");
    return printed_lines(lines);
}

}  // namespace primola::harness
