// SPDX-License-Identifier: GPL-3.0-or-later
// The PC colour numbers the suite writes in: the pages' and the grey on black it hands over in.
#pragma once

namespace primola::color {

inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kCyan = 3;
inline constexpr int kGrey = 7;
inline constexpr int kLightCyan = 11;
inline constexpr int kYellow = 14;
inline constexpr int kBrightWhite = 15;
// Added to a foreground: the same colour, blinking.
inline constexpr int kBlinking = 16;

}  // namespace primola::color
