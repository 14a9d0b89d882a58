// SPDX-License-Identifier: GPL-3.0-or-later
// The screen attributes the pages are drawn in, named by their colours: the foreground in the
// low nibble, the background in the next three bits, the blink in the top one.
#pragma once

#include <cstdint>

namespace primola::test_support {

inline constexpr std::uint8_t kYellowOnBlue = 0x1E;        // 14 on 1: frames and pages
inline constexpr std::uint8_t kLightCyanOnBlue = 0x1B;     // 11 on 1: keys and commands
inline constexpr std::uint8_t kBrightWhiteOnBlue = 0x1F;   // 15 on 1: labels and text
inline constexpr std::uint8_t kCyanOnBlue = 0x13;          // 3 on 1
inline constexpr std::uint8_t kBlackOnBlue = 0x10;         // 0 on 1: a blue page cleared
inline constexpr std::uint8_t kBlinkingGreyOnBlue = 0x97;  // 7 blinking on 1
inline constexpr std::uint8_t kBlackOnCyan = 0x30;         // 0 on 11, shown on 3
inline constexpr std::uint8_t kYellowOnBlack = 0x0E;       // 14 on 0
inline constexpr std::uint8_t kBrightWhiteOnBlack = 0x0F;  // 15 on 0: entries
inline constexpr std::uint8_t kGreyOnBlack = 0x07;         // 7 on 0: the plain screen

}  // namespace primola::test_support
