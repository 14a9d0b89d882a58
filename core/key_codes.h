// SPDX-License-Identifier: GPL-3.0-or-later
// The codes of the keys and control characters the suite tells apart: the character codes of
// the control keys, and the scan codes of the keys without a character (code 0, then the scan
// code).
#pragma once

#include <array>
#include <cstdint>

namespace primola {

namespace control {
inline constexpr std::uint8_t kNul = 0;  // Ctrl+Space on most terminals
inline constexpr std::uint8_t kCtrlC = 3;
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
inline constexpr std::uint8_t kDelete = 127;  // DEL, what most terminals send for Backspace
}  // namespace control

namespace scan {
inline constexpr std::uint8_t kAltEsc = 1;
inline constexpr std::uint8_t kCtrlSpace = 3;
inline constexpr std::uint8_t kAltBackspace = 14;
inline constexpr std::uint8_t kBacktab = 15;
inline constexpr std::uint8_t kAltEnter = 28;
// Alt with a letter: the scan code of the letter's key, A to Z.
inline constexpr std::array<std::uint8_t, 26> kAltLetters{
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};
// Alt with the keys of the Italian keyboard's accented letters: è and é, ò and ç, à and °,
// ù and §, ì (kAltIGrave further down).
inline constexpr std::uint8_t kAltEGrave = 26;
inline constexpr std::uint8_t kAltOGrave = 39;
inline constexpr std::uint8_t kAltAGrave = 40;
inline constexpr std::uint8_t kAltUGrave = 43;
// F1 to F10 and their Shift, Ctrl and Alt codes are four runs of ten consecutive codes.
inline constexpr std::uint8_t kF1 = 59;
inline constexpr std::uint8_t kF2 = 60;
inline constexpr std::uint8_t kF3 = 61;
inline constexpr std::uint8_t kF4 = 62;
inline constexpr std::uint8_t kF5 = 63;
inline constexpr std::uint8_t kF6 = 64;
inline constexpr std::uint8_t kF7 = 65;
inline constexpr std::uint8_t kF8 = 66;
inline constexpr std::uint8_t kF9 = 67;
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
inline constexpr std::uint8_t kShiftF1 = 84;
inline constexpr std::uint8_t kCtrlF1 = 94;
inline constexpr std::uint8_t kAltF1 = 104;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPageDown = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
// Alt with the digits 1 to 9 are consecutive codes, then Alt with 0, - and =.
inline constexpr std::uint8_t kAltDigit1 = 120;
inline constexpr std::uint8_t kAltDigit0 = 129;
inline constexpr std::uint8_t kAltMinus = 130;
inline constexpr std::uint8_t kAltEquals = 131;
inline constexpr std::uint8_t kAltIGrave = kAltEquals;  // ì lies on the key of =
inline constexpr std::uint8_t kCtrlPageUp = 132;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kShiftF11 = 135;
inline constexpr std::uint8_t kShiftF12 = 136;
inline constexpr std::uint8_t kCtrlF11 = 137;
inline constexpr std::uint8_t kCtrlF12 = 138;
inline constexpr std::uint8_t kAltF11 = 139;
inline constexpr std::uint8_t kAltF12 = 140;
inline constexpr std::uint8_t kCtrlUp = 141;
inline constexpr std::uint8_t kCtrlDown = 145;
inline constexpr std::uint8_t kCtrlIns = 146;
inline constexpr std::uint8_t kCtrlDel = 147;
inline constexpr std::uint8_t kAltHome = 151;
inline constexpr std::uint8_t kAltUp = 152;
inline constexpr std::uint8_t kAltPageUp = 153;
inline constexpr std::uint8_t kAltLeft = 155;
inline constexpr std::uint8_t kAltRight = 157;
inline constexpr std::uint8_t kAltEnd = 159;
inline constexpr std::uint8_t kAltDown = 160;
inline constexpr std::uint8_t kAltPageDown = 161;
inline constexpr std::uint8_t kAltIns = 162;
inline constexpr std::uint8_t kAltDel = 163;
inline constexpr std::uint8_t kAltTab = 165;
}  // namespace scan

}  // namespace primola
