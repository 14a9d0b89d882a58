// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/cp437.h"

#include <gtest/gtest.h>

namespace primola {
namespace {

TEST(Cp437Text, ToTheUsersTerminalGlyphsButRealLineEnds) {
    // Byte 0x0A stays a line feed while 0x0D becomes the glyph ♪, so a carriage return does not
    // survive in this direction.
    EXPECT_EQ(cp437_to_utf8("Per\x95 \xC9\xCD\xBB\n\x16\x0D"), "Però ╔═╗\n▬♪");
}

TEST(Cp437Text, FromUtf8) {
    const struct {
        std::string_view utf8;
        std::optional<std::string> cp437;
    } cases[] = {
        {"", std::string()},
        {"caff\xC3\xA8 \xE2\x95\x90", std::string("caff\x8A \xCD")},  // è and ═
        {"\xE2\x82\xAC 5", std::string("? 5")},                       // € has no code
        {"a\r\nb\tc", std::string("a\r\nb\tc")},
        {"\xE8", std::nullopt},          // a CP437 è is no UTF-8
        {"\xC3", std::nullopt},          // cut short
        {"\xC0\xAF", std::nullopt},      // overlong
        {"\xED\xA0\x80", std::nullopt},  // a surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437) << c.utf8;
    // The strict call gives nullopt for such a byte; the lossy one replaces it alone and keeps the
    // rest.
    EXPECT_EQ(utf8_to_cp437_lossy("lp: \xE8 guasta"), "lp: ? guasta");
    EXPECT_EQ(utf8_to_cp437_lossy("lp: \xC3\xA8"), "lp: \x8A");
}

}  // namespace
}  // namespace primola
