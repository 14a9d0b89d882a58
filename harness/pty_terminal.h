// SPDX-License-Identifier: GPL-3.0-or-later
// A program of the suite running in a pseudo-terminal, its screen read back through libvterm.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace primola::harness {

// The terminal palette's numbers of the PC colours the pages use (the PC's own numbers are in
// core/colors.h).
inline constexpr int kPaletteBlack = 0;
inline constexpr int kPaletteBlue = 4;
inline constexpr int kPaletteCyan = 6;
inline constexpr int kPaletteLightGrey = 7;
inline constexpr int kPaletteYellow = 11;
inline constexpr int kPaletteLightCyan = 14;
inline constexpr int kPaletteBrightWhite = 15;

// The terminal's own colour, as when the program never set one or reset it.
inline constexpr int kDefaultColor = -1;
// A direct (RGB) colour, where the program sends one.
inline constexpr int kDirectColor = -2;

struct CellView {
    char32_t glyph = U' ';
    int fg = kDefaultColor;  // palette index 0-255, kDefaultColor or kDirectColor
    int bg = kDefaultColor;
    // The colours as 0xRRGGBB: a direct colour as sent, an index as a terminal draws it
    // (libvterm's theme for 0-15, xterm's cube and greys above); -1 for the default.
    int fg_rgb = -1;
    int bg_rgb = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
};

// Keys whose bytes depend on the terminal's modes, as libvterm sends them.
enum class Key {
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Insert,
    Del,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

// A slow link between the terminal and the program: the terminal's answers to the questions the
// program asks at its start are cut before byte `at` of their stream, and the rest follows `gap`
// later; keys typed meanwhile follow them on the link.
struct AnswerCut {
    std::size_t at = 1;
    std::chrono::milliseconds gap{0};
};

struct PtyOptions {
    std::string program;            // looked up in PATH when it has no slash
    std::vector<std::string> args;  // without the program name
    std::string cwd;                // empty: the caller's
    // Added to or overriding the caller's environment, after TERM=xterm-256color,
    // LANG=LC_ALL=C.UTF-8 and PRIMOLA_COLORS=theme; LINES, COLUMNS and COLORTERM are removed, so
    // that the window size rules and the colours are the theme's sixteen.
    std::vector<std::pair<std::string, std::string>> env;
    int rows = 25;
    int cols = 80;
    // Whether the pty tells the program its window size; when not, it reads 0 x 0, and the
    // screen read back keeps rows x cols.
    bool reports_size = true;
    // The user's cursor style before the program, as DECSCUSR sets it; 0 leaves libvterm's own
    // (a blinking block).
    int cursor_style = 0;
    // Whether the terminal answers a status request (DECRQSS); some terminals never do.
    bool answers_status_requests = true;
    // Whether the terminal answers any question at all (the device attributes too): a serial
    // line or a minimal emulator never does.
    bool answers = true;
    std::optional<AnswerCut> answer_cut;
    // The user's own terminal settings; none: those the system gives a new terminal.
    std::optional<termios> modes;
};

// The cursor's form as the terminal shows it.
enum class CursorForm { Block, Underline, Bar };

class PtyTerminal {
  public:
    using Clock = std::chrono::steady_clock;
    using Predicate = std::function<bool(const PtyTerminal&)>;

    struct Cursor {
        int row;  // 1-based
        int col;
        bool visible;
        CursorForm form = CursorForm::Block;
        bool blinking = true;
    };

    // Starts the program in its own session with the pty as controlling terminal; throws
    // std::system_error when no pty can be had. A program that cannot be run exits with 127.
    explicit PtyTerminal(const PtyOptions& options);
    // Ends the program's process group if it still runs (SIGTERM, then SIGKILL) and reaps it.
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Types terminal bytes: "\x1b[A" up, "\x1b[B" down, "\r" Enter, "\x1b" ESC.
    // Throws std::runtime_error when the program takes no input for 5 s.
    void send(std::string_view bytes);
    // Presses a key the way the terminal sends it in its present mode: the arrows come as
    // ESC O A and so on once the program has asked for application cursor keys.
    void press(Key key);

    // For timing from the raw bytes, with the screen's work left out of the span: the bytes the
    // terminal would send for `key` now; those bytes written as they are, returning the time
    // just before; and the output read without the screen until none has come for `quiet`
    // (or `timeout` passed), then fed to the screen and answered, returning when the last of it
    // was read, nullopt when nothing came.
    std::string key_bytes(Key key);
    Clock::time_point send_raw(std::string_view bytes);
    std::optional<Clock::time_point> read_burst(std::chrono::milliseconds quiet,
                                                std::chrono::milliseconds timeout);

    // Reads the program's output until `holds` is true, checking it after every read and every
    // 10 ms; false on timeout or when the terminal hung up before it held.
    bool wait_until(const Predicate& holds,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until `row` (1-based) contains `utf8` anywhere.
    bool wait_for_text(int row, std::string_view utf8,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads whatever arrives within `for_at_most`, returning early once the terminal hung up.
    void pump(std::chrono::milliseconds for_at_most);
    // Reads until nothing has arrived for `quiet` (or `timeout` passed); true if it went quiet.
    bool settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(50),
                std::chrono::milliseconds timeout = std::chrono::seconds(5));

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // The row's text as UTF-8, one glyph per column; trailing blanks kept unless trimmed.
    std::string row_text(int row, bool trim_right = false) const;
    // `width` columns of `row` from `col` on (1-based), as UTF-8.
    std::string text_at(int row, int col, int width) const;
    // All rows joined with '\n', trailing blanks trimmed.
    std::string screen_text() const;
    CellView cell(int row, int col) const;
    Cursor cursor() const;
    // Every cursor style the program set with DECSCUSR (ESC [ n SP q), in order.
    std::vector<int> cursor_styles_sent() const;
    // The screen with row numbers and the cursor, for failure messages.
    std::string dump() const;

    // Whether the terminal's answers have reached the program whole, the cut ones too.
    bool answers_delivered() const;

    // The exit status (or 128 + signal) once the program ended within `timeout`, reading its
    // output meanwhile; nullopt while it still runs.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    // The same without reading the output: for a terminal that nobody reads.
    std::optional<int> wait_exit_unread(std::chrono::milliseconds timeout);
    // The pty is in the line mode a shell expects: canonical input with echo.
    bool cooked() const;
    // The terminal's settings now, and as they were before the program started.
    std::optional<termios> modes() const;
    const termios& modes_at_start() const { return modes_at_start_; }
    // New window size for the pty (the program gets SIGWINCH) and for the screen read back.
    void resize(int rows, int cols);
    // Hangs up the terminal under the program.
    void close_master();

    pid_t pid() const { return pid_; }
    // The file name of the program the process runs now, which changes with every exec; empty
    // once it has ended.
    std::string running_program() const;
    // What the program used (CPU times, ru_maxrss peak memory in KiB), once it has ended and
    // been reaped; a program that execs another reports the whole process's life.
    const std::optional<struct rusage>& usage() const { return usage_; }
    // Taken just before the fork.
    Clock::time_point started_at() const { return started_at_; }
    // When the latest output was read; meaningful once bytes_received() > 0.
    Clock::time_point last_output_at() const { return last_output_at_; }
    std::size_t bytes_received() const { return raw_output_.size(); }
    // Times the whole screen was wiped at once: erased, or swapped for the other buffer.
    int screen_wipes() const { return screen_wipes_; }
    const std::string& raw_output() const { return raw_output_; }

  private:
    friend struct VTermHooks;

    // Waits at most `timeout` for output, feeds it to the screen and answers queries; returns
    // the bytes read.
    std::size_t read_output(Clock::duration timeout);
    // Reads what is there without waiting.
    std::size_t drain();
    void feed(const char* bytes, std::size_t length);
    void flush_answers();
    // The key's bytes into the answers waiting to be sent.
    void press_into_answers(Key key);
    // Sends the rest of the cut answers once their gap is over.
    void deliver_late_answers();
    Clock::duration until_late_answers() const;
    void write_all(std::string_view bytes);
    bool reap(bool wait);
    void end_child();

    int rows_;
    int cols_;
    termios modes_at_start_{};
    pid_t pid_ = -1;
    int master_fd_ = -1;
    int pidfd_ = -1;
    bool hung_up_ = false;
    std::optional<int> exit_status_;
    std::optional<struct rusage> usage_;
    VTerm* vterm_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermState* state_ = nullptr;
    bool cursor_visible_ = true;
    CursorForm cursor_form_ = CursorForm::Block;
    bool cursor_blinking_ = true;
    bool answers_status_requests_ = true;
    bool answers_ = true;
    int screen_wipes_ = 0;
    std::string raw_output_;
    // A glyph's first bytes from the end of one read, fed with the rest from the next.
    std::string unfinished_glyph_;
    std::string pending_answers_;
    std::optional<AnswerCut> answer_cut_;
    std::size_t answered_ = 0;  // bytes of answers sent before the cut
    bool cut_made_ = false;
    std::string late_answers_;
    std::optional<Clock::time_point> late_answers_due_;
    Clock::time_point started_at_;
    Clock::time_point last_output_at_;
};

// Answers "Press any key to return to system": keys typed during the prompt's short pause are
// thrown away, so it types until one is taken and the program has ended.
void answer_key_prompt(PtyTerminal& terminal);

// Whether two sets of terminal settings are the same: modes, control characters, speeds.
bool same_modes(const termios& a, const termios& b);
// The settings that differ, for failure messages.
std::string modes_difference(const termios& a, const termios& b);

}  // namespace primola::harness
