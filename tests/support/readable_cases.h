// SPDX-License-Identifier: GPL-3.0-or-later
// The names and one-line descriptions of table cases in the test log: gtest names of letters,
// digits and underscores, and bytes and key scripts shown the same way in every build.
#pragma once

#include <cctype>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "core/key_codes.h"

namespace primola::test_support {

namespace readable {

// A description of bytes up to this long is shown whole; a longer one is cut.
inline constexpr std::size_t kWholeLength = 40;
// A cut description keeps this many characters, then the number of bytes.
inline constexpr std::size_t kCutLength = 8;
// A list of byte strings is cut after the item that takes it past this length.
inline constexpr std::size_t kListLength = 48;
// A run of this many equal bytes or more is shown as the byte and its count.
inline constexpr std::size_t kShownRun = 8;

inline std::string hex(char byte) {
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    const auto code = static_cast<unsigned char>(byte);
    return std::string("x") + kHexDigits[code >> 4] + kHexDigits[code & 0xF];
}

inline std::string escaped(char byte) {
    const auto code = static_cast<unsigned char>(byte);
    switch (byte) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        default:
            break;
    }
    if (code >= 0x20 && code < 0x7F) return std::string(1, byte);
    return "\\" + hex(byte);
}

// Pieces of a description joined by " + ", as the bytes would be written in the tests.
inline void add_piece(std::string& shown, const std::string& piece) {
    if (!shown.empty()) shown += " + ";
    shown += piece;
}

// The bytes in quoted pieces and runs, cut once `cut` characters are shown.
inline std::string quoted_pieces(std::string_view bytes, std::size_t cut) {
    std::string shown;
    std::string open;  // the escaped bytes of the quoted piece being built
    const auto close = [&] {
        if (!open.empty()) add_piece(shown, '"' + open + '"');
        open.clear();
    };
    for (std::size_t i = 0; i < bytes.size();) {
        if (shown.size() + open.size() >= cut) {
            close();
            return shown + "... (" + std::to_string(bytes.size()) + " bytes)";
        }
        std::size_t run = 1;
        while (i + run < bytes.size() && bytes[i + run] == bytes[i])
            ++run;
        if (run >= kShownRun) {
            close();
            add_piece(shown, '"' + escaped(bytes[i]) + "\"*" + std::to_string(run));
            i += run;
        } else {
            open += escaped(bytes[i++]);
        }
    }
    close();
    return shown.empty() ? "\"\"" : shown;
}

}  // namespace readable

// Bytes in double quotes: printable ASCII as itself, other bytes escaped (\r, \n, \t, \xNN),
// long runs of one byte as "a"*40000; a long description is cut and gets the byte count.
inline std::string quoted_bytes(std::string_view bytes) {
    std::string whole = readable::quoted_pieces(bytes, std::string_view::npos);
    return whole.size() <= readable::kWholeLength
               ? whole
               : readable::quoted_pieces(bytes, readable::kCutLength);
}

// Byte strings in braces, {"a", "b"}, cut after a few with their count.
template <typename Strings>
std::string quoted_list(const Strings& items) {
    std::string shown = "{";
    std::size_t count = 0;
    for (const auto& item : items) {
        if (shown.size() >= readable::kListLength) {
            return shown + ", ... (" + std::to_string(std::size(items)) + " items)}";
        }
        shown += (count++ == 0 ? "" : ", ") + quoted_bytes(item);
    }
    return shown + "}";
}

// The key of a key script's code 0 and scan code, by the name on the keyboard.
inline std::string scan_key_name(std::uint8_t scan) {
    static const std::pair<std::uint8_t, const char*> kScanKeys[] = {
        {scan::kCtrlSpace, "Ctrl+Space"},
        {scan::kBacktab, "Backtab"},
        {scan::kF1, "F1"},
        {scan::kF10, "F10"},
        {scan::kHome, "Home"},
        {scan::kUp, "Up"},
        {scan::kPageUp, "PageUp"},
        {scan::kLeft, "Left"},
        {scan::kRight, "Right"},
        {scan::kEnd, "End"},
        {scan::kDown, "Down"},
        {scan::kPageDown, "PageDown"},
        {scan::kIns, "Ins"},
        {scan::kDel, "Del"},
        {scan::kCtrlLeft, "Ctrl+Left"},
        {scan::kCtrlRight, "Ctrl+Right"},
        {scan::kCtrlEnd, "Ctrl+End"},
        {scan::kF11, "F11"},
        {scan::kF12, "F12"},
    };
    for (const auto& [code, name] : kScanKeys) {
        if (code == scan) return name;
    }
    return "Scan" + std::to_string(scan);
}

// A script of keys, as the tests type them: the editing keys and the extended keys (code 0,
// then the scan code) by name, the other characters in quotes. "abc" + Home + "X".
inline std::string key_script(std::string_view keys) {
    std::string shown;
    std::string characters;
    const auto add_key = [&](const std::string& name) {
        if (!characters.empty()) readable::add_piece(shown, quoted_bytes(characters));
        characters.clear();
        readable::add_piece(shown, name);
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto code = static_cast<std::uint8_t>(keys[i]);
        if (code == 0 && i + 1 < keys.size()) {
            add_key(scan_key_name(static_cast<std::uint8_t>(keys[++i])));
        } else if (code == control::kEnter) {
            add_key("Enter");
        } else if (code == control::kEsc) {
            add_key("Esc");
        } else if (code == control::kBackspace) {
            add_key("Backspace");
        } else if (code == control::kTab) {
            add_key("Tab");
        } else {
            characters += keys[i];
        }
    }
    if (!characters.empty()) readable::add_piece(shown, quoted_bytes(characters));
    return shown.empty() ? "no key" : shown;
}

// A sentence as a test name, each word capitalised: "man in order, ratio out" gives
// ManInOrderRatioOut; an underscore keeps numbers apart ("height 1.75" gives Height1_75).
inline std::string sentence_name(std::string_view sentence) {
    std::string name;
    bool word_start = true;
    for (const char ch : sentence) {
        const auto code = static_cast<unsigned char>(ch);
        if (ch == '\'') continue;  // "men's" is one word
        if (!std::isalnum(code)) {
            word_start = true;
            continue;
        }
        if (word_start && std::isdigit(code) && !name.empty() &&
            std::isdigit(static_cast<unsigned char>(name.back()))) {
            name += '_';
        }
        name += word_start ? static_cast<char>(std::toupper(code)) : ch;
        word_start = false;
    }
    return name.empty() ? "Empty" : name;
}

// Any text as a test name, letters and digits as they are and every other byte spelled out
// between underscores: "V*" gives V_Star, "m " gives m_Blank, "" gives Empty.
inline std::string spelled_name(std::string_view text) {
    static const std::pair<char, const char*> kSigns[] = {
        {' ', "Blank"},        {'\t', "Tab"},         {'\r', "CarriageReturn"},
        {'\n', "LineFeed"},    {'"', "Quote"},        {'\'', "Apostrophe"},
        {'*', "Star"},         {'?', "QuestionMark"}, {'+', "Plus"},
        {'-', "Minus"},        {',', "Comma"},        {'.', "Dot"},
        {':', "Colon"},        {';', "Semicolon"},    {'<', "Less"},
        {'=', "Equals"},       {'>', "Greater"},      {'[', "OpenBracket"},
        {']', "CloseBracket"}, {'|', "Bar"},          {'/', "Slash"},
        {'\\', "Backslash"},   {'_', "Underscore"},
    };
    std::string name;
    bool spelled_last = false;  // the name ends in a spelled sign
    for (const char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch))) {
            if (spelled_last) name += '_';
            name += ch;
            spelled_last = false;
            continue;
        }
        std::string sign = readable::hex(ch);  // xNN for the bytes without a name
        for (const auto& [known, spelled] : kSigns) {
            if (known == ch) sign = spelled;
        }
        name += (name.empty() ? "" : "_") + sign;
        spelled_last = true;
    }
    return name.empty() ? "Empty" : name;
}

}  // namespace primola::test_support
