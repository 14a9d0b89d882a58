// SPDX-License-Identifier: GPL-3.0-or-later
// An in-memory terminal for the unit tests: scripted keys in, every presented frame kept.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/program.h"
#include "core/key_codes.h"
#include "harness/cp437_literal.h"
#include "platform/notes_file_source.h"
#include "platform/program_file.h"

namespace primola::test_support {

// A wait for a key after the script has run out: the flow under test wanted more keys.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("the scripted keys ran out") {}
};

// Looks for keys without waiting, over and over with nothing new: the flow under test spins.
struct Spinning : std::runtime_error {
    Spinning()
        : std::runtime_error("the keyboard was looked at without end and never waited for") {}
};

class MemoryBackend : public Backend {
  public:
    // Keys the operator types after looking at the screen: one arrives at each wait.
    void type(std::string_view characters);
    void type_key(KeyEvent key);
    // Keys typed ahead: they are waiting before the program looks for them.
    void type_ahead(KeyEvent key);
    void up() { type_key({KeyEvent::Kind::Extended, scan::kUp}); }
    void down() { type_key({KeyEvent::Kind::Extended, scan::kDown}); }

    void present(Screen& screen, int bells) override;
    void read_keys(std::deque<KeyEvent>& keys, bool wait) override;
    void pause(std::chrono::milliseconds) override { ++pauses; }

    // What the terminal shows now.
    const Screen& last_presented() const { return last_presented_; }
    // The screen as the operator saw it at each wait for a key.
    std::vector<Screen> seen;
    // Called with every screen presented, to look at what shows between waits.
    std::function<void(const Screen&)> on_present;
    int presents = 0;
    int bells = 0;
    int pauses = 0;
    int blocking_waits = 0;
    // When above 0: this many looks without a wait in a row are a spin (Spinning is thrown).
    int most_looks_between_waits = 0;

  private:
    struct Scripted {
        KeyEvent key;
        bool ahead;
    };
    std::deque<Scripted> script_;
    int looks_since_wait_ = 0;
    Screen last_presented_;
};

// How a program ended under test.
struct ProgramEnded {
    int status;
    std::string transcript;
};
struct ProgramReplaced {
    std::filesystem::path file;
    std::vector<KeyEvent> typed_ahead;
};

class RecordingHost : public Host {
  public:
    explicit RecordingHost(std::filesystem::path directory = ".")
        : directory_(std::move(directory)) {}
    std::filesystem::path program_directory() const override { return directory_; }
    std::filesystem::path checked_program_file(std::string_view name) const override {
        return check_program_file(name, directory_);
    }
    std::unique_ptr<ByteSource> open_notes_file(std::string_view name) const override {
        return primola::open_notes_file(directory_ / name);
    }

  private:
    void do_replace_process(const std::filesystem::path& file,
                            const std::vector<KeyEvent>& typed_ahead) override {
        throw ProgramReplaced{file, typed_ahead};
    }
    void do_end_process(int status, const std::string& transcript) override {
        throw ProgramEnded{status, transcript};
    }

    std::filesystem::path directory_;
};

// The attribute byte of each cell of a row.
std::vector<std::uint8_t> row_attributes(const Screen& screen, int row);

}  // namespace primola::test_support
