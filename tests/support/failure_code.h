// SPDX-License-Identifier: GPL-3.0-or-later
// The code of the Failure a call raises, 0 when it raises none.
#pragma once

#include <functional>

#include "core/failure.h"

namespace primola::test_support {

inline int failure_code_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const Failure& failure) {
        return failure.code();
    }
    return 0;
}

inline constexpr int kIllegalFunctionCall = 5;

}  // namespace primola::test_support
