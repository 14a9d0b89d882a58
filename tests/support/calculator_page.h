// SPDX-License-Identifier: GPL-3.0-or-later
// A calculator's page cycles on the in-memory terminal, with a menu program to hand over to.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/program.h"
#include "core/printer_channel.h"
#include "harness/temp_dir.h"
#include "tests/support/memory_backend.h"
#include "tests/support/page_colors.h"
#include "tests/support/recording_printer.h"
#include "tests/support/script_program.h"

namespace primola::test_support {

// Row 23 while the name waits, and its start while the values wait.
inline const std::string kNameKeys =
    harness::cp437(" Nome e <──┘                       ***            ESC = Torna a MENU");
inline const std::string kValueKeys = harness::cp437(" Valori e <──┘ ");

class CalculatorPage : public ::testing::Test {
  public:
    using PageLoop = void (*)(Program&, PrinterChannel&);

  protected:
    CalculatorPage(std::string_view name, PageLoop page_loop)
        : program{name, console, host}, page_loop_(page_loop) {
        write_script_program(dir.path() / "PRIMOLA.EXE");
    }

    // Runs the page cycles until the scripted keys run out or the program hands over.
    std::string run() { return run_with(channel); }

    std::string run_with(PrinterChannel& printer_channel) {
        try {
            page_loop_(program, printer_channel);
        } catch (const ScriptExhausted&) {
            return "waiting";
        } catch (const ProgramReplaced& replaced) {
            return "started " + replaced.file.filename().string();
        }
        return "returned";
    }

    // The entries from the name on, each ended with Enter.
    void type_entries(const std::vector<std::string>& entries) {
        for (const std::string& entry : entries)
            backend.type(entry + "\r");
    }

    const Screen& last_seen() const { return backend.seen.back(); }

    harness::TempDir dir;
    MemoryBackend backend;
    RecordingHost host{dir.path()};
    Console console{backend};
    Program program;
    RecordingPrinter printer;
    PrinterChannel channel{printer.opener()};

  private:
    PageLoop page_loop_;
};

}  // namespace primola::test_support
