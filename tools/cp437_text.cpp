// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a UTF-8 text with line feeds as CP437 with CR LF: how the suite's notes files are
// kept in the source tree, and how the programs read them.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "core/cp437.h"

namespace {

// Names the first character without a CP437 code, with its line and column; false when
// every character has one.
bool report_unknown_character(const std::string& utf8, const char* file) {
    int line = 1;
    int column = 1;
    std::string_view rest = utf8;
    while (!rest.empty()) {
        const primola::Utf8Step step = primola::decode_utf8(rest);
        if (step.kind != primola::Utf8Step::Kind::Character) {
            std::cerr << file << ':' << line << ':' << column << ": not UTF-8\n";
            return true;
        }
        if (!primola::cp437_from_unicode(step.ch)) {
            std::cerr << file << ':' << line << ':' << column << ": no CP437 code for U+"
                      << std::hex << static_cast<unsigned long>(step.ch) << '\n';
            return true;
        }
        ++column;
        if (step.ch == U'\n') {
            ++line;
            column = 1;
        }
        rest.remove_prefix(step.size);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: cp437_text INPUT OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    const std::string utf8{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string text;
    for (const char ch : utf8) {
        if (ch == '\r') continue;
        if (ch == '\n') text += '\r';
        text += ch;
    }
    if (report_unknown_character(text, argv[1])) return 1;
    const std::optional<std::string> cp437 = primola::utf8_to_cp437(text);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << *cp437;
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
