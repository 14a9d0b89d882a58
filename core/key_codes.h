// The codes of the keys and control characters the suite tells apart: the character codes of
// the control keys, and the scan codes of the keys without a character (code 0, then the scan
// code).
#pragma once

#include <cstdint>

namespace primola {

namespace control {
inline constexpr std::uint8_t kBell = 7;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;
inline constexpr std::uint8_t kLineFeed = 10;
inline constexpr std::uint8_t kCursorHome = 11;
inline constexpr std::uint8_t kFormFeed = 12;
inline constexpr std::uint8_t kCarriageReturn = 13;
inline constexpr std::uint8_t kEnter = kCarriageReturn;
inline constexpr std::uint8_t kCtrlP = 16;
inline constexpr std::uint8_t kCtrlS = 19;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kCursorRight = 28;
inline constexpr std::uint8_t kCursorLeft = 29;
inline constexpr std::uint8_t kCursorUp = 30;
inline constexpr std::uint8_t kCursorDown = 31;
}  // namespace control

namespace scan {
inline constexpr std::uint8_t kAltEsc = 1;
inline constexpr std::uint8_t kCtrlSpace = 3;
inline constexpr std::uint8_t kAltBackspace = 14;
inline constexpr std::uint8_t kBacktab = 15;
inline constexpr std::uint8_t kAltEnter = 28;
// Alt with the keys of the Italian keyboard's accented letters: è and é, ò and ç, à and °,
// ù and §, ì (kAltIGrave further down).
inline constexpr std::uint8_t kAltEGrave = 26;
inline constexpr std::uint8_t kAltOGrave = 39;
inline constexpr std::uint8_t kAltAGrave = 40;
inline constexpr std::uint8_t kAltUGrave = 43;
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPageUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPageDown = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kAltIGrave = 131;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kAltTab = 165;
}  // namespace scan

}  // namespace primola
