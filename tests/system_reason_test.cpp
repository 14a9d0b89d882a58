// SPDX-License-Identifier: GPL-3.0-or-later
// The system's reasons for a failure, told in Italian; one without a text by its number.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/system_reason.h"

namespace primola {
namespace {

// Sends errno values through both forms of system_reason, the plain number and a std::error_code,
// and expects the same Italian text from the two. A number without a text has to come back inside
// the generic sentence, as 99999 does.
struct ReasonCase {
    int error_number;
    const char* reason;
};

class SystemReasons : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(SystemReasons, AreToldInItalian) {
    EXPECT_EQ(system_reason(GetParam().error_number), GetParam().reason);
    // The generic category's values are errno numbers, so this code names the same failure as the
    // plain number above.
    EXPECT_EQ(system_reason(std::error_code(GetParam().error_number, std::generic_category())),
              GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Numbers, SystemReasons,
                         ::testing::Values(ReasonCase{ENOENT, "file o cartella inesistente"},
                                           ReasonCase{EACCES, "permesso negato"},
                                           ReasonCase{ENOTDIR, "non è una cartella"},
                                           ReasonCase{ENOSPC, "spazio esaurito sul disco"},
                                           ReasonCase{99999, "errore di sistema 99999"}));

}  // namespace
}  // namespace primola
