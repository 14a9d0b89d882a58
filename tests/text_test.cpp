// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text.h"

#include <gtest/gtest.h>

#include "core/failure.h"
#include "tests/support/failure_code.h"

namespace primola {
namespace {

// Pins down the text helpers on byte strings, the arguments they refuse with an illegal function
// call, and the messages that belong to failure codes. Characters count as unsigned bytes, 0 to
// 255, and a zero byte is an ordinary character.
TEST(TextHelpers, BuildAndMeasureTexts) {
    EXPECT_EQ(repeat_char(3, 205), "\xCD\xCD\xCD");
    EXPECT_EQ(repeat_char(2, "xyz"), "xx");
    EXPECT_EQ(repeat_char(0, 'a'), "");
    EXPECT_EQ(left_text("abc", 2), "ab");
    EXPECT_EQ(left_text("abc", 9), "abc");
    // The literal is split because a \x escape takes in every hex digit that follows, and e is
    // one.
    EXPECT_EQ(char_code("\x8A"
                        "e"),
              138);
    EXPECT_EQ(char_text(12), "\x0C");
    EXPECT_EQ(char_text(0), std::string(1, '\0'));
    // The length is given explicitly; built from the bare literal, the string would end at the
    // zero byte.
    EXPECT_EQ(text_length(std::string("a\0b", 3)), 3);
}

TEST(TextHelpers, IllegalArgumentsRaiseFailure5) {
    const auto expect_illegal = [](const std::function<void()>& call) {
        EXPECT_EQ(test_support::failure_code_of(call), test_support::kIllegalFunctionCall);
    };
    expect_illegal([] { char_code(""); });
    expect_illegal([] { repeat_char(-1, 'a'); });
    expect_illegal([] { repeat_char(1, ""); });
    // 256 is the first code that no longer fits a byte.
    expect_illegal([] { repeat_char(1, 256); });
    expect_illegal([] { left_text("a", -1); });
    expect_illegal([] { char_text(256); });
    expect_illegal([] { char_text(-1); });
}

TEST(FailureMessages, CodesWithoutATextAreUnprintable) {
    EXPECT_EQ(failure_message(53), "File not found");
    EXPECT_EQ(failure_message(75), "Path/File access error");
    EXPECT_EQ(failure_message(62), "Input past end of file");
    EXPECT_EQ(failure_message(99), "Unprintable error");
    EXPECT_STREQ(Failure(FailureCode::IllegalFunctionCall, "0001:0010").what(),
                 "Illegal function call");
}

}  // namespace
}  // namespace primola
