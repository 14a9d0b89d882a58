// SPDX-License-Identifier: GPL-3.0-or-later
// The real QUIRNO.EXE in a pseudo-terminal with notes files nobody wrote by hand in its folder:
// random bytes, one line of 100 MB, 10,000 items. It shows its first page or ends with the
// fatal report of the file that ran out, and its memory stays small whatever the file holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

#if defined(__SANITIZE_ADDRESS__)
#define PRIMOLA_E2E_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRIMOLA_E2E_SANITIZED 1
#endif
#endif

namespace primola::e2e {

using namespace primola::harness;
using namespace std::chrono_literals;

namespace {

const std::string kInputPastEnd = "Input past end of file in module QUIRNO   at address 0005:0020";

class NotesFilesInTerminal : public ::testing::Test {
  protected:
    void write_notes(const std::string& bytes) {
        std::ofstream out(folder.path() / "QUIRNO", std::ios::binary);
        out << bytes;
        ASSERT_TRUE(out.good());
    }

    // The viewer started on its own in the folder, as the menu would start it.
    std::unique_ptr<PtyTerminal> start_viewer() const {
        PtyOptions options;
        options.program = (folder.path() / "QUIRNO.EXE").string();
        options.cwd = folder.path().string();
        options.env = {{"PRIMOLA_PRINTER", (folder.path() / "STAMPA.TXT").string()}};
        return std::make_unique<PtyTerminal>(options);
    }

    // The command line drawn under the page, the cursor after its prompt.
    static bool command_waits(const PtyTerminal& t) { return notes_command_waits(t); }

    // The fatal report on the screen cleared at start-up, answered; the program has ended, and
    // the line after the end names the file by its whole path.
    void expect_input_past_end(PtyTerminal& t, std::chrono::milliseconds timeout) const {
        ASSERT_TRUE(t.wait_until(key_prompt_shown, timeout)) << t.dump();
        EXPECT_EQ(t.row_text(2, true), kInputPastEnd) << t.dump();
        answer_key_prompt(t);
        EXPECT_EQ(t.wait_exit(5s), 255);
        EXPECT_TRUE(t.cooked());
        const std::string named = (std::filesystem::canonical(folder.path()) / "QUIRNO").string() +
                                  ": il testo finisce senza la riga ***";
        EXPECT_NE(t.screen_text().find(named), std::string::npos) << t.dump();
    }

    // From the page to the menu with "m", and out of the suite with ESC.
    static void leave_through_the_menu(PtyTerminal& t) {
        t.send("m\r");
        ASSERT_TRUE(t.wait_until(menu_drawn)) << t.dump();
        t.send("\x1b");
        EXPECT_EQ(t.wait_exit(5s), 0);
        EXPECT_TRUE(t.cooked());
    }

    SuiteFolder folder{PRIMOLA_SUITE_DIR, {"PRIMOLA.EXE", "QUIRNO.EXE"}};
};

// Any byte at all, '*' aside so that no marker can arise; a Ctrl-Z after 200 bytes ends the
// file before it can hold 262 items.
TEST_F(NotesFilesInTerminal, RandomBytesEndingEarlyEndWithInputPastEnd) {
    std::mt19937 random(611);
    std::string bytes(4000, ' ');
    for (char& byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
        if (byte == '*') byte = '+';
    }
    bytes[200] = '\x1A';
    write_notes(bytes);
    auto t = start_viewer();
    expect_input_past_end(*t, 5s);
}

// Random text with a separator in every few characters, so more items than the text has slots,
// and no control code that would act on the screen: page 1 begins with the first item.
TEST_F(NotesFilesInTerminal, RandomTextWithManyItemsShowsThePage) {
    static const std::string kPieces[] = {
        "a", "z", "7", " ", "\t", ",", "\r\n", "\n", "\x8A", "\xC9", std::string(1, '\0'), "-"};
    std::mt19937 random(612);
    std::string bytes = "\"prima voce\"\r\n";
    while (bytes.size() < 20'000)
        bytes += kPieces[random() % std::size(kPieces)];
    write_notes(bytes);
    auto t = start_viewer();
    ASSERT_TRUE(t->wait_until(command_waits)) << t->dump();
    EXPECT_EQ(t->text_at(2, 8, 10), "prima voce");
    EXPECT_EQ(t->text_at(1, 2, 1), "╔");
    leave_through_the_menu(*t);
}

TEST_F(NotesFilesInTerminal, OneLineOf100MegabytesEndsWithInputPastEndInLittleMemory) {
    {
        std::ofstream out(folder.path() / "QUIRNO", std::ios::binary);
        const std::string block(1 << 16, 'x');
        for (int i = 0; i < 1600; ++i)
            out << block;
        ASSERT_TRUE(out.good());
    }
    auto t = start_viewer();
    expect_input_past_end(*t, 60s);
    ASSERT_TRUE(t->usage());
#ifndef PRIMOLA_E2E_SANITIZED
    // The program's whole peak, the terminal library included: the file passes through a
    // buffer of its own size in no part.
    constexpr long kMostKiB = 8 * 1024;
    EXPECT_LT(t->usage()->ru_maxrss, kMostKiB);
#endif
}

TEST_F(NotesFilesInTerminal, TenThousandItemsShowTheirFirstTwentyOnPageOne) {
    std::string bytes;
    for (int item = 1; item <= 10'000; ++item)
        bytes += "\"voce " + std::to_string(item) + "\"\r\n";
    write_notes(bytes);
    auto t = start_viewer();
    ASSERT_TRUE(t->wait_until(command_waits)) << t->dump();
    // Lines 2 and 20 lie on the frame's separators, which stay in view after the text.
    for (int line = 1; line <= 20; ++line) {
        const std::string item = "voce " + std::to_string(line);
        const std::string after = line == 2 || line == 20 ? "─" : " ";
        EXPECT_EQ(t->text_at(line + 1, 8, static_cast<int>(item.size()) + 1), item + after)
            << "line " << line << "\n"
            << t->dump();
    }
    leave_through_the_menu(*t);
}

}  // namespace
}  // namespace primola::e2e
