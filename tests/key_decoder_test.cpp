// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/readable_cases.h"

namespace primola {

// Feeds byte strings to KeyDecoder and compares the keys and terminal reports that come out with
// tables of expected ones. The cases run through a few parameterised tests: a fresh decoder gets
// the bytes whole or in pieces by push(), and drain() then empties its queue of ready keys. Time
// passes only when a test calls elapse(), so nothing here waits on a real clock and the steps
// around a delay can be exact to the millisecond. The later tests cover added sequences, over-long
// input, answers awaited from the terminal and random bytes. The printers come first and outside
// the unnamed namespace, because GoogleTest finds them by argument-dependent lookup when it words
// a failure.
void PrintTo(const KeyEvent& key, std::ostream* out) {
    switch (key.kind) {
        // The code goes through int to print as a number: the ESC key shows as Character(27), not
        // as a raw control byte in the test log.
        case KeyEvent::Kind::Character:
            *out << "Character(" << int{key.code} << ")";
            return;
        case KeyEvent::Kind::Extended:
            *out << "Extended(" << int{key.code} << ")";
            return;
        case KeyEvent::Kind::Break:
            *out << "Break";
            return;
        case KeyEvent::Kind::Pause:
            *out << "Pause";
            return;
        case KeyEvent::Kind::EchoToggle:
            *out << "EchoToggle";
            return;
    }
}

// Has to stay in the namespace of TerminalReport, as argument-dependent lookup does not see into
// the unnamed namespace below. The style is printed for CursorStyle alone, the one kind built here
// with a number.
void PrintTo(const TerminalReport& report, std::ostream* out) {
    switch (report.kind) {
        case TerminalReport::Kind::CursorStyle:
            *out << "CursorStyle(" << report.style << ")";
            return;
        case TerminalReport::Kind::NoCursorStyle:
            *out << "NoCursorStyle";
            return;
        case TerminalReport::Kind::DeviceAttributes:
            *out << "DeviceAttributes";
            return;
    }
}

namespace {

using namespace std::string_literals;
using Keys = std::vector<KeyEvent>;

// In milliseconds. Several tests depend on this value: UnfinishedInput expects it from the setting
// "25" and from no setting at all, four waits of 6 must stay one short of it, and a wait of 20
// must be shorter than it while two of them together are longer.
constexpr int kDelay = 25;

// The code is the character's CP437 code, not its Unicode one: à is ch(0x85), though its code
// point is 0xE0.
KeyEvent ch(std::uint8_t code) {
    return {KeyEvent::Kind::Character, code};
}
// The number names a key, not a character: ext(72) is the up arrow and ext(30) is Alt with A.
KeyEvent ext(std::uint8_t scan) {
    return {KeyEvent::Kind::Extended, scan};
}
// These four are copied into the tables further down. Objects at namespace scope in one source
// file are initialised in the order they are defined, so they must stay above the tables.
const KeyEvent kEsc = ch(27);
const KeyEvent kBreak{KeyEvent::Kind::Break, 0};
const KeyEvent kPause{KeyEvent::Kind::Pause, 0};
const KeyEvent kEcho{KeyEvent::Kind::EchoToggle, 0};

// Takes the keys that are ready and leaves the queue empty, so a second call shows only what
// became ready in between. Bytes the decoder still holds as the start of a sequence are not forced
// out: that takes elapse().
Keys drain(KeyDecoder& decoder) {
    Keys keys;
    // The loop ends on an empty optional, not on the key's value, so a key with code 0, such as
    // kBreak, does not stop it.
    while (const auto key = decoder.next())
        keys.push_back(*key);
    return keys;
}

// Pushes the bytes cut before each of the given positions and returns the keys ready at once.
Keys push_in_pieces(KeyDecoder& decoder, const std::string& bytes,
                    const std::vector<std::size_t>& cuts) {
    // The cuts must rise and stay within the string: a cut below the one before would make the
    // unsigned length wrap round. With the bytes ESC [ A and the cuts 1 and 2, the pushes are ESC,
    // then [, then A.
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        decoder.push(std::string_view(bytes).substr(from, cut - from));
        from = cut;
    }
    // The rest after the last cut, or the whole string when there are no cuts.
    decoder.push(std::string_view(bytes).substr(from));
    // Drained once, after the last piece and with no time passed, so the result can be compared
    // directly with that of a single push.
    return drain(decoder);
}

// Every way the decoder is fed the bytes: whole, cut in two at every position, byte by byte.
std::vector<std::vector<std::size_t>> ways_to_cut(const std::string& bytes) {
    // Starts with one empty list of cuts, which stands for the whole string in one push.
    std::vector<std::vector<std::size_t>> ways{{}};
    std::vector<std::size_t> every_byte;
    // The cuts run from 1 to size - 1, so that no piece is empty. Three bytes give four ways: no
    // cut, before 1, before 2, and before both. For one or two bytes the last way repeats an
    // earlier one, which does no harm. The bytes pushed grow with the square of the length, so
    // this is meant for short strings.
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        ways.push_back({cut});
        every_byte.push_back(cut);
    }
    ways.push_back(every_byte);
    return ways;
}

// Alt with each of the keys, as terminals send it.
std::string esc_before_each(std::string_view keys) {
    std::string bytes;
    // From "qw" comes ESC q ESC w. The s suffix matters: without it, adding a char to the literal
    // would move a pointer instead of joining text.
    for (const char key : keys)
        bytes += "\x1b"s + key;
    return bytes;
}

// Words the cuts for SCOPED_TRACE, so a failure tells which way of feeding the bytes broke: the
// cuts 1 and 2 give "pushed cut before 1 2".
std::string describe(const std::vector<std::size_t>& cuts) {
    std::string text = "pushed cut before";
    for (const std::size_t cut : cuts)
        text += " " + std::to_string(cut);
    return cuts.empty() ? "pushed whole" : text;
}

// The test name of a case: its description, word by word.
template <typename Named>
std::string what_name(const ::testing::TestParamInfo<Named>& info) {
    // GoogleTest refuses two equal parameter names within one instantiation, so the descriptions
    // in one table must differ enough to give different names. Different tables may repeat one, as
    // each has its own prefix.
    return primola::test_support::sentence_name(info.param.what);
}

// ---------------------------------------------------------------------------------------------
// Complete input: every key is ready right after the push, however the bytes are cut.

struct Case {
    const char* what;
    // A std::string and not a C string, because the input may hold a NUL byte.
    std::string bytes;
    Keys keys;
};

// GoogleTest uses this to show the parameter of a failing test: the input bytes, quoted so that
// escapes and control bytes can be read.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << primola::test_support::quoted_bytes(c.bytes);
}

class CompleteInput : public ::testing::TestWithParam<Case> {};

TEST_P(CompleteInput, DecodesAtOnceHoweverTheBytesAreCut) {
    const Case& c = GetParam();
    // Each way of cutting gets its own decoder, so bytes held after one run cannot leak into the
    // next.
    for (const auto& cuts : ways_to_cut(c.bytes)) {
        SCOPED_TRACE(describe(cuts));
        KeyDecoder decoder(kDelay);
        EXPECT_EQ(push_in_pieces(decoder, c.bytes, cuts), c.keys);
        // No timeout means no byte is held: the input was recognised as complete without any help
        // from time.
        EXPECT_EQ(decoder.ms_until_timeout(), std::nullopt);
        // Letting the full delay pass must add nothing. This would catch a key given a second
        // time, or one that came late.
        decoder.elapse(kDelay);
        EXPECT_EQ(drain(decoder), Keys{});
    }
}

// One byte, one key. Control bytes keep their value as the code, so Ctrl+A is 1 and Ctrl+Z is 26,
// except where a row says otherwise: 0x7F joins 0x08 as Backspace, and 3, 19 and 16 become the
// watched keys. The NUL row needs the s suffix, since a plain literal would end before its first
// byte.
const std::vector<Case> kSingleBytes{
    {"printable ASCII as itself", "aZ0 ~", {ch('a'), ch('Z'), ch('0'), ch(' '), ch('~')}},
    {"Enter, line feed and Tab", "\r\n\t", {ch(13), ch(10), ch(9)}},
    {"DEL and BS are Backspace", "\x7f\x08", {ch(8), ch(8)}},
    {"Ctrl letters", "\x01\x11\x1a", {ch(1), ch(17), ch(26)}},
    {"Ctrl+C, Ctrl+S and Ctrl+P are the watched keys", "\x03\x13\x10", {kBreak, kPause, kEcho}},
    {"codes 28-31", "\x1c\x1d\x1e\x1f", {ch(28), ch(29), ch(30), ch(31)}},
    {"NUL is Ctrl+Space", "\0"s, {ext(3)}},
};
INSTANTIATE_TEST_SUITE_P(SingleBytes, CompleteInput, ::testing::ValuesIn(kSingleBytes),
                         what_name<Case>);

// Three outcomes: a character with a CP437 code gives that code, other valid text gives a question
// mark, and private-use characters, C1 controls and malformed bytes give nothing. When a character
// is cut short, the byte that broke it is read afresh: in C3 C3 A0 the first C3 is dropped and the
// other two still make 0x85. The x at the end of many rows shows that dropping stopped in time.
// Some literals are split because a hex escape would otherwise take the following a as a digit.
const std::vector<Case> kUtf8{
    {"Italian vowels",
     "\u00e0\u00e8\u00e9\u00ec\u00f2\u00f9",
     {ch(0x85), ch(0x8A), ch(0x82), ch(0x8D), ch(0x95), ch(0x97)}},
    {"degree sign and n tilde", "\u00b0\u00f1", {ch(0xF8), ch(0xA4)}},
    {"three-byte box drawing character", "\u2500", {ch(0xC4)}},
    {"no-break space is code 255", "\u00a0", {ch(0xFF)}},
    // One rule for every character without a CP437 code, as the notes files read them.
    {"letters outside the code page are question marks",
     "\u00d1and\u00fa \u0141\u00f3d\u017a \u00d8rsted",
     {ch(0xA5), ch('a'), ch('n'), ch('d'), ch(0xA3), ch(' '), ch('?'), ch(0xA2), ch('d'), ch('?'),
      ch(' '), ch('?'), ch('r'), ch('s'), ch('t'), ch('e'), ch('d')}},
    {"a dash and the euro sign are question marks", "\u2013\u20acx", {ch('?'), ch('?'), ch('x')}},
    {"a four-byte character outside the code page is a question mark",
     "\U0001F600x",
     {ch('?'), ch('x')}},
    {"a private-use character is dropped", "\ue000\U000F0000x", {ch('x')}},
    {"a C1 control is dropped", "\xc2\x85x", {ch('x')}},
    {"0xFF is dropped", "\xffx", {ch('x')}},
    {"overlong lead bytes are dropped", "\xc0\xaf\xc1\xbfx", {ch('x')}},
    {"an overlong three-byte form is dropped", "\xe0\x80\xafx", {ch('x')}},
    {"an overlong four-byte form is dropped", "\xf0\x80\x80\xafx", {ch('x')}},
    {"a surrogate is dropped", "\xed\xa0\x80x", {ch('x')}},
    {"a code point beyond U+10FFFF is dropped", "\xf4\x90\x80\x80\xf5\x80x", {ch('x')}},
    {"stray continuation bytes are dropped", "\x80\xbfx", {ch('x')}},
    {"a lead byte before ASCII",
     "\xc3"
     "a",
     {ch('a')}},
    {"a cut-short three-byte character before ASCII",
     "\xe2\x82"
     "a",
     {ch('a')}},
    {"a cut-short four-byte character before ASCII",
     "\xf0\x9f\x98"
     "a",
     {ch('a')}},
    {"a lead byte before another character", "\xc3\xc3\xa0", {ch(0x85)}},
    {"a lead byte before a sequence", "\xc3\x1b[A", {ext(72)}},
};
INSTANTIATE_TEST_SUITE_P(Utf8, CompleteInput, ::testing::ValuesIn(kUtf8), what_name<Case>);

// The number after the semicolon is 1 plus the modifiers, with Shift 1, Alt 2 and Ctrl 4. So 5 is
// Ctrl and turns the up arrow from 72 into 141, and 3 is Alt and gives 152. Of several modifiers
// one wins: 6 is Ctrl with Shift and gives the Ctrl code 115 for the left arrow, 7 is Ctrl with
// Alt and gives the Alt code 152 for the up arrow. Shift alone changes function keys, F1 from 59
// to 84, but not the cursor keys.
const std::vector<Case> kCursorAndFunctionKeys{
    {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {ext(72), ext(80), ext(77), ext(75)}},
    {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {ext(72), ext(80), ext(77), ext(75)}},
    {"Home and End in every form",
     "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[7~\x1b[4~\x1b[8~",
     {ext(71), ext(79), ext(71), ext(79), ext(71), ext(71), ext(79), ext(79)}},
    {"Ins, Del, PgUp, PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {ext(82), ext(83), ext(73), ext(81)}},
    {"F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(59), ext(60), ext(61), ext(62)}},
    {"F1-F4 as CSI numbers",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
     {ext(59), ext(60), ext(61), ext(62)}},
    {"F1-F5 of the linux console",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {ext(59), ext(60), ext(61), ext(62), ext(63)}},
    {"F5-F12",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {ext(63), ext(64), ext(65), ext(66), ext(67), ext(68), ext(133), ext(134)}},
    {"Ctrl with the cursor keys",
     "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~\x1b[1;5A\x1b[1;5B\x1b[2;5~\x1b[3;5~",
     {ext(115), ext(116), ext(117), ext(118), ext(119), ext(132), ext(141), ext(145), ext(146),
      ext(147)}},
    {"Alt with the cursor keys",
     "\x1b[1;3A\x1b[1;3B\x1b[1;3D\x1b[1;3C\x1b[1;3H\x1b[1;3F\x1b[5;3~\x1b[6;3~\x1b[2;3~\x1b[3;3~",
     {ext(152), ext(160), ext(155), ext(157), ext(151), ext(159), ext(153), ext(161), ext(162),
      ext(163)}},
    {"Shift with the cursor keys is the plain key",
     "\x1b[1;2A\x1b[1;2D\x1b[6;2~\x1b[3;2~",
     {ext(72), ext(75), ext(81), ext(83)}},
    {"modified F1 and F10",
     "\x1b[1;2P\x1b[21;2~\x1b[1;5P\x1b[21;5~\x1b[1;3P\x1b[21;3~",
     {ext(84), ext(93), ext(94), ext(103), ext(104), ext(113)}},
    {"modified F11 and F12",
     "\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~",
     {ext(135), ext(136), ext(137), ext(138), ext(139), ext(140)}},
    {"combined modifiers: Alt before Ctrl before Shift",
     "\x1b[1;6D\x1b[1;7A\x1b[1;4P",
     {ext(115), ext(152), ext(104)}},
    {"SS3 with a modifier", "\x1bO5A\x1bO2P\x1bO1;5C", {ext(141), ext(84), ext(116)}},
    {"rxvt Ctrl and Shift forms",
     "\x1b[2^\x1b[5^\x1b[3$\x1b[11^\x1b[23$\x1b[2@",
     {ext(146), ext(132), ext(83), ext(94), ext(135), ext(146)}},
    {"rxvt Ctrl arrows", "\x1bOa\x1bOb\x1bOc\x1bOd", {ext(141), ext(145), ext(116), ext(115)}},
    {"rxvt Shift arrows", "\x1b[a\x1b[b\x1b[c\x1b[d", {ext(72), ext(80), ext(77), ext(75)}},
    {"keypad Enter in application mode", "\x1bOM", {ch(13)}},
    {"keypad characters in application mode",
     "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOp\x1bOt\x1bOy",
     {ch('*'), ch('+'), ch(','), ch('-'), ch('.'), ch('/'), ch('0'), ch('4'), ch('9')}},
    {"Shift+Tab", "\x1b[Z", {ext(15)}},
    {"characters right after a sequence", "\x1b[Aab", {ext(72), ch('a'), ch('b')}},
};
INSTANTIATE_TEST_SUITE_P(CursorAndFunctionKeys, CompleteInput,
                         ::testing::ValuesIn(kCursorAndFunctionKeys), what_name<Case>);

// ESC directly before a key means Alt, and the result depends on what follows. A key with an Alt
// code gives that code, the same for q and Q. Another valid printable character is swallowed
// together with its ESC. Before a watched key or a broken character the ESC comes out as a key of
// its own, so Ctrl+C still breaks when ESC was typed just before it. A second ESC that starts a
// sequence adds Alt to that sequence's key, 72 becoming 152; otherwise the pair is Alt+ESC,
// ext(1).
const std::vector<Case> kAltKeys{
    {"the Q-P row",
     esc_before_each("qwertyuiop"),
     {ext(16), ext(17), ext(18), ext(19), ext(20), ext(21), ext(22), ext(23), ext(24), ext(25)}},
    {"the A-L row",
     esc_before_each("asdfghjkl"),
     {ext(30), ext(31), ext(32), ext(33), ext(34), ext(35), ext(36), ext(37), ext(38)}},
    {"the Z-M row",
     esc_before_each("zxcvbnm"),
     {ext(44), ext(45), ext(46), ext(47), ext(48), ext(49), ext(50)}},
    {"upper-case letters", "\x1bQ\x1bW\x1bZ\x1bM", {ext(16), ext(17), ext(44), ext(50)}},
    {"digits, minus and equals",
     esc_before_each("190-="),
     {ext(120), ext(128), ext(129), ext(130), ext(131)}},
    {"ESC with another printable character is dropped", "\x1b!\x1b \x1b~x", {ch('x')}},
    {"ESC ESC before a sequence: Alt with the sequence's key",
     "\x1b\x1b[A\x1b\x1bOB\x1b\x1b[3~\x1b\x1b[1;3C\x1b\x1bOP\x1b\x1bOM",
     {ext(152), ext(160), ext(163), ext(157), ext(104), ext(28)}},
    {"ESC ESC before anything else: Alt+ESC, then that",
     "\x1b\x1bx\x1b\x1b\r",
     {ext(1), ch('x'), ext(1), ch(13)}},
    {"Alt with Enter, Backspace and Tab: keys without a character",
     "\x1b\r\x1b\n\x1b\x7f\x1b\x08\x1b\t",
     {ext(28), ext(28), ext(14), ext(14), ext(165)}},
    {"Alt with Ctrl and a letter: Alt with the letter",
     "\x1b\x01\x1b\x11\x1b\x1a",
     {ext(30), ext(16), ext(44)}},
    {"ESC before a watched key: the ESC key, and the key stays watched",
     "\x1b\x03\x1b\x13\x1b\x10",
     {kEsc, kBreak, kEsc, kPause, kEsc, kEcho}},
    {"ESC before the Italian keyboard's accented letters: Alt with their keys",
     "\x1b\xc3\xa8\x1b\xc3\xa9\x1b\xc3\xb2\x1b\xc3\xa0\x1b\xc3\xb9\x1b\xc3\xac\x1b\xc2\xb0",
     {ext(26), ext(26), ext(39), ext(40), ext(43), ext(131), ext(40)}},
    {"ESC before another character beyond ASCII is dropped",
     "\x1b\xe2\x82\xac\x1b\xc3\x9fx",
     {ch('x')}},
    {"ESC before a broken character is the ESC key", "\x1b\xc3x", {kEsc, ch('x')}},
};
INSTANTIATE_TEST_SUITE_P(AltKeys, CompleteInput, ::testing::ValuesIn(kAltKeys), what_name<Case>);

// The form is code:shifted;modifiers:event;text, closed by u, with parts that may be left out.
// Modifiers count from 1 as in the cursor sequences, so 69 is 1 + 64 + 4, Caps Lock with Ctrl, and
// code 99 is still Ctrl+C. An event of 3 is a release, which must not repeat the key. In the form
// closed by a tilde the modifiers come before the code: 27;5;99 is Ctrl+C again, while 27;5 has no
// code and is dropped.
const std::vector<Case> kReportedCodepoints{
    {"Pause key, and with Ctrl it is Break", "\x1b[57362u\x1b[57362;5u", {kPause, kBreak}},
    {"Ctrl+C, Ctrl+S, Ctrl+P", "\x1b[99;5u\x1b[115;5u\x1b[112;5u", {kBreak, kPause, kEcho}},
    {"Caps Lock changes nothing", "\x1b[99;69u", {kBreak}},
    {"plain code points", "\x1b[97u\x1b[224u", {ch('a'), ch(0x85)}},
    {"a code point outside the code page is a question mark",
     "\x1b[321u\x1b[321;2u",
     {ch('?'), ch('?')}},
    {"Shift, with and without the shifted key", "\x1b[97;2u\x1b[49:33;2u", {ch('A'), ch('!')}},
    {"the text field wins", "\x1b[97;1;65u", {ch('A')}},
    {"ESC, Enter, Tab and Backspace",
     "\x1b[27u\x1b[13u\x1b[9u\x1b[127u",
     {kEsc, ch(13), ch(9), ch(8)}},
    {"Ctrl and Alt with a letter", "\x1b[97;5u\x1b[97;3u", {ch(1), ext(30)}},
    {"Alt with Enter and with è", "\x1b[13;3u\x1b[232;3u", {ext(28), ext(26)}},
    {"a key release is dropped", "\x1b[97;1:3ux", {ch('x')}},
    {"a key without a character is dropped", "\x1b[57441u\x1b[97;9ux", {ch('x')}},
    {"a form without a code point is dropped", "\x1b[u\x1b[;5u\x1b[27;5~x", {ch('x')}},
    {"xterm's other-keys form", "\x1b[27;5;99~\x1b[27;2;65~", {kBreak, ch('A')}},
};
INSTANTIATE_TEST_SUITE_P(ReportedCodepoints, CompleteInput,
                         ::testing::ValuesIn(kReportedCodepoints), what_name<Case>);

// Unknown or unwanted sequences must vanish up to their last byte and no further, which the x
// after most of them proves. The mouse report takes exactly three bytes after its M, whatever they
// are, even 0xFF. A sequence broken off by a control byte or an ESC is dropped, but the byte that
// broke it is decoded: ESC [ 1 ; and then Enter gives 13. Pasted text loses only its markers.
const std::vector<Case> kDroppedWhole{
    {"unknown CSI", "\x1b[99z\x1b[E\x1b[1;5E\x1b[25~x", {ch('x')}},
    {"CSI with an intermediate byte", "\x1b[2 qx", {ch('x')}},
    {"unknown SS3", "\x1bOzx", {ch('x')}},
    {"mouse report", "\x1b[M !\"x", {ch('x')}},
    {"mouse report with high bytes", "\x1b[M\x20\xff\xfex", {ch('x')}},
    {"SGR mouse press and release", "\x1b[<0;12;5M\x1b[<0;12;5mx", {ch('x')}},
    {"focus in and out", "\x1b[I\x1b[Ox", {ch('x')}},
    {"bracketed paste markers", "\x1b[200~hi\x1b[201~", {ch('h'), ch('i')}},
    {"device attributes and cursor position reports", "\x1b[?62;22c\x1b[12;40Rx", {ch('x')}},
    {"OSC ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07x", {ch('x')}},
    {"OSC ended by ESC backslash", "\x1b]0;title\x1b\\x", {ch('x')}},
    {"DCS", "\x1bP1$r0m\x1b\\x", {ch('x')}},
    {"APC", "\x1b_Gi=1;OK\x1b\\x", {ch('x')}},
    {"linux console form with an unknown letter", "\x1b[[Zx", {ch('x')}},
    {"CSI cut short by a control byte", "\x1b[1;\r", {ch(13)}},
    {"CSI cut short by another sequence", "\x1b[1;5\x1b[B", {ext(80)}},
    {"OSC cut short by another sequence", "\x1b]0;t\x1b[A", {ext(72)}},
};
INSTANTIATE_TEST_SUITE_P(DroppedWhole, CompleteInput, ::testing::ValuesIn(kDroppedWhole),
                         what_name<Case>);

// ---------------------------------------------------------------------------------------------
// Unfinished input: held until the delay has passed since the last byte, then resolved.

struct TimeoutCase {
    const char* what;
    // Has to end with something the decoder must hold, since the test expects a running timeout
    // after the push for every case.
    std::string bytes;
    // Keys from the complete part before the held bytes, ready with no time passed.
    Keys at_once;
    // What the held bytes turn into when the delay is up; empty when they are dropped.
    Keys after_delay;
    // The terminal's ESCDELAY setting, which asks for the delay of kDelay; none: unset.
    const char* esc_delay_setting = "25";
};

std::ostream& operator<<(std::ostream& out, const TimeoutCase& c) {
    return out << primola::test_support::quoted_bytes(c.bytes);
}

class UnfinishedInput : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(UnfinishedInput, IsResolvedWhenTheDelayIsReached) {
    const TimeoutCase& c = GetParam();
    for (const auto& cuts : ways_to_cut(c.bytes)) {
        SCOPED_TRACE(describe(cuts));
        // The delay goes through esc_delay_from_setting, so the cases also check that "25" and a
        // missing setting both come to kDelay.
        KeyDecoder decoder(esc_delay_from_setting(c.esc_delay_setting));
        EXPECT_EQ(push_in_pieces(decoder, c.bytes, cuts), c.at_once);
        // The full delay is left: it starts with the last push, and no time has passed yet.
        EXPECT_EQ(decoder.ms_until_timeout(), kDelay);
        // One millisecond short of the delay nothing may come out, and the decoder must say that 1
        // is left. The next step reaches the delay exactly, and that is enough to resolve the
        // bytes.
        decoder.elapse(kDelay - 1);
        EXPECT_EQ(drain(decoder), Keys{});
        EXPECT_EQ(decoder.ms_until_timeout(), 1);
        decoder.elapse(1);
        EXPECT_EQ(drain(decoder), c.after_delay);
        EXPECT_EQ(decoder.ms_until_timeout(), std::nullopt);
        // A plain character afterwards shows that the decoder let go of the bytes. Had it still
        // been inside a CSI, the x would have been taken as the end of that sequence.
        decoder.push("x");
        EXPECT_EQ(drain(decoder), Keys{ch('x')});
    }
}

// When the delay is up, held bytes that make a key by themselves become that key: ESC, ESC O as
// Alt+O, ESC P as Alt+P, ESC ESC as Alt+ESC. Longer beginnings, and characters cut short, are
// dropped without a key. ESC before a lone C3 gives the ESC key and loses the C3.
const std::vector<TimeoutCase> kUnfinished{
    {"lone ESC", "\x1b", {}, {kEsc}},
    {"lone ESC on a terminal without an ESCDELAY setting", "\x1b", {}, {kEsc}, nullptr},
    {"ESC after a character", "a\x1b", {ch('a')}, {kEsc}},
    {"ESC bracket", "\x1b[", {}, {}},
    {"unfinished CSI", "\x1b[1;5", {}, {}},
    {"unfinished linux console form", "\x1b[[", {}, {}},
    {"unfinished mouse report", "\x1b[M ", {}, {}},
    {"ESC O alone is Alt+O", "\x1bO", {}, {ext(24)}},
    {"unfinished SS3 with a modifier", "\x1bO5", {}, {}},
    {"ESC P alone is Alt+P", "\x1bP", {}, {ext(25)}},
    {"ESC ESC alone is Alt+ESC", "\x1b\x1b", {}, {ext(1)}},
    {"ESC ESC bracket", "\x1b\x1b[", {}, {}},
    {"ESC before an unfinished character", "\x1b\xc3", {}, {kEsc}},
    {"unfinished DCS", "\x1bPab", {}, {}},
    {"unfinished OSC", "\x1b]0;tit", {}, {}},
    {"OSC waiting for its backslash", "\x1b]0;t\x1b", {}, {}},
    {"lone UTF-8 lead byte", "\xc3", {}, {}},
    {"unfinished three-byte character after a character", "x\xe2\x82", {ch('x')}, {}},
};
INSTANTIATE_TEST_SUITE_P(Unfinished, UnfinishedInput, ::testing::ValuesIn(kUnfinished),
                         what_name<TimeoutCase>);

// The waits add up to 60 ms, well over the delay, but no single gap is longer than 20. Each push
// starts the delay anew, so the pieces still join into ESC [ 1 ; 5 A, which is Ctrl with the up
// arrow, 141.
TEST(KeyDecoderDelay, CountsFromTheLastByte) {
    KeyDecoder decoder(kDelay);
    decoder.push("\x1b");
    decoder.elapse(20);
    decoder.push("[");
    EXPECT_EQ(decoder.ms_until_timeout(), kDelay);
    decoder.elapse(20);
    decoder.push("1;5");
    decoder.elapse(20);
    EXPECT_EQ(drain(decoder), Keys{});
    decoder.push("A");
    EXPECT_EQ(drain(decoder), Keys{ext(141)});
    EXPECT_EQ(decoder.ms_until_timeout(), std::nullopt);
}

// Four waits of 6 make 24, one short of the delay, and the last 1 completes it. Waits between
// pushes are summed, so a caller may report time in small steps.
TEST(KeyDecoderDelay, AddsUpShortWaits) {
    KeyDecoder decoder(kDelay);
    decoder.push("\x1b");
    for (int i = 0; i < 4; ++i)
        decoder.elapse(6);
    EXPECT_EQ(drain(decoder), Keys{});
    decoder.elapse(1);
    EXPECT_EQ(drain(decoder), Keys{kEsc});
}

// The 1000 ms pass while nothing is held and must not be charged to the ESC that comes later: 24
// ms after it, it is still waiting.
TEST(KeyDecoderDelay, TimeWithNothingHeldDoesNotCount) {
    KeyDecoder decoder(kDelay);
    EXPECT_EQ(decoder.ms_until_timeout(), std::nullopt);
    decoder.elapse(1000);
    decoder.push("\x1b");
    decoder.elapse(kDelay - 1);
    EXPECT_EQ(drain(decoder), Keys{});
}

TEST(KeyDecoderDelay, FollowsTheChosenDelay) {
    // The second number is the longest wait that must give nothing, one less than the delay. For a
    // delay of 1 that is 0, so an elapse(0) there must not release the ESC.
    struct {
        int delay;
        int last_quiet_wait;
    } const delays[]{{100, 99}, {1, 0}};
    for (const auto& [delay, last_quiet_wait] : delays) {
        KeyDecoder decoder(delay);
        decoder.push("\x1b");
        decoder.elapse(last_quiet_wait);
        EXPECT_EQ(drain(decoder), Keys{}) << delay;
        decoder.elapse(1);
        EXPECT_EQ(drain(decoder), Keys{kEsc}) << delay;
    }
    // With no delay the ESC is still held after the push: the timeout reads 0, not empty, and it
    // takes an elapse(0) to let the key out. A caller must therefore report time even when none
    // has passed.
    KeyDecoder no_delay(0);
    no_delay.push("\x1b");
    EXPECT_EQ(no_delay.ms_until_timeout(), 0);
    no_delay.elapse(0);
    EXPECT_EQ(drain(no_delay), Keys{kEsc});
}

// ---------------------------------------------------------------------------------------------
// Over-long sequences are capped and the rest of them swallowed.

TEST(KeyDecoderLimits, OverLongSequencesAreDroppedWhole) {
    // The ;2m comes after the 300 digits to check that the decoder, having given up storing the
    // sequence, still looks for its end: without that, these characters would turn up as keys.
    const std::string long_parameters = "\x1b[" + std::string(300, '1') + ";2m";
    const std::string long_osc = "\x1b]52;c;" + std::string(20000, 'Q');
    const Case cases[]{
        {"long CSI", long_parameters + "x", {ch('x')}},
        {"long OSC ended by BEL", long_osc + "\x07x", {ch('x')}},
        {"long OSC ended by ESC backslash", long_osc + "\x1b\\x", {ch('x')}},
        {"long OSC ended by a sequence", long_osc + "\x1b[A", {ext(72)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only two ways of feeding here, whole and byte by byte. Cutting more than 20,000 bytes at
        // every position would push some 400 million bytes for each long case.
        std::vector<std::size_t> every_byte;
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut)
            every_byte.push_back(cut);
        for (const auto& cuts : {std::vector<std::size_t>{}, every_byte}) {
            KeyDecoder decoder(kDelay);
            EXPECT_EQ(push_in_pieces(decoder, c.bytes, cuts), c.keys);
            EXPECT_EQ(decoder.ms_until_timeout(), std::nullopt);
        }
    }
}

// One start is a CSI without a final byte, the other a DCS without a terminator. Although too
// long, both must count as held, with a running timeout, or the decoder would go on swallowing
// keys for ever.
TEST(KeyDecoderLimits, AnOverLongSequenceThatNeverEndsIsLeftAfterTheDelay) {
    for (const std::string& start :
         {"\x1b[" + std::string(300, '1'), "\x1bP" + std::string(9000, 'q')}) {
        KeyDecoder decoder(kDelay);
        decoder.push(start);
        EXPECT_EQ(decoder.ms_until_timeout(), kDelay);
        decoder.elapse(kDelay);
        decoder.push("x");
        EXPECT_EQ(drain(decoder), Keys{ch('x')});
    }
}

// ---------------------------------------------------------------------------------------------
// Sequences added from the terminal's description.

struct AddedCase {
    const char* what;
    // A list and not a map, because the order of the additions matters: when the same bytes are
    // added twice, the later key counts.
    std::vector<std::pair<std::string, KeyEvent>> added;
    std::string bytes;
    Keys at_once;
    Keys after_delay;
};

std::ostream& operator<<(std::ostream& out, const AddedCase& c) {
    return out << primola::test_support::quoted_bytes(c.bytes);
}

class AddedSequences : public ::testing::TestWithParam<AddedCase> {};

TEST_P(AddedSequences, AreMatchedLongestFirst) {
    const AddedCase& c = GetParam();
    for (const auto& cuts : ways_to_cut(c.bytes)) {
        SCOPED_TRACE(describe(cuts));
        KeyDecoder decoder(kDelay);
        // The sequences are added to every new decoder before its first byte, with the key of each
        // passed along.
        for (const auto& [bytes, key] : c.added)
            decoder.add_sequence(bytes, key);
        EXPECT_EQ(push_in_pieces(decoder, c.bytes, cuts), c.at_once);
        decoder.elapse(kDelay);
        EXPECT_EQ(drain(decoder), c.after_delay);
    }
}

// A shorter sequence has to wait while a longer one could still follow. With ESC X and ESC X Y
// both added, ESC X alone gives nothing until the delay is up; a z after it settles the matter at
// once as 63 and z. The length decides before the origin does: the built-in ESC [ 1 ; 5 A beats an
// added ESC [ 1, but at equal length the added one wins, as 0x7F shows by giving 127 in place of
// Backspace.
const std::vector<AddedCase> kAdded{
    {"an added sequence wins over the built-in one",
     {{"\x1b[A", ext(80)}},
     "\x1b[A",
     {ext(80)},
     {}},
    {"a sequence unknown to the table", {{"\x1b[99z", ext(59)}}, "\x1b[99z", {ext(59)}, {}},
    {"the last addition for the same bytes counts",
     {{"\x1b[99z", ext(59)}, {"\x1b[99z", ext(60)}},
     "\x1b[99z",
     {ext(60)},
     {}},
    {"the longer of two added sequences",
     {{"\x1bX", ext(63)}, {"\x1bXY", ext(64)}},
     "\x1bXY",
     {ext(64)},
     {}},
    {"the shorter one when the longer does not follow",
     {{"\x1bX", ext(63)}, {"\x1bXY", ext(64)}},
     "\x1bXz",
     {ext(63), ch('z')},
     {}},
    {"the shorter one after the delay",
     {{"\x1bX", ext(63)}, {"\x1bXY", ext(64)}},
     "\x1bX",
     {},
     {ext(63)}},
    {"a longer built-in sequence wins over a shorter added one",
     {{"\x1b[1", ext(99)}},
     "\x1b[1;5A",
     {ext(141)},
     {}},
    {"an added sequence that is not an escape", {{"\x7f", ch(127)}}, "\x7f", {ch(127)}, {}},
};
INSTANTIATE_TEST_SUITE_P(Added, AddedSequences, ::testing::ValuesIn(kAdded), what_name<AddedCase>);

// ---------------------------------------------------------------------------------------------
// The terminal's answers: taken out of the keys and handed on as reports, however they are cut.

using Reports = std::vector<TerminalReport>;

struct ReportCase {
    const char* what;
    std::string bytes;
    // Keys and reports come from two separate queues, so a case fixes the order within each but
    // not how the two interleave.
    Keys keys;
    Reports reports;
};

std::ostream& operator<<(std::ostream& out, const ReportCase& c) {
    return out << primola::test_support::quoted_bytes(c.bytes);
}

// The counterpart of drain() for next_report(): it empties the reports and leaves the keys where
// they are.
Reports drain_reports(KeyDecoder& decoder) {
    Reports reports;
    while (const auto report = decoder.next_report())
        reports.push_back(*report);
    return reports;
}

class TerminalAnswers : public ::testing::TestWithParam<ReportCase> {};

TEST_P(TerminalAnswers, AreReportsAndNotKeys) {
    const ReportCase& c = GetParam();
    for (const auto& cuts : ways_to_cut(c.bytes)) {
        SCOPED_TRACE(describe(cuts));
        KeyDecoder decoder(kDelay);
        EXPECT_EQ(push_in_pieces(decoder, c.bytes, cuts), c.keys);
        // Checked without any elapse(), so a complete answer must be reported as soon as its last
        // byte is in.
        EXPECT_EQ(drain_reports(decoder), c.reports);
    }
}

constexpr TerminalReport cursor_style(int style) {
    return {TerminalReport::Kind::CursorStyle, style};
}
constexpr TerminalReport kNoCursorStyle{TerminalReport::Kind::NoCursorStyle};
constexpr TerminalReport kDeviceAttributes{TerminalReport::Kind::DeviceAttributes};

// The digit before $r does not decide: with either 1 or 0 a style that follows is taken. An answer
// with no setting in it, or with a style such as 9, becomes NoCursorStyle, so whoever asked still
// hears that an answer came. A report on another setting gives neither a key nor a report. In the
// last row the first c closes the device attributes and the second is a typed letter.
const std::vector<ReportCase> kAnswers{
    {"xterm's steady block", "\x1bP1$r2 q\x1b\\", {}, {cursor_style(2)}},
    {"the other validity marker", "\x1bP0$r4 q\x1b\\", {}, {cursor_style(4)}},
    {"the terminal's own default", "\x1bP1$r0 q\x1b\\", {}, {cursor_style(0)}},
    {"a request found invalid", "\x1bP0$r\x1b\\", {}, {kNoCursorStyle}},
    {"a style out of range", "\x1bP1$r9 q\x1b\\", {}, {kNoCursorStyle}},
    {"a report on another setting is no answer", "\x1bP1$r0m\x1b\\x", {ch('x')}, {}},
    {"the device attributes", "\x1b[?62;22c", {}, {kDeviceAttributes}},
    {"answers amid typed keys",
     "a\x1bP1$r3 q\x1b\\b\x1b[?1;2cc",
     {ch('a'), ch('b'), ch('c')},
     {cursor_style(3), kDeviceAttributes}},
};
INSTANTIATE_TEST_SUITE_P(Answers, TerminalAnswers, ::testing::ValuesIn(kAnswers),
                         what_name<ReportCase>);

// ---------------------------------------------------------------------------------------------
// The answers the program asked for, cut anywhere by a slow link: held, never keys, however long
// the gap up to the answer wait; a lone ESC is the ESC key only once that wait is over.

// xterm's answers to the start's questions: the cursor style, then the device attributes.
const std::string kStartAnswers = "\x1bP1$r2 q\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

struct GapCase {
    const char* what;
    // Must stay below kAnswerWaitMs, because the test expects the answers to be still awaited once
    // the gap has passed.
    int gap_ms;
};

class AwaitedAnswers : public ::testing::TestWithParam<GapCase> {};

TEST_P(AwaitedAnswers, CutAtAnyByteWithAGapAreNoKeys) {
    const int gap = GetParam().gap_ms;
    // Both parts have at least one byte, so every cut falls inside an answer or exactly between
    // the two.
    for (std::size_t cut = 1; cut < kStartAnswers.size(); ++cut) {
        SCOPED_TRACE("cut before " + std::to_string(cut));
        KeyDecoder decoder(kDelay);
        decoder.await_answers();
        decoder.push(std::string_view(kStartAnswers).substr(0, cut));
        // The gaps are all longer than kDelay, so the usual delay would have resolved the held
        // bytes here and turned a lone ESC into a key.
        decoder.elapse(gap);
        EXPECT_EQ(drain(decoder), Keys{});
        // This holds also for the cut between the two answers: the cursor style alone does not end
        // the wait, the device attributes do.
        EXPECT_TRUE(decoder.awaiting_answers());
        decoder.push(std::string_view(kStartAnswers).substr(cut));
        // A whole answer wait more must bring out nothing, so no byte of the answers was left
        // behind to become a key later.
        decoder.elapse(kAnswerWaitMs);
        EXPECT_EQ(drain(decoder), Keys{});
        EXPECT_EQ(drain_reports(decoder), (Reports{cursor_style(2), kDeviceAttributes}));
        EXPECT_FALSE(decoder.awaiting_answers());
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, AwaitedAnswers,
                         ::testing::Values(GapCase{"a short gap", 50}, GapCase{"a long gap", 500},
                                           GapCase{"the longest gap", kAnswerWaitMs - 1}),
                         what_name<GapCase>);

TEST(AwaitedAnswers, ALoneEscIsTheEscKeyOnlyAfterTheAnswerWait) {
    KeyDecoder decoder(kDelay);
    decoder.await_answers();
    decoder.push("\x1b");
    // A lone ESC may be the first byte of an answer, so it is held for the answer wait and not for
    // the 25 ms of kDelay.
    EXPECT_EQ(decoder.ms_until_timeout(), kAnswerWaitMs);
    decoder.elapse(kAnswerWaitMs - 1);
    EXPECT_EQ(drain(decoder), Keys{});
    decoder.elapse(1);
    EXPECT_EQ(drain(decoder), Keys{kEsc});
    EXPECT_FALSE(decoder.awaiting_answers()) << "the answer that did not come is not awaited";
    // Giving up the wait also brings back the usual delay: the next ESC is held for kDelay again.
    decoder.push("\x1b");
    EXPECT_EQ(decoder.ms_until_timeout(), kDelay);
}

TEST(AwaitedAnswers, KeysThatCannotBeginAnAnswerAreAsQuickAsEver) {
    KeyDecoder decoder(kDelay);
    decoder.await_answers();
    // All three keys are ready without any elapse(). They also end the wait, so the unfinished CSI
    // pushed next is held for kDelay only.
    decoder.push("a\x1b[A\x1bOB");
    EXPECT_EQ(drain(decoder), (Keys{ch('a'), ext(72), ext(80)}));
    decoder.push("\x1b[1");
    EXPECT_EQ(decoder.ms_until_timeout(), kDelay);
}

TEST(AwaitedAnswers, AnEscTypedBeforeTheAnswerStaysTheEscKey) {
    // Starts at 0, unlike the test above: the first part is then empty, and the typed ESC alone
    // waits through both pauses.
    for (std::size_t cut = 0; cut < kStartAnswers.size(); ++cut) {
        SCOPED_TRACE("answer cut before " + std::to_string(cut));
        KeyDecoder decoder(kDelay);
        decoder.await_answers();
        // The typed ESC and the ESC that opens the answer stand side by side, which would
        // otherwise read as Alt+ESC. The pauses of 300 and 200 ms stay within the answer wait, so
        // the first ESC must come out as one key and the answers stay whole.
        decoder.push("\x1b");
        decoder.elapse(300);
        decoder.push(std::string_view(kStartAnswers).substr(0, cut));
        decoder.elapse(200);
        decoder.push(std::string_view(kStartAnswers).substr(cut));
        EXPECT_EQ(drain(decoder), Keys{kEsc});
        EXPECT_EQ(drain_reports(decoder), (Reports{cursor_style(2), kDeviceAttributes}));
    }
}

TEST(AwaitedAnswers, ABeginningThatIsNotCompletedIsGivenUp) {
    KeyDecoder decoder(kDelay);
    decoder.await_answers();
    // The beginning of a cursor style answer, broken off after the style. When the wait is over it
    // is dropped whole: neither Alt+P nor its characters may appear as keys.
    decoder.push("\x1bP1$r2");
    decoder.elapse(kAnswerWaitMs);
    EXPECT_EQ(drain(decoder), Keys{});
    EXPECT_FALSE(decoder.awaiting_answers());
    decoder.push("x");
    EXPECT_EQ(drain(decoder), Keys{ch('x')});
}

// The answers are awaited a second from the questions at most, however the time passes: a
// terminal that never answers has ESC at the usual delay from then on.
TEST(AwaitedAnswers, AreAwaitedASecondInAllAtMost) {
    KeyDecoder decoder(kDelay);
    decoder.await_answers();
    decoder.elapse(600);  // nothing held: the time counts all the same
    EXPECT_TRUE(decoder.awaiting_answers());
    EXPECT_EQ(decoder.answers_wait_left_ms(), kAnswerWaitMs - 600);
    decoder.push("\x1b");
    // The ESC gets what is left of the wait, not a new wait of its own, so keys typed late cannot
    // stretch the total.
    EXPECT_EQ(decoder.ms_until_timeout(), kAnswerWaitMs - 600);
    decoder.elapse(kAnswerWaitMs - 600);
    EXPECT_EQ(drain(decoder), Keys{kEsc});
    EXPECT_FALSE(decoder.awaiting_answers());
    EXPECT_EQ(decoder.answers_wait_left_ms(), 0);
    decoder.push("\x1b");
    EXPECT_EQ(decoder.ms_until_timeout(), kDelay);

    // The same with no byte at all: time alone ends the wait, and the first ESC afterwards has the
    // usual delay.
    KeyDecoder never_answered(kDelay);
    never_answered.await_answers();
    never_answered.elapse(kAnswerWaitMs);
    EXPECT_FALSE(never_answered.awaiting_answers());
    never_answered.push("\x1b");
    EXPECT_EQ(never_answered.ms_until_timeout(), kDelay);
}

// A wait handed on from the program before goes on for the time it had left.
TEST(AwaitedAnswers, AWaitHandedOnLastsWhatWasLeftOfIt) {
    KeyDecoder decoder(kDelay);
    // The argument replaces the full wait, so the held ESC times out after 150 ms. Handing on 0
    // means nothing is awaited from the start.
    decoder.await_answers(150);
    decoder.push("\x1b");
    EXPECT_EQ(decoder.ms_until_timeout(), 150);
    KeyDecoder none_left(kDelay);
    none_left.await_answers(0);
    EXPECT_FALSE(none_left.awaiting_answers());
}

// The first key that no answer can begin with ends the wait: the answers come before the keys
// typed after the questions, so a terminal that has not answered by then never will.
struct FirstKeyCase {
    const char* what;
    std::string bytes;
    Keys keys;
    // What awaiting_answers() must say right after the push, before any time has passed.
    bool still_awaited;
};

std::ostream& operator<<(std::ostream& out, const FirstKeyCase& c) {
    return out << primola::test_support::quoted_bytes(c.bytes);
}

class FirstKeyWhileAwaited : public ::testing::TestWithParam<FirstKeyCase> {};

TEST_P(FirstKeyWhileAwaited, EndsTheWaitUnlessItMayBeginAnAnswer) {
    const FirstKeyCase& c = GetParam();
    KeyDecoder decoder(kDelay);
    decoder.await_answers();
    decoder.push(c.bytes);
    EXPECT_EQ(drain(decoder), c.keys);
    EXPECT_EQ(decoder.awaiting_answers(), c.still_awaited);
    // Where the wait has ended, a new ESC must be back at the usual delay; this checks the effect
    // and not just the flag.
    if (!c.still_awaited) {
        decoder.push("\x1b");
        EXPECT_EQ(decoder.ms_until_timeout(), kDelay);
    }
}

// Every row that ends the wait gives its key at once, even Alt with x, since ESC x cannot start an
// answer. The two rows that keep it are those with an ESC that might belong to one. In the first
// of these a cursor style answer does arrive, but the device attributes are still to come, so the
// wait goes on.
const std::vector<FirstKeyCase> kFirstKeys{
    {"a letter", "Z", {ch('Z')}, false},
    {"Enter", "\r", {ch(13)}, false},
    {"the break key", "\x03", {kBreak}, false},
    {"the pause key", "\x13", {kPause}, false},
    {"an arrow", "\x1b[A", {ext(72)}, false},
    {"Alt with a letter", "\x1bx", {ext(45)}, false},
    {"a letter beyond ASCII", "\xc3\xa9", {ch(130)}, false},
    {"ESC typed before an answer", "\x1b\x1bP1$r2 q\x1b\\", {kEsc}, true},
    {"a lone ESC, held", "\x1b", {}, true},
};
INSTANTIATE_TEST_SUITE_P(Keys, FirstKeyWhileAwaited, ::testing::ValuesIn(kFirstKeys),
                         what_name<FirstKeyCase>);

// ESC just before the device attributes, in one read: one ESC key and one answer.
TEST(AwaitedAnswers, EscJustBeforeTheDeviceAttributesIsOneEscAndOneAnswer) {
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "in one read" : "the answer cut after its ESC");
        KeyDecoder decoder(kDelay);
        decoder.await_answers();
        if (whole) {
            decoder.push("\x1b\x1b[?62;22c");
        } else {
            decoder.push("\x1b\x1b");
            // The 10 ms are shorter than kDelay; this case is about the cut between the two ESCs
            // and the rest, not about a timeout.
            decoder.elapse(10);
            decoder.push("[?62;22c");
        }
        EXPECT_EQ(drain(decoder), Keys{kEsc});
        EXPECT_EQ(drain_reports(decoder), Reports{kDeviceAttributes});
        // No time limit was reached here: the device attributes themselves closed the wait.
        EXPECT_FALSE(decoder.awaiting_answers());
    }
}

// ESC typed just before the answers, whose first byte then waits half a second for the rest.
TEST(AwaitedAnswers, EscWithTheAnswersFirstByteWaitsForTheRest) {
    KeyDecoder decoder(kDelay);
    decoder.await_answers();
    // The first ESC is the typed key, the second the first byte of the answers. That is why the
    // rest is pushed from position 1 on.
    decoder.push("\x1b\x1b");
    decoder.elapse(500);
    decoder.push(std::string_view(kStartAnswers).substr(1));
    EXPECT_EQ(drain(decoder), Keys{kEsc});
    EXPECT_EQ(drain_reports(decoder), (Reports{cursor_style(2), kDeviceAttributes}));
}

// Two ESCs a moment apart while the answers are awaited are two ESC keys, never Alt+ESC and never
// bytes of an answer.
TEST(AwaitedAnswers, TwoEscsAMomentApartAreTwoEscKeys) {
    KeyDecoder decoder(kDelay);
    decoder.await_answers();
    decoder.elapse(100);
    decoder.push("\x1b");
    // Together 700 ms since the wait began, so the first ESC is still held when the second
    // arrives. The second pushes it out as a key at once and is then held itself, as it might open
    // an answer.
    decoder.elapse(600);
    decoder.push("\x1b");
    EXPECT_EQ(drain(decoder), Keys{kEsc});
    // With the wait over, the second ESC is a key too.
    decoder.elapse(kAnswerWaitMs);
    EXPECT_EQ(drain(decoder), Keys{kEsc});
    EXPECT_FALSE(decoder.awaiting_answers());
}

// With no answer awaited ESC ESC P is Alt+ESC and the letter, as the linux console sends Alt+ESC;
// awaited, the first ESC is the ESC key and ESC P the beginning of the answer.
TEST(AwaitedAnswers, EscEscPIsAltEscAndPWhenNoAnswerIsAwaited) {
    KeyDecoder plain(kDelay);
    // Once ESC ESC has been taken as Alt+ESC, the P is a plain letter and nothing stays held,
    // although ESC P alone would be kept as a possible DCS.
    plain.push("\x1b\x1bP");
    EXPECT_EQ(drain(plain), (Keys{ext(1), ch('P')}));
    EXPECT_EQ(plain.ms_until_timeout(), std::nullopt);

    KeyDecoder awaiting(kDelay);
    awaiting.await_answers();
    awaiting.push("\x1b\x1bP");
    // Only the first ESC comes out. ESC P is held without a key, and the wait goes on.
    EXPECT_EQ(drain(awaiting), Keys{kEsc});
    EXPECT_TRUE(awaiting.awaiting_answers());
}

// ---------------------------------------------------------------------------------------------
// Random bytes: no fault, the same keys however they arrive, and a fresh start after the delay.

std::string random_bytes(std::mt19937& random) {
    // Bytes that sequences and multi-byte characters are made of, so that random strings often run
    // into half-built ones. ESC stands for 3 of the 23 entries, to be drawn more often than the
    // others.
    static constexpr std::string_view kLikely = "\x1b\x1b\x1b[[O;;0125~uPM]\x07\\\xc3\xe2\x80\xa0";
    // Both ends are included, so empty strings occur as well.
    std::uniform_int_distribution<int> length(0, 40);
    // Drawn as int and cast later, because the standard does not define this distribution for
    // character types.
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::uniform_int_distribution<std::size_t> likely(0, kLikely.size() - 1);
    std::bernoulli_distribution pick_likely(0.6);
    std::string bytes;
    // The length is drawn once, before the first byte, and n counts it down.
    for (int n = length(random); n > 0; --n) {
        bytes +=
            pick_likely(random) ? kLikely[likely(random)] : static_cast<char>(any_byte(random));
    }
    return bytes;
}

TEST(KeyDecoderRandomInput, ResynchronisesAfterTheDelay) {
    // A fixed seed makes a failing round come back on the next run. The distributions may draw
    // differently under another standard library, so the failure messages print the bytes
    // themselves.
    std::mt19937 random(20240611);
    // From 0 to 30 ms, on both sides of the 25 ms delay: some pieces join the one before, others
    // arrive after it was given up.
    std::uniform_int_distribution<int> wait(0, kDelay + 5);
    std::uniform_int_distribution<std::size_t> piece(1, 6);
    for (int round = 0; round < 3000; ++round) {
        const std::string garbage = random_bytes(random);
        KeyDecoder decoder(kDelay);
        for (std::size_t from = 0; from < garbage.size();) {
            // Cuts the last piece to what is left, so that from ends exactly at the size and the
            // loop stops.
            const std::size_t size = std::min(piece(random), garbage.size() - from);
            decoder.push(std::string_view(garbage).substr(from, size));
            decoder.elapse(wait(random));
            from += size;
        }
        // After one full delay with no new byte nothing may be held, whatever the garbage was. The
        // keys it gave are drained unseen, since no particular ones are expected.
        decoder.elapse(kDelay);
        drain(decoder);
        ASSERT_EQ(decoder.ms_until_timeout(), std::nullopt) << ::testing::PrintToString(garbage);
        // An a that comes out as itself, and alone, proves that no unfinished sequence was left to
        // swallow it or change it.
        decoder.push("a");
        ASSERT_EQ(drain(decoder), Keys{ch('a')}) << ::testing::PrintToString(garbage);
    }
}

TEST(KeyDecoderRandomInput, GivesTheSameKeysHoweverTheBytesArrive) {
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const std::string garbage = random_bytes(random);
        std::vector<std::size_t> every_byte;
        for (std::size_t cut = 1; cut < garbage.size(); ++cut)
            every_byte.push_back(cut);
        KeyDecoder whole(kDelay);
        KeyDecoder bytewise(kDelay);
        // No time passes during either feeding, so a difference between the two decoders can come
        // only from where the bytes were cut.
        const Keys whole_at_once = push_in_pieces(whole, garbage, {});
        ASSERT_EQ(push_in_pieces(bytewise, garbage, every_byte), whole_at_once)
            << ::testing::PrintToString(garbage);
        // The held rest must also resolve alike: both decoders get the same delay, and what comes
        // out afterwards is compared again.
        whole.elapse(kDelay);
        bytewise.elapse(kDelay);
        ASSERT_EQ(drain(bytewise), drain(whole)) << ::testing::PrintToString(garbage);
    }
}

}  // namespace
}  // namespace primola
