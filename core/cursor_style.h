// SPDX-License-Identifier: GPL-3.0-or-later
// The cursor's look in the terms of a terminal's DECSCUSR codes, and the terminal's report of
// the style it has.
#pragma once

#include <optional>
#include <string_view>

#include "core/process_names.h"
#include "core/screen.h"

namespace primola {

// DECSCUSR codes: 0 the terminal's own default, then blinking and steady pairs.
inline constexpr int kTerminalDefaultCursor = 0;
inline constexpr int kBlinkingBlockCursor = 1;
inline constexpr int kBlinkingUnderlineCursor = 3;

// The PC's cursor on a terminal: three scan lines or more a blinking block, fewer (the normal
// cursor of lines 6-7) a blinking underline.
int cursor_style_for(CursorShape shape);

// The style in a status report on DECSCUSR: the text between ESC P and ESC \, "1$r2 q" for a
// steady block. Terminals differ on which of 0 and 1 marks a valid request, so either is taken
// as long as a style follows; nullopt when none does or it is out of range.
std::optional<int> cursor_style_from_report(std::string_view report);

// What the bytes a terminal sent after the start's questions tell of its answers, for a way out
// that cannot decode keys (a signal handler: nothing here allocates): the style of a status
// report on DECSCUSR ("$r", the style, " q"), and whether the answers are over, the style told
// or the device attributes (ESC [ ? ... c), which come last, in.
struct AnswersSeen {
    std::optional<int> style;
    bool over = false;
};
AnswersSeen answers_seen(std::string_view bytes);

}  // namespace primola
