// SPDX-License-Identifier: GPL-3.0-or-later
// The notes viewer on the in-memory terminal, in a folder with its notes files and a menu
// program to hand over to.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/program.h"
#include "core/printer_channel.h"
#include "harness/temp_dir.h"
#include "notes/pager.h"
#include "tests/support/memory_backend.h"
#include "tests/support/page_colors.h"
#include "tests/support/recording_printer.h"
#include "tests/support/script_program.h"

namespace primola::test_support {

// Page k, line j of the test's screen text reads "pagina k riga j"; lines 2 and 20 are empty,
// as in the studio's own file, so the separators stay in view.
inline std::string test_page_line(int page, int line) {
    if (line == 2 || line == 20) return "";
    return "pagina " + std::to_string(page) + " riga " + std::to_string(line);
}

class NotesViewer : public ::testing::Test {
  protected:
    NotesViewer() {
        write_script_program(dir.path() / "PRIMOLA.EXE");
        std::string text;
        for (int page = 1; page <= 13; ++page) {
            for (int line = 1; line <= 20; ++line)
                text += "\"" + test_page_line(page, line) + "\"\r\n";
        }
        write_file("QUIRNO", text + "***\r\n");
    }

    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir.path() / name, std::ios::binary | std::ios::trunc) << bytes;
    }

    // Runs the viewer until the scripted keys run out or it ends.
    std::string run() {
        try {
            notes::run_pager(program, channel);
        } catch (const ScriptExhausted&) {
            return "waiting";
        } catch (const ProgramReplaced& replaced) {
            return "started " + replaced.file.filename().string();
        } catch (const Failure& failure) {
            failure_place = failure.place();
            return "failed " + std::to_string(failure.code());
        }
        return "returned";
    }

    // A command or an answer as the operator types it, ended with Enter.
    void enter(const std::string& line) {
        backend.type(line + "\r");
        keys_typed_ += line.size() + 1;
        waits_after_enter_.push_back(keys_typed_);
    }

    // The screen at the first wait after the n-th line entered (0 for the first).
    const Screen& seen_after(std::size_t line) const {
        return backend.seen.at(waits_after_enter_.at(line));
    }
    const Screen& last_seen() const { return backend.seen.back(); }

    harness::TempDir dir;
    MemoryBackend backend;
    RecordingHost host{dir.path()};
    Console console{backend};
    Program program{"QUIRNO", console, host};
    RecordingPrinter printer;
    PrinterChannel channel{printer.opener()};
    std::string failure_place;

  private:
    std::size_t keys_typed_ = 0;
    std::vector<std::size_t> waits_after_enter_;
};

}  // namespace primola::test_support
