// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/printer_setting.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace primola {
namespace {

// One table-driven test of how a printer setting becomes a destination: an unset or empty one
// gives the system default, a "cups:" prefix a spooler queue, a leading "|" a command, and other
// text a path.
TEST(PrinterSetting, NamesTheSpoolerADeviceAFileOrACommand) {
    using Kind = PrinterDestination::Kind;
    // The prefix counts only at the very start, so "./cups:Ufficio" stays a path. Only the first
    // "|" is removed; the blank after it stays.
    const std::vector<std::pair<const char*, PrinterDestination>> cases{
        {nullptr, {Kind::SystemDefault, ""}},
        {"", {Kind::SystemDefault, ""}},
        {"cups:Ufficio", {Kind::Spooler, "Ufficio"}},
        {"cups:Ufficio/bozza", {Kind::Spooler, "Ufficio/bozza"}},
        {"cups:", {Kind::Spooler, ""}},
        {"./cups:Ufficio", {Kind::Path, "./cups:Ufficio"}},
        {"/dev/usb/lp0", {Kind::Path, "/dev/usb/lp0"}},
        {"stampa.txt", {Kind::Path, "stampa.txt"}},
        {"|lp -o raw", {Kind::Command, "lp -o raw"}},
        {"| iconv -f CP437 -t UTF-8 | lp", {Kind::Command, " iconv -f CP437 -t UTF-8 | lp"}},
    };
    for (const auto& [setting, destination] : cases) {
        EXPECT_EQ(printer_destination(setting), destination) << (setting ? setting : "unset");
    }
}

}  // namespace
}  // namespace primola
