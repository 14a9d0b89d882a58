// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text.h"

#include "core/failure.h"

namespace primola {

// Builds and measures texts in which one byte is one character. Arguments out of range throw an
// IllegalFunctionCall failure carrying the place of the function that refused them, and codes pass
// through unsigned char so that they stay within 0-255.
Text repeat_char(int n, int code) {
    if (n < 0 || code < 0 || code > 255) {
        throw Failure(FailureCode::IllegalFunctionCall, place::kRepeatChar);
    }
    return Text(static_cast<std::size_t>(n), static_cast<char>(code));
}

Text repeat_char(int n, std::string_view text) {
    // Checked before the count, so an empty text fails even when n is 0.
    if (text.empty()) throw Failure(FailureCode::IllegalFunctionCall, place::kRepeatChar);
    return repeat_char(n, static_cast<unsigned char>(text.front()));
}

Text left_text(std::string_view text, int n) {
    if (n < 0) throw Failure(FailureCode::IllegalFunctionCall, place::kLeftText);
    return Text(text.substr(0, static_cast<std::size_t>(n)));
}

int char_code(std::string_view text) {
    if (text.empty()) throw Failure(FailureCode::IllegalFunctionCall, place::kCharCode);
    // Without the cast, bytes above 127 would come out negative where char is signed.
    return static_cast<unsigned char>(text.front());
}

Text char_text(int code) {
    if (code < 0 || code > 255) throw Failure(FailureCode::IllegalFunctionCall, place::kCharText);
    return Text(1, static_cast<char>(code));
}

int text_length(std::string_view text) {
    return static_cast<int>(text.size());
}

}  // namespace primola
