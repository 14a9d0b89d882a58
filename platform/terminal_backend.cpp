// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal_backend.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "core/key_codes.h"
#include "core/process_names.h"
#include "core/terminal_give_back.h"
#include "core/too_small_message.h"
#include "core/window_size.h"
#include "platform/descriptor.h"
#include "platform/hand_over_state.h"
#include "platform/terminal_guard.h"

namespace primola {

namespace {

constexpr std::size_t kReadChunk = 4096;
// How long the end waits for the terminal's answers still to come, so that they are not left
// for the shell to read.
constexpr std::chrono::milliseconds kLateAnswerWait{kAnswerWaitMs};
constexpr std::chrono::milliseconds kLookAgainAfter{1};
// How long a stop from outside waits for the terminal's answers still to come.
constexpr std::chrono::milliseconds kStopAnswerWait{100};
// How long the first program waits for the window it asked for before it draws.
constexpr std::chrono::milliseconds kGrowthWait{500};

// The terminal's own sequences for the keys the suite knows, as its description gives them.
struct TerminfoKey {
    const char* capability;
    KeyEvent key;
};
constexpr std::array<TerminfoKey, 22> kTerminfoKeys{{
    {"kcuu1", {KeyEvent::Kind::Extended, scan::kUp}},
    {"kcud1", {KeyEvent::Kind::Extended, scan::kDown}},
    {"kcub1", {KeyEvent::Kind::Extended, scan::kLeft}},
    {"kcuf1", {KeyEvent::Kind::Extended, scan::kRight}},
    {"khome", {KeyEvent::Kind::Extended, scan::kHome}},
    {"kend", {KeyEvent::Kind::Extended, scan::kEnd}},
    {"kpp", {KeyEvent::Kind::Extended, scan::kPageUp}},
    {"knp", {KeyEvent::Kind::Extended, scan::kPageDown}},
    {"kich1", {KeyEvent::Kind::Extended, scan::kIns}},
    {"kdch1", {KeyEvent::Kind::Extended, scan::kDel}},
    {"kf1", {KeyEvent::Kind::Extended, scan::kF1}},
    {"kf2", {KeyEvent::Kind::Extended, scan::kF2}},
    {"kf3", {KeyEvent::Kind::Extended, scan::kF3}},
    {"kf4", {KeyEvent::Kind::Extended, scan::kF4}},
    {"kf5", {KeyEvent::Kind::Extended, scan::kF5}},
    {"kf6", {KeyEvent::Kind::Extended, scan::kF6}},
    {"kf7", {KeyEvent::Kind::Extended, scan::kF7}},
    {"kf8", {KeyEvent::Kind::Extended, scan::kF8}},
    {"kf9", {KeyEvent::Kind::Extended, scan::kF9}},
    {"kf10", {KeyEvent::Kind::Extended, scan::kF10}},
    {"kf11", {KeyEvent::Kind::Extended, scan::kF11}},
    {"kf12", {KeyEvent::Kind::Extended, scan::kF12}},
}};

// Writes bytes to the terminal whole before anything else happens. A terminal that takes no
// more is gone, which the key read finds.
void write_out(std::string_view bytes) {
    std::fflush(stdout);
    [[maybe_unused]] const int error = write_all(STDOUT_FILENO, bytes);
}

int positive_from_environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? 0 : std::max(std::atoi(value), 0);
}

// The window's size from the terminal itself, else from LINES and COLUMNS, else as the
// description has it.
std::pair<int, int> window_size(const TerminalDescription& description) {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        return {size.ws_row, size.ws_col};
    }
    const int rows = positive_from_environment("LINES");
    const int columns = positive_from_environment("COLUMNS");
    return {rows > 0 ? rows : std::max(description.size.first, 1),
            columns > 0 ? columns : std::max(description.size.second, 1)};
}

// The keys typed before the program took the terminal, still waiting to be read: the user's line
// mode has already turned each Enter into a line feed where it maps CR to NL (icrnl).
std::string keys_typed_before() {
    int waiting = 0;
    if (::ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting <= 0) return {};
    std::string bytes(static_cast<std::size_t>(waiting), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 0) <= 0 || !(input.revents & POLLIN)) break;
        const ssize_t count = ::read(STDIN_FILENO, bytes.data() + got, bytes.size() - got);
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    bytes.resize(got);
    termios user{};
    if (terminal_guard::user_settings(user) && (user.c_iflag & ICRNL) &&
        !(user.c_iflag & (IGNCR | INLCR))) {
        std::replace(bytes.begin(), bytes.end(), '\n', '\r');
    }
    return bytes;
}

}  // namespace

TerminalBackend::TerminalBackend(TerminalDescription description, std::pair<int, int> size)
    : description_(std::move(description)),
      writer_(description_.traits, size.first, size.second),
      user_cursor_(description_.sets_cursor_style),
      decoder_(esc_delay_from_setting(std::getenv("ESCDELAY"))),
      size_(size) {}

// A program started by another of the suite finds the terminal in the suite's mode already and
// the keys typed ahead handed on; the signals held across the exec are released once the
// terminal can be put back.
std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string& error) {
    std::optional<HandOverState> handed_on = hand_over_state::take();
    if (handed_on) take_handed_on_description_answers(handed_on->description_answers);
    terminal_guard::install(handed_on && handed_on->user_settings ? &*handed_on->user_settings
                                                                  : nullptr);
    // Bytes are read and decoded here, so the terminal must hand over everything unchanged.
    terminal_guard::enter_suite_mode();
    std::optional<TerminalDescription> description = load_terminal_description(error);
    if (!description) {
        terminal_guard::restore_settings();
        if (handed_on) terminal_guard::release_signals();
        return nullptr;
    }
    const std::pair<int, int> size = window_size(*description);
    std::unique_ptr<TerminalBackend> backend(new TerminalBackend(std::move(*description), size));
    backend->open_ = true;
    backend->add_terminfo_keys();
    backend->update_restore_sequences();
    // The question goes first, so that the answer is the style from before the suite's own.
    const TerminalDescription& terminal = backend->description_;
    std::string start = backend->user_cursor_.question();
    backend->update_restore_sequences();
    // The keys typed before the questions were asked are no sign that no answer is coming: they
    // are decoded first.
    if (!handed_on) backend->decoder_.push(keys_typed_before());
    if (!start.empty()) {
        backend->decoder_.await_answers();
    } else if (handed_on) {
        backend->decoder_.await_answers(handed_on->answers_wait_left_ms);
    } else if (backend->user_cursor_.waiting()) {
        backend->decoder_.await_answers();
    }
    if (handed_on) {
        backend->handed_on_.assign(handed_on->keys.begin(), handed_on->keys.end());
        backend->decoder_.push(handed_on->held_bytes);
        terminal_guard::record_answer_bytes(handed_on->held_bytes);
        terminal_guard::release_signals();
    }
    // Entering the alternate screen again would save the cursor once more and lose the user's
    // own place on the main screen.
    const char* entered = std::getenv(kScreenEnteredVariable);
    const bool first_of_run = entered == nullptr || entered != kScreenEnteredValue;
    if (first_of_run) {
        start += terminal.enter_screen;
        ::setenv(kScreenEnteredVariable, std::string(kScreenEnteredValue).c_str(), 1);
    }
    // Every common terminal opens at 80 x 24: the first program asks for the screen's size, and
    // the run's end for the window's own.
    const bool grows = first_of_run && !backend->fits();
    if (grows) {
        start += window_size_request({Screen::kRows, Screen::kColumns});
        ::setenv(kWindowSizeVariable, window_size_text(size).c_str(), 1);
        backend->update_restore_sequences();
    }
    terminal_guard::set_resume_sequence(backend->resume_sequence());
    // The answers' time runs from the questions on.
    backend->last_input_ = std::chrono::steady_clock::now();
    write_out(start + terminal.keypad_on);
    if (grows) backend->await_growth();
    return backend;
}

// A terminal that obeys resizes the window at once; one that does not leaves the too-small
// message, which the window's next resize takes away.
void TerminalBackend::await_growth() {
    const auto deadline = std::chrono::steady_clock::now() + kGrowthWait;
    while (!fits() && terminal_guard::redraw_fd() >= 0) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd resized{terminal_guard::redraw_fd(), POLLIN, 0};
        const int ready = ::poll(&resized, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        terminal_guard::drain_redraw();
        redraw_whole();
    }
}

TerminalBackend::~TerminalBackend() {
    restore();
}

void TerminalBackend::add_terminfo_keys() {
    for (const TerminfoKey& entry : kTerminfoKeys) {
        if (std::string bytes = TerminalDescription::capability(entry.capability);
            bytes.size() > 1) {
            decoder_.add_sequence(std::move(bytes), entry.key);
        }
    }
}

bool TerminalBackend::fits() const {
    return size_.first >= Screen::kRows && size_.second >= Screen::kColumns;
}

void TerminalBackend::present(Screen& screen, int bells) {
    screen_ = &screen;
    // The page is drawn whole once the program is at the front again.
    if (terminal_guard::given_back()) return;
    std::string bytes;
    if (!fits()) {
        if (message_size_ != size_)
            bytes = writer_.message(too_small_message_forms(size_.first, size_.second));
        message_size_ = size_;
    } else {
        message_size_ = {0, 0};
        bytes = writer_.frame(screen);
        screen.mark_clean();
    }
    if (bells > 0) {
        const std::string& described = description_.bell_code;
        const std::string bell = described.empty() ? std::string(1, '\a') : described;
        for (int i = 0; i < bells; ++i)
            bytes += bell;
    }
    write_out(bytes);
}

// The programs look for keys at every step, hundreds of times in a row while they load or draw;
// the terminal is asked again only once a millisecond has passed, sooner than anyone can tell.
void TerminalBackend::read_keys(std::deque<KeyEvent>& keys, bool wait) {
    const std::size_t before = keys.size();
    keys.insert(keys.end(), handed_on_.begin(), handed_on_.end());
    handed_on_.clear();
    take_decoded(keys);
    const auto now = std::chrono::steady_clock::now();
    if (wait || now - last_look_ >= kLookAgainAfter) {
        last_look_ = now;
        pump(0);
        take_decoded(keys);
    }
    while (wait && keys.size() == before) {
        pump(decoder_.ms_until_timeout().value_or(-1));
        take_decoded(keys);
    }
}

// While the page cannot be shown, keys typed blind are kept for it and the watched ones act at
// once. The break ends the program, so the keys kept go as its waiting keys do and the keys after
// it pass, the one that answers its prompt among them.
void TerminalBackend::take_decoded(std::deque<KeyEvent>& keys) {
    take_reports();
    if (fits()) {
        keys.insert(keys.end(), kept_for_the_page_.begin(), kept_for_the_page_.end());
        kept_for_the_page_.clear();
    }
    while (const std::optional<KeyEvent> key = decoder_.next()) {
        if (fits() || keys_pass_while_small_) {
            keys.push_back(*key);
        } else if (key->is_watched()) {
            if (key->kind == KeyEvent::Kind::Break) {
                kept_for_the_page_.clear();
                keys_pass_while_small_ = true;
            }
            keys.push_back(*key);
        } else {
            kept_for_the_page_.push_back(*key);
        }
    }
}

// Once the user's cursor style is known, every way out gives it back; answers given up for lost
// leave the terminal's own default to give back.
void TerminalBackend::take_reports() {
    while (const std::optional<TerminalReport> report = decoder_.next_report()) {
        if (user_cursor_.take(*report)) update_restore_sequences();
    }
    if (user_cursor_.waiting() && !decoder_.awaiting_answers() &&
        user_cursor_.take({TerminalReport::Kind::NoCursorStyle})) {
        update_restore_sequences();
    }
}

// With no delay at all (ESCDELAY=0) held bytes are resolved at once, not after the first whole
// millisecond, which the key wait would spend polling.
void TerminalBackend::resolve_held_bytes() {
    const auto now = std::chrono::steady_clock::now();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_input_);
    if (waited.count() > 0 || decoder_.ms_until_timeout() == 0) {
        decoder_.elapse(static_cast<int>(waited.count()));
        last_input_ = now;
    }
}

void TerminalBackend::pump(int timeout_ms) {
    std::array<pollfd, 2> watched{
        {{STDIN_FILENO, POLLIN, 0}, {terminal_guard::redraw_fd(), POLLIN, 0}}};
    const int ready = ::poll(watched.data(), watched[1].fd < 0 ? 1 : 2, timeout_ms);
    if (ready < 0) {
        if (errno == EINTR) return;
        throw TerminalGone();
    }
    if (watched[1].revents & POLLIN) {
        terminal_guard::drain_redraw();
        const bool stopped = terminal_guard::stop_asked();
        if (stopped) stop_for_the_shell();
        if (!terminal_guard::given_back()) redraw_whole();
        // The keys waiting were taken before the stop: the terminal is looked at again.
        if (stopped) return;
    }
    if (watched[0].revents & POLLIN) {
        std::array<char, kReadChunk> bytes{};
        const long got = terminal_guard::read_terminal(bytes.data(), bytes.size());
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) throw TerminalGone();
        if (got > 0) {
            resolve_held_bytes();
            decoder_.push(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
            last_input_ = std::chrono::steady_clock::now();
        }
    } else if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        throw TerminalGone();
    } else {
        resolve_held_bytes();
    }
}

// Reads the terminal's answers still to come for at most `most`, so that none of them reaches
// the shell; keys typed meanwhile are kept for later, or dropped when the program is ending.
void TerminalBackend::take_late_answers(std::chrono::milliseconds most, KeysMeanwhile keys) {
    resolve_held_bytes();
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::min(most, std::chrono::milliseconds(decoder_.answers_wait_left_ms()));
    while (decoder_.awaiting_answers()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, static_cast<int>(left.count())) <= 0 || !(input.revents & POLLIN)) {
            return;
        }
        std::array<char, kReadChunk> bytes{};
        const ssize_t got = ::read(STDIN_FILENO, bytes.data(), bytes.size());
        if (got <= 0) return;
        if (keys == KeysMeanwhile::Kept) resolve_held_bytes();
        decoder_.push(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
        if (keys == KeysMeanwhile::Kept) last_input_ = std::chrono::steady_clock::now();
        take_reports();
        if (keys == KeysMeanwhile::Dropped) {
            while (decoder_.next()) {
            }
        }
    }
}

// A stop from outside: the answers still to come are let in first, and the keys typed before it
// are the program's, not the shell's: both are kept for after the continue.
void TerminalBackend::stop_for_the_shell() {
    take_late_answers(kStopAnswerWait, KeysMeanwhile::Kept);
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 0) <= 0 || !(input.revents & POLLIN)) break;
        std::array<char, kReadChunk> bytes{};
        const long got = terminal_guard::read_terminal(bytes.data(), bytes.size());
        if (got <= 0) break;
        resolve_held_bytes();
        decoder_.push(std::string_view(bytes.data(), static_cast<std::size_t>(got)));
        last_input_ = std::chrono::steady_clock::now();
    }
    terminal_guard::stop_now();
}

// After a change of the window's size or a stop, in which the user's shell had the terminal.
void TerminalBackend::redraw_whole() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        size_ = {size.ws_row, size.ws_col};
    }
    update_restore_sequences();
    writer_.resize(size_.first, size_.second);
    writer_.forget();
    message_size_ = {0, 0};
    if (screen_ != nullptr) present(*screen_, 0);
}

void TerminalBackend::pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

std::string TerminalBackend::restore_sequence() const {
    return restore_sequence_with(user_cursor_.style());
}

std::string TerminalBackend::restore_sequence_with(int cursor_style) const {
    const TerminalTraits& traits = description_.traits;
    const GiveBackCodes codes{description_.keypad_off, traits.reset_attributes, traits.clear,
                              traits.show_cursor, description_.leave_screen};
    const char* own = std::getenv(kWindowSizeVariable);
    const std::optional<WindowSize> own_window =
        own != nullptr ? window_size_from_text(own) : std::nullopt;
    return terminal_give_back(codes, description_.cursor_style(cursor_style),
                              size_to_give_back(size_, own_window));
}

// A way out while the user's cursor style is still to come gives back the one the answer names.
void TerminalBackend::update_restore_sequences() {
    terminal_guard::set_restore_sequence(restore_sequence());
    std::vector<std::string> by_style;
    if (user_cursor_.waiting()) {
        for (int style = 0; style <= kHighestCursorStyle; ++style)
            by_style.push_back(restore_sequence_with(style));
    }
    terminal_guard::set_restore_sequences_by_style(by_style);
}

// After a stop, in which the terminal was the user's: the alternate screen, the keypad and the
// screen's size again.
std::string TerminalBackend::resume_sequence() const {
    std::string bytes = description_.enter_screen + description_.keypad_on;
    if (std::getenv(kWindowSizeVariable) != nullptr) {
        bytes += window_size_request({Screen::kRows, Screen::kColumns});
    }
    return bytes;
}

// Should the state not reach the next program, it gets the user's settings as it would from
// the user, and finds no keys typed ahead.
void TerminalBackend::hand_over(const std::vector<KeyEvent>& typed_ahead) {
    if (!open_) return;
    write_out(description_.keypad_off + description_.traits.reset_attributes);
    user_cursor_.hand_over();
    HandOverState state;
    if (termios user{}; terminal_guard::user_settings(user)) state.user_settings = user;
    state.keys.assign(handed_on_.begin(), handed_on_.end());
    state.keys.insert(state.keys.end(), typed_ahead.begin(), typed_ahead.end());
    state.keys.insert(state.keys.end(), kept_for_the_page_.begin(), kept_for_the_page_.end());
    while (const std::optional<KeyEvent> key = decoder_.next())
        state.keys.push_back(*key);
    state.answers_wait_left_ms = decoder_.answers_wait_left_ms();
    state.held_bytes = decoder_.take_held_bytes();
    state.description_answers = description_answers_to_hand_on();
    if (hand_over_state::pass_on(state)) {
        terminal_guard::hold_signals();
    } else {
        terminal_guard::restore_settings();
    }
}

// Another program has none of the suite's ways: it gets the terminal as the user had it and
// nothing of the suite's state, as if started by the user.
void TerminalBackend::give_up_for_another_program() {
    restore();
    user_cursor_.give_up();
    for (const char* variable : {kScreenEnteredVariable, kHandOverVariable, kWindowSizeVariable})
        ::unsetenv(variable);
}

void TerminalBackend::restore() {
    if (!open_) return;
    open_ = false;
    take_late_answers(kLateAnswerWait, KeysMeanwhile::Dropped);
    write_out(restore_sequence());
    terminal_guard::restore_settings();
}

}  // namespace primola
