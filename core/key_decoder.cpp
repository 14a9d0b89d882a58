// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "core/cp437.h"
#include "core/cursor_style.h"
#include "core/key_codes.h"

namespace primola {

namespace {

constexpr std::size_t kMaxControlSequence = 64;
constexpr std::size_t kMaxString = 4096;
constexpr std::size_t kMaxReports = 8;
constexpr std::size_t kMaxSs3Parameters = 8;
constexpr int kMaxParameter = 1'000'000;
constexpr int kKittyPauseKey = 57362;

KeyEvent character(std::uint8_t code) {
    return {KeyEvent::Kind::Character, code};
}
KeyEvent extended(std::uint8_t scan) {
    return {KeyEvent::Kind::Extended, scan};
}
// The code n places after the first of a run of consecutive codes.
constexpr std::uint8_t nth_code(std::uint8_t first, int n) {
    return static_cast<std::uint8_t>(first + n);
}

// One decision at the head of the held bytes; length 0 means "wait for more bytes".
struct Step {
    std::size_t length = 0;
    std::optional<KeyEvent> key;
    bool overflowed = false;  // the sequence outgrew its cap: its rest is swallowed as it comes
    std::optional<TerminalReport> report;
};

Step wait_for_more() {
    return {};
}
Step deliver(std::size_t length, std::optional<KeyEvent> key) {
    return {length, key, false, std::nullopt};
}
Step drop(std::size_t length) {
    return {length, std::nullopt, false, std::nullopt};
}
Step overflow(std::size_t length) {
    return {length, std::nullopt, true, std::nullopt};
}

// A byte below 0x80 typed on its own.
KeyEvent key_for_byte(unsigned char byte) {
    switch (byte) {
        case control::kNul:
            return extended(scan::kCtrlSpace);
        case control::kCtrlC:
            return {KeyEvent::Kind::Break, 0};
        case control::kCtrlP:
            return {KeyEvent::Kind::EchoToggle, 0};
        case control::kCtrlS:
            return {KeyEvent::Kind::Pause, 0};
        case control::kDelete:
            return character(control::kBackspace);
        default:
            return character(byte);
    }
}

// Alt with a key, the key given by its character (a control code for Enter, Tab, Backspace, ESC
// and Ctrl with a letter): the PC's Alt scan codes; none for a key the PC gives no Alt code.
// The PC gives Alt precedence over Ctrl, so Alt with Ctrl and a letter is Alt with the letter.
std::optional<KeyEvent> alt_key(int ch) {
    switch (ch) {
        case control::kEsc:
            return extended(scan::kAltEsc);
        case control::kBackspace:
        case control::kDelete:
            return extended(scan::kAltBackspace);
        case control::kTab:
            return extended(scan::kAltTab);
        case control::kEnter:
        case control::kLineFeed:
            return extended(scan::kAltEnter);
        case U'\u00E8':  // è
        case U'\u00E9':  // é
            return extended(scan::kAltEGrave);
        case U'\u00F2':  // ò
        case U'\u00E7':  // ç
            return extended(scan::kAltOGrave);
        case U'\u00E0':  // à
        case U'\u00B0':  // °
            return extended(scan::kAltAGrave);
        case U'\u00F9':  // ù
        case U'\u00A7':  // §
            return extended(scan::kAltUGrave);
        case U'\u00EC':  // ì
            return extended(scan::kAltIGrave);
        default:
            break;
    }
    if (ch >= 1 && ch <= 26) return alt_key('a' + ch - 1);
    if (ch >= 'a' && ch <= 'z') return extended(scan::kAltLetters[ch - 'a']);
    if (ch >= 'A' && ch <= 'Z') return extended(scan::kAltLetters[ch - 'A']);
    if (ch >= '1' && ch <= '9') return extended(nth_code(scan::kAltDigit1, ch - '1'));
    if (ch == '0') return extended(scan::kAltDigit0);
    if (ch == '-') return extended(scan::kAltMinus);
    if (ch == '=') return extended(scan::kAltEquals);
    return std::nullopt;
}

// The keyboard watch's own bytes: Ctrl+C, Ctrl+S and Ctrl+P.
bool watched_byte(unsigned char byte) {
    return key_for_byte(byte).is_watched();
}

// A key without a character: its scan code alone and with each modifier.
struct NamedKey {
    std::uint8_t plain, shift, ctrl, alt;
};

constexpr NamedKey kUp{scan::kUp, scan::kUp, scan::kCtrlUp, scan::kAltUp};
constexpr NamedKey kDown{scan::kDown, scan::kDown, scan::kCtrlDown, scan::kAltDown};
constexpr NamedKey kLeft{scan::kLeft, scan::kLeft, scan::kCtrlLeft, scan::kAltLeft};
constexpr NamedKey kRight{scan::kRight, scan::kRight, scan::kCtrlRight, scan::kAltRight};
constexpr NamedKey kHome{scan::kHome, scan::kHome, scan::kCtrlHome, scan::kAltHome};
constexpr NamedKey kEnd{scan::kEnd, scan::kEnd, scan::kCtrlEnd, scan::kAltEnd};
constexpr NamedKey kPageUp{scan::kPageUp, scan::kPageUp, scan::kCtrlPageUp, scan::kAltPageUp};
constexpr NamedKey kPageDown{scan::kPageDown, scan::kPageDown, scan::kCtrlPageDown,
                             scan::kAltPageDown};
constexpr NamedKey kInsert{scan::kIns, scan::kIns, scan::kCtrlIns, scan::kAltIns};
constexpr NamedKey kDelete{scan::kDel, scan::kDel, scan::kCtrlDel, scan::kAltDel};
// F1 to F10 from their four runs of codes, then F11 and F12.
constexpr std::array<NamedKey, 12> kFunctionKeys = [] {
    std::array<NamedKey, 12> keys{};
    for (int n = 0; n < 10; ++n) {
        keys[n] = {nth_code(scan::kF1, n), nth_code(scan::kShiftF1, n), nth_code(scan::kCtrlF1, n),
                   nth_code(scan::kAltF1, n)};
    }
    keys[10] = {scan::kF11, scan::kShiftF11, scan::kCtrlF11, scan::kAltF11};
    keys[11] = {scan::kF12, scan::kShiftF12, scan::kCtrlF12, scan::kAltF12};
    return keys;
}();

// A key of a sequence pressed with Alt as well: a named key's Alt code, a character's Alt key,
// none where the PC has none; the watched keys stay as they are.
std::optional<KeyEvent> with_alt(const KeyEvent& key) {
    if (key.kind == KeyEvent::Kind::Character) {
        return alt_key(key.code < 0x80 ? key.code : static_cast<int>(cp437_glyph(key.code)));
    }
    if (key.is_watched()) return key;
    static constexpr std::array<const NamedKey*, 10> kNamedKeys{
        &kUp, &kDown, &kLeft, &kRight, &kHome, &kEnd, &kPageUp, &kPageDown, &kInsert, &kDelete};
    auto alt_of = [&key](const NamedKey& named) -> std::optional<KeyEvent> {
        if (key.code == named.plain || key.code == named.shift || key.code == named.ctrl ||
            key.code == named.alt) {
            return extended(named.alt);
        }
        return std::nullopt;
    };
    for (const NamedKey* named : kNamedKeys) {
        if (const auto alt = alt_of(*named)) return alt;
    }
    for (const NamedKey& named : kFunctionKeys) {
        if (const auto alt = alt_of(named)) return alt;
    }
    return key;
}

// The modifier parameter of a sequence: 1 plus a bit set (1 Shift, 2 Alt, 4 Ctrl, more above).
struct Modifiers {
    bool shift = false, alt = false, ctrl = false, other = false;
};

Modifiers modifiers_from(int parameter) {
    constexpr int kLockBits = 64 | 128;  // Caps Lock and Num Lock change no key
    const int bits = parameter > 1 ? (parameter - 1) & ~kLockBits : 0;
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & ~7) != 0};
}

// With more than one modifier the PC keyboard gives precedence to Alt, then Ctrl, then Shift.
KeyEvent named_key(const NamedKey& key, int modifier_parameter) {
    const Modifiers mods = modifiers_from(modifier_parameter);
    if (mods.alt || mods.other) return extended(key.alt);
    if (mods.ctrl) return extended(key.ctrl);
    if (mods.shift) return extended(key.shift);
    return extended(key.plain);
}

// The keys sent as CSI number '~' (and rxvt's '^', '$', '@').
const NamedKey* key_for_number(int number) {
    switch (number) {
        case 1:
        case 7:
            return &kHome;
        case 2:
            return &kInsert;
        case 3:
            return &kDelete;
        case 4:
        case 8:
            return &kEnd;
        case 5:
            return &kPageUp;
        case 6:
            return &kPageDown;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return &kFunctionKeys[number - 11];
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return &kFunctionKeys[number - 12];
        case 23:
        case 24:
            return &kFunctionKeys[number - 13];
        default:
            return nullptr;
    }
}

// The keys sent as CSI or SS3 followed by a letter.
const NamedKey* key_for_letter(unsigned char letter) {
    switch (letter) {
        case 'A':
            return &kUp;
        case 'B':
            return &kDown;
        case 'C':
            return &kRight;
        case 'D':
            return &kLeft;
        case 'H':
            return &kHome;
        case 'F':
            return &kEnd;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return &kFunctionKeys[letter - 'P'];
        default:
            return nullptr;
    }
}

// rxvt's arrows with a modifier: a lower-case final in place of A-D.
const NamedKey* arrow_for_lower_letter(unsigned char letter) {
    return letter >= 'a' && letter <= 'd' ? key_for_letter(letter - 'a' + 'A') : nullptr;
}

// Parameters "12;5:1": fields split by ';', sub-parameters by ':'; -1 where one is empty.
using Field = std::vector<int>;
using Parameters = std::vector<Field>;

std::optional<Parameters> split_parameters(std::string_view text) {
    Parameters fields(1, Field(1, -1));
    for (const char ch : text) {
        if (ch == ';') {
            fields.emplace_back(1, -1);
        } else if (ch == ':') {
            fields.back().push_back(-1);
        } else if (ch >= '0' && ch <= '9') {
            int& value = fields.back().back();
            value = std::min(kMaxParameter, std::max(value, 0) * 10 + (ch - '0'));
        } else {
            return std::nullopt;  // a private marker: a report, not a key
        }
    }
    return fields;
}

int parameter(const Parameters& fields, std::size_t field, std::size_t sub, int fallback) {
    if (field >= fields.size() || sub >= fields[field].size()) return fallback;
    const int value = fields[field][sub];
    return value < 0 ? fallback : value;
}

// A key reported by its Unicode code point (kitty's CSI u, xterm's modifyOtherKeys).
std::optional<KeyEvent> key_for_codepoint(int code, int modifier_parameter, int shifted, int text) {
    if (code < 0) return std::nullopt;
    const Modifiers mods = modifiers_from(modifier_parameter);
    if (code == kKittyPauseKey) {
        return KeyEvent{mods.ctrl ? KeyEvent::Kind::Break : KeyEvent::Kind::Pause, 0};
    }
    if (mods.other) return std::nullopt;
    if (mods.alt) return mods.ctrl ? std::nullopt : alt_key(code);
    if (mods.ctrl) {
        if (code == ' ' || (code >= 0x40 && code <= 0x7E)) {
            return key_for_byte(static_cast<unsigned char>(code & 0x1F));
        }
        return std::nullopt;
    }
    int ch = code;
    if (text > 0) {
        ch = text;
    } else if (mods.shift && shifted > 0) {
        ch = shifted;
    } else if (mods.shift && ch >= 'a' && ch <= 'z') {
        ch -= 'a' - 'A';
    }
    if (ch < 0x80) return key_for_byte(static_cast<unsigned char>(ch));
    const auto cp437 = cp437_taken_in(static_cast<char32_t>(ch));
    if (!cp437) return std::nullopt;
    return character(*cp437);
}

// A complete CSI sequence: parameter bytes, intermediate bytes, final byte.
std::optional<KeyEvent> key_for_control_sequence(std::string_view body, unsigned char final) {
    const auto fields = split_parameters(body);
    if (!fields) return std::nullopt;
    const int first = parameter(*fields, 0, 0, -1);
    switch (final) {
        case '~':
            if (first == 27 && fields->size() >= 3) {  // modifyOtherKeys: 27 ; modifier ; code
                return key_for_codepoint(parameter(*fields, 2, 0, -1), parameter(*fields, 1, 0, 1),
                                         -1, -1);
            }
            [[fallthrough]];
        case '^':
        case '$':
        case '@': {
            const NamedKey* key = key_for_number(first);
            if (key == nullptr) return std::nullopt;
            const int rxvt_modifier = final == '^' ? 5 : final == '$' ? 2 : 6;
            return named_key(*key, final == '~' ? parameter(*fields, 1, 0, 1) : rxvt_modifier);
        }
        case 'u': {
            if (parameter(*fields, 1, 1, 1) == 3) return std::nullopt;  // a key release
            return key_for_codepoint(first, parameter(*fields, 1, 0, 1),
                                     parameter(*fields, 0, 1, -1), parameter(*fields, 2, 0, -1));
        }
        case 'Z':
            return extended(scan::kBacktab);
        default:
            break;
    }
    if (const NamedKey* arrow = arrow_for_lower_letter(final); arrow && fields->size() == 1) {
        return extended(arrow->shift);
    }
    // A leading number other than 1 is a report (a cursor position ends in 'R' too).
    const NamedKey* key = key_for_letter(final);
    if (key == nullptr || first > 1) return std::nullopt;
    return named_key(*key, parameter(*fields, 1, 0, 1));
}

// A complete SS3 sequence: optional modifier digits and one final character.
std::optional<KeyEvent> key_for_ss3(std::string_view body, unsigned char final) {
    static constexpr std::string_view kKeypad = "*+,-./0123456789";
    if (final == 'M') return character(control::kEnter);
    if (final == 'I') return character(control::kTab);
    if (final == 'X') return character('=');
    if (final >= 'j' && final <= 'y') return character(kKeypad[final - 'j']);
    if (const NamedKey* arrow = arrow_for_lower_letter(final)) return extended(arrow->ctrl);
    const NamedKey* key = key_for_letter(final);
    const auto fields = split_parameters(body);
    if (key == nullptr || !fields) return std::nullopt;
    return named_key(*key, parameter(*fields, fields->size() - 1, 0, 1));
}

Step parse_control_sequence(std::string_view held, bool at_end) {
    if (held.size() < 3) return at_end ? drop(held.size()) : wait_for_more();
    const auto first = static_cast<unsigned char>(held[2]);
    if (first == '[') {  // the linux console's F1-F5
        if (held.size() < 4) return at_end ? drop(3) : wait_for_more();
        const auto letter = static_cast<unsigned char>(held[3]);
        if (letter >= 'A' && letter <= 'E')
            return deliver(4, extended(nth_code(scan::kF1, letter - 'A')));
        return letter >= 0x20 && letter < 0x7F ? drop(4) : drop(3);
    }
    if (first == 'M') {  // a mouse report: three raw bytes follow
        constexpr std::size_t kMouseReport = 6;
        if (held.size() < kMouseReport) return at_end ? drop(held.size()) : wait_for_more();
        return drop(kMouseReport);
    }
    std::size_t i = 2;
    bool only_digits = true;
    for (; i < held.size() && i < kMaxControlSequence; ++i) {
        const auto byte = static_cast<unsigned char>(held[i]);
        if (byte == '$' && only_digits && i > 2) {  // rxvt's Shift form ends in '$'
            return deliver(i + 1, key_for_control_sequence(held.substr(2, i - 2), byte));
        }
        if (byte == 'c' && held[2] == '?') {
            return {i + 1, std::nullopt, false,
                    TerminalReport{TerminalReport::Kind::DeviceAttributes}};
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            return deliver(i + 1, key_for_control_sequence(held.substr(2, i - 2), byte));
        }
        // A byte that cannot continue a sequence ends it unfinished; it is decoded afresh.
        if (byte < 0x20 || byte > 0x3F) return drop(i);
        only_digits = only_digits && byte >= '0' && byte <= '9';
    }
    if (i == kMaxControlSequence) return overflow(i);
    return at_end ? drop(held.size()) : wait_for_more();
}

Step parse_ss3(std::string_view held, bool at_end) {
    const auto alt_o = alt_key('O');
    std::size_t i = 2;
    for (; i < held.size(); ++i) {
        const auto byte = static_cast<unsigned char>(held[i]);
        if (i - 2 == kMaxSs3Parameters) return drop(i);
        if ((byte >= '0' && byte <= '9') || byte == ';') continue;
        if (byte < 0x20 || byte >= 0x7F) return i == 2 ? deliver(2, alt_o) : drop(i);
        return deliver(i + 1, key_for_ss3(held.substr(2, i - 2), byte));
    }
    if (!at_end) return wait_for_more();
    return held.size() == 2 ? deliver(2, alt_o) : drop(held.size());
}

// A whole string of `length` bytes, its text ending at `text_end`. A DCS may be a status report
// (DECRPSS): on the cursor style, the only one asked for, or with nothing after its marker when
// the terminal found the request invalid.
Step finished_string(std::string_view held, std::size_t text_end, std::size_t length) {
    const std::string_view text = held.substr(2, text_end - 2);
    const bool status_report =
        held[1] == 'P' && (text.starts_with("0$r") || text.starts_with("1$r"));
    if (!status_report || (text.size() > 3 && !text.ends_with(" q"))) return drop(length);
    const std::optional<int> style = cursor_style_from_report(text);
    return {length, std::nullopt, false,
            style ? TerminalReport{TerminalReport::Kind::CursorStyle, *style}
                  : TerminalReport{TerminalReport::Kind::NoCursorStyle}};
}

// OSC, DCS, APC and PM strings, ended by BEL or ESC '\'.
Step parse_string(std::string_view held, bool at_end) {
    for (std::size_t i = 2; i < held.size(); ++i) {
        if (i == kMaxString) return overflow(i);
        const auto byte = static_cast<unsigned char>(held[i]);
        if (byte == control::kBell) return finished_string(held, i, i + 1);
        if (byte == control::kEsc) {
            if (i + 1 == held.size()) return at_end ? drop(held.size()) : wait_for_more();
            // Any other escape cancels the string and starts anew.
            return held[i + 1] == '\\' ? finished_string(held, i, i + 2) : drop(i);
        }
    }
    if (!at_end) return wait_for_more();
    if (held.size() == 2 && held[1] == 'P') return deliver(2, alt_key('P'));
    return drop(held.size());
}

Step parse_escape(std::string_view held, bool at_end, bool answers_awaited);

// ESC before an escape sequence is Alt with the sequence's key, as the linux console sends Alt
// with the cursor keys; ESC before anything else is Alt+ESC, and what follows is decoded afresh.
// ESC before a terminal's answer is the ESC key typed before the answer came.
Step parse_escape_after_escape(std::string_view held, bool at_end, bool answers_awaited) {
    if (held.size() < 3) return at_end ? deliver(2, extended(scan::kAltEsc)) : wait_for_more();
    if (answers_awaited && held[2] == 'P') return deliver(1, character(control::kEsc));
    if (held[2] != '[' && held[2] != 'O') return deliver(2, extended(scan::kAltEsc));
    const Step step = parse_escape(held.substr(1), at_end, answers_awaited);
    if (step.length == 0) return step;
    if (step.report) return deliver(1, character(control::kEsc));
    return {step.length + 1, step.key ? with_alt(*step.key) : std::nullopt, step.overflowed,
            step.report};
}

// ESC before a character beyond ASCII is Alt with that character's key; before a broken one,
// the ESC key.
Step parse_alt_character(std::string_view held, bool at_end) {
    const Utf8Step step = decode_utf8(held.substr(1));
    switch (step.kind) {
        case Utf8Step::Kind::Incomplete:
            return at_end ? deliver(1, character(control::kEsc)) : wait_for_more();
        case Utf8Step::Kind::Malformed:
            return deliver(1, character(control::kEsc));
        case Utf8Step::Kind::Character:
            break;
    }
    const auto alt = alt_key(static_cast<int>(step.ch));
    return alt ? deliver(1 + step.size, alt) : drop(1 + step.size);
}

Step parse_escape(std::string_view held, bool at_end, bool answers_awaited) {
    if (held.size() < 2) return at_end ? deliver(1, character(control::kEsc)) : wait_for_more();
    const auto second = static_cast<unsigned char>(held[1]);
    switch (second) {
        case '[':
            return parse_control_sequence(held, at_end);
        case 'O':
            return parse_ss3(held, at_end);
        case 'P':
        case ']':
        case '_':
        case '^':
            return parse_string(held, at_end);
        case control::kEsc:
            return parse_escape_after_escape(held, at_end, answers_awaited);
        default:
            break;
    }
    if (second >= 0x80) return parse_alt_character(held, at_end);
    // The watched keys stay the keyboard watch's: ESC before them is the ESC key.
    if (watched_byte(second)) return deliver(1, character(control::kEsc));
    const auto alt = alt_key(second);
    return alt ? deliver(2, alt) : drop(2);
}

// A UTF-8 character; a malformed one is dropped up to, not including, the byte that breaks it.
Step parse_utf8(std::string_view held, bool at_end) {
    const Utf8Step step = decode_utf8(held);
    switch (step.kind) {
        case Utf8Step::Kind::Incomplete:
            return at_end ? drop(held.size()) : wait_for_more();
        case Utf8Step::Kind::Malformed:
            return drop(step.size);
        case Utf8Step::Kind::Character:
            break;
    }
    const auto cp437 = cp437_taken_in(step.ch);
    return deliver(step.size, cp437 ? std::optional(character(*cp437)) : std::nullopt);
}

// Whether an over-long sequence is a control sequence, with or without the ESC of Alt before
// it, rather than a string.
bool is_control_sequence(std::string_view held) {
    const std::string_view sequence = held[1] == control::kEsc ? held.substr(1) : held;
    return sequence[1] == '[';
}

// Whether the bytes may be the beginning of an answer to the questions the program asks: a status
// report (ESC P ...) or the device attributes (ESC [ ? ...).
bool begins_like_answer(std::string_view bytes) {
    if (bytes.empty() || bytes[0] != control::kEsc) return false;
    if (bytes.size() == 1 || bytes[1] == 'P') return true;
    return bytes[1] == '[' && (bytes.size() == 2 || bytes[2] == '?');
}

// The same, or an ESC key typed before such a beginning.
bool may_begin_answer(std::string_view held) {
    if (held.size() > 1 && held[0] == control::kEsc && held[1] == control::kEsc) {
        return begins_like_answer(held.substr(1));
    }
    return begins_like_answer(held);
}

// Whether the bytes arriving continue the held beginning of an answer (after the ESC key typed
// before it, if there is one).
bool continued_as_answer(std::string_view held, std::string_view arriving) {
    if (held.size() > 1 && held[0] == control::kEsc && held[1] == control::kEsc)
        held.remove_prefix(1);
    return begins_like_answer(std::string(held) + std::string(arriving.substr(0, 2)));
}

Step parse(std::string_view held, bool at_end, bool answers_awaited) {
    const auto first = static_cast<unsigned char>(held[0]);
    if (first == control::kEsc) return parse_escape(held, at_end, answers_awaited);
    if (first < 0x80) return deliver(1, key_for_byte(first));
    return parse_utf8(held, at_end);
}

}  // namespace

int esc_delay_from_setting(const char* setting) {
    constexpr int kDefaultEscDelayMs = 25;
    constexpr long kLongestEscDelayMs = 10000;
    if (setting == nullptr) return kDefaultEscDelayMs;
    char* end = nullptr;
    const long ms = std::strtol(setting, &end, 10);
    if (end == setting || ms < 0 || ms > kLongestEscDelayMs) {
        return kDefaultEscDelayMs;
    }
    return static_cast<int>(ms);
}

KeyDecoder::KeyDecoder(int esc_delay_ms) : esc_delay_ms_(std::max(0, esc_delay_ms)) {}

void KeyDecoder::add_sequence(std::string bytes, KeyEvent key) {
    if (bytes.empty()) return;
    for (auto& [known, known_key] : added_) {
        if (known == bytes) {
            known_key = key;
            return;
        }
    }
    added_.emplace_back(std::move(bytes), key);
}

void KeyDecoder::await_answers(int most_ms) {
    awaiting_answers_ = most_ms > 0;
    answers_left_ms_ = std::max(most_ms, 0);
}

void KeyDecoder::stop_awaiting_answers() {
    awaiting_answers_ = false;
    answers_left_ms_ = 0;
}

void KeyDecoder::push(std::string_view bytes) {
    if (bytes.empty()) return;
    // Held for an answer past the ESC delay, and not continued as one: the held bytes were typed
    // on their own (two ESCs a moment apart are two ESC keys).
    if (awaiting_answers_ && skipping_ == Skip::None && waited_ms_ >= esc_delay_ms_ &&
        !held_.empty() && !continued_as_answer(held_, bytes)) {
        decode(true);
    }
    held_.append(bytes);
    waited_ms_ = 0;
    decode(false);
}

void KeyDecoder::elapse(int ms) {
    if (ms < 0) return;
    const int limit = holding() ? hold_limit_ms() : 0;
    if (awaiting_answers_) {
        answers_left_ms_ -= std::min(ms, answers_left_ms_);
        if (answers_left_ms_ == 0) stop_awaiting_answers();
    }
    if (!holding()) return;
    waited_ms_ = ms >= limit - waited_ms_ ? limit : waited_ms_ + ms;
    if (waited_ms_ < limit) return;
    // An answer that has not come whole in all that time is not coming.
    if (limit > esc_delay_ms_) stop_awaiting_answers();
    skipping_ = Skip::None;
    decode(true);
    waited_ms_ = 0;
}

std::optional<int> KeyDecoder::ms_until_timeout() const {
    if (!holding()) return std::nullopt;
    return hold_limit_ms() - waited_ms_;
}

// Bytes that may begin an answer are held until the answers' time is up.
int KeyDecoder::hold_limit_ms() const {
    const bool answer_held =
        awaiting_answers_ && skipping_ == Skip::None && may_begin_answer(held_);
    return answer_held ? std::max(esc_delay_ms_, waited_ms_ + answers_left_ms_) : esc_delay_ms_;
}

std::optional<KeyEvent> KeyDecoder::next() {
    if (ready_.empty()) return std::nullopt;
    const KeyEvent key = ready_.front();
    ready_.pop_front();
    return key;
}

std::optional<TerminalReport> KeyDecoder::next_report() {
    if (reports_.empty()) return std::nullopt;
    const TerminalReport report = reports_.front();
    reports_.pop_front();
    return report;
}

std::string KeyDecoder::take_held_bytes() {
    waited_ms_ = 0;
    skipping_ = Skip::None;
    return std::exchange(held_, {});
}

bool KeyDecoder::holding() const {
    return !held_.empty() || skipping_ != Skip::None;
}

bool KeyDecoder::skip_byte(unsigned char byte) {
    if (skipping_ == Skip::ControlSequence) {
        if (byte >= 0x20 && byte <= 0x3F) return true;
        skipping_ = Skip::None;
        return byte >= 0x40 && byte <= 0x7E;
    }
    if (byte == control::kEsc) {
        skipping_ = Skip::None;
        return false;
    }
    if (byte == control::kBell) skipping_ = Skip::None;
    return true;
}

// Decodes from the oldest held byte on and stops at the first thing that needs more bytes;
// at_end: no more bytes are coming, so every held byte is resolved.
void KeyDecoder::decode(bool at_end) {
    std::size_t pos = 0;
    while (pos < held_.size()) {
        const std::string_view rest = std::string_view(held_).substr(pos);
        if (skipping_ != Skip::None) {
            if (skip_byte(static_cast<unsigned char>(rest[0]))) ++pos;
            continue;
        }
        // The added sequences: the longest one that has arrived, and whether a longer may come.
        std::size_t added_length = 0;
        std::optional<KeyEvent> added_key;
        bool longer_added_possible = false;
        for (const auto& [bytes, key] : added_) {
            if (bytes.size() > rest.size()) {
                longer_added_possible = longer_added_possible || bytes.starts_with(rest);
            } else if (bytes.size() > added_length && rest.starts_with(bytes)) {
                added_length = bytes.size();
                added_key = key;
            }
        }
        Step step = parse(rest, at_end, awaiting_answers_);
        if (!at_end && (longer_added_possible || step.length == 0)) break;
        if (added_length > 0 && added_length >= step.length) {
            ready_.push_back(*added_key);
            if (!may_begin_answer(rest.substr(0, added_length))) stop_awaiting_answers();
            pos += added_length;
            continue;
        }
        if (step.key) {
            ready_.push_back(*step.key);
            if (!may_begin_answer(rest.substr(0, step.length))) stop_awaiting_answers();
        }
        // Only the first answers matter; a flood of them is not kept.
        if (step.report && reports_.size() < kMaxReports) reports_.push_back(*step.report);
        if (step.report && step.report->kind == TerminalReport::Kind::DeviceAttributes) {
            stop_awaiting_answers();
        }
        if (step.overflowed)
            skipping_ = is_control_sequence(rest) ? Skip::ControlSequence : Skip::String;
        pos += std::max<std::size_t>(step.length, 1);
    }
    held_.erase(0, pos);
}

}  // namespace primola
