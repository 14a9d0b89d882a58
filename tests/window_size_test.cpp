// SPDX-License-Identifier: GPL-3.0-or-later
// The window size one process of the suite tells the next, read back only as it was written.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/window_size.h"

namespace primola {
namespace {

TEST(WindowSize, IsAskedForAsTheWindowOperation) {
    // Rows come before columns, both in the struct and in the sequence, so {25, 80} gives 8;25;80.
    EXPECT_EQ(window_size_request({25, 80}), "\x1b[8;25;80t");
    EXPECT_EQ(window_size_from_text(window_size_text({24, 132})), (WindowSize{24, 132}));
}

// The window's own size goes back only to a window still of the screen's size the suite asked
// for: one the user resized by hand stays as the user made it.
TEST(WindowSize, IsGivenBackOnlyToAWindowStillOfTheScreensSize) {
    EXPECT_EQ(screen_window(), (WindowSize{25, 80}));
    EXPECT_EQ(size_to_give_back({25, 80}, WindowSize{24, 80}), (WindowSize{24, 80}));
    EXPECT_EQ(size_to_give_back({30, 100}, WindowSize{24, 80}), std::nullopt);
    EXPECT_EQ(size_to_give_back({25, 80}, std::nullopt), std::nullopt);
    for (const WindowSize& small : {WindowSize{24, 80}, WindowSize{25, 79}, WindowSize{1, 1}})
        EXPECT_FALSE(holds_the_screen(small)) << small.first << "x" << small.second;
    for (const WindowSize& large : {WindowSize{25, 80}, WindowSize{50, 132}})
        EXPECT_TRUE(holds_the_screen(large)) << large.first << "x" << large.second;
}

struct TextCase {
    const char* text;
    // Empty when the text must be refused as a whole.
    std::optional<WindowSize> size;
};

class WindowSizeTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(WindowSizeTexts, ReadOnlyWhatWasWritten) {
    EXPECT_EQ(window_size_from_text(GetParam().text), GetParam().size) << GetParam().text;
}

// A size is two plain decimal numbers with one semicolon between them. A sign, a zero, a missing
// side or anything after the second number refuses it all, so "24;80t" is not taken as 24 by 80.
// 99999999999 exceeds a 32-bit int and must give nothing, not a wrapped value.
INSTANTIATE_TEST_SUITE_P(
    Texts, WindowSizeTexts,
    ::testing::Values(TextCase{"24;80", WindowSize{24, 80}}, TextCase{"1;1", WindowSize{1, 1}},
                      TextCase{"", std::nullopt}, TextCase{"24", std::nullopt},
                      TextCase{"24;", std::nullopt}, TextCase{";80", std::nullopt},
                      TextCase{"0;80", std::nullopt}, TextCase{"-24;80", std::nullopt},
                      TextCase{"+24;80", std::nullopt}, TextCase{"24;80t", std::nullopt},
                      TextCase{"24;80;1", std::nullopt}, TextCase{"99999999999;80", std::nullopt},
                      TextCase{"24;\x1b[2J", std::nullopt}));

}  // namespace
}  // namespace primola
