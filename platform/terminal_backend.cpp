#include "platform/terminal_backend.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/cp437.h"
#include "platform/hand_over_state.h"
#include "platform/terminal_guard.h"

namespace primola {

namespace {

// PC colour numbers on the terminal's ANSI colours: PC blue is ANSI 4, PC red ANSI 1, ...
constexpr std::array<int, 16> kPcToTerminal{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

constexpr std::size_t kReadChunk = 4096;

// The terminal's own sequences for the keys the suite knows, as its description gives them.
struct TerminfoKey {
    const char* capability;
    KeyEvent key;
};
constexpr std::array<TerminfoKey, 21> kTerminfoKeys{{
    {"kcuu1", {KeyEvent::Kind::Extended, 72}}, {"kcud1", {KeyEvent::Kind::Extended, 80}},
    {"kcub1", {KeyEvent::Kind::Extended, 75}}, {"kcuf1", {KeyEvent::Kind::Extended, 77}},
    {"khome", {KeyEvent::Kind::Extended, 71}}, {"kend", {KeyEvent::Kind::Extended, 79}},
    {"kpp", {KeyEvent::Kind::Extended, 73}},   {"knp", {KeyEvent::Kind::Extended, 81}},
    {"kich1", {KeyEvent::Kind::Extended, 82}}, {"kdch1", {KeyEvent::Kind::Extended, 83}},
    {"kf1", {KeyEvent::Kind::Extended, 59}},   {"kf2", {KeyEvent::Kind::Extended, 60}},
    {"kf3", {KeyEvent::Kind::Extended, 61}},   {"kf4", {KeyEvent::Kind::Extended, 62}},
    {"kf5", {KeyEvent::Kind::Extended, 63}},   {"kf6", {KeyEvent::Kind::Extended, 64}},
    {"kf7", {KeyEvent::Kind::Extended, 65}},   {"kf8", {KeyEvent::Kind::Extended, 66}},
    {"kf9", {KeyEvent::Kind::Extended, 67}},   {"kf10", {KeyEvent::Kind::Extended, 68}},
    {"kf11", {KeyEvent::Kind::Extended, 133}},
}};

// A string capability of the terminal, empty when it has none.
std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

// Bytes for the terminal outside the screen's drawing, sent after what ncursesw has sent.
void emit(std::string_view bytes) {
    std::fflush(stdout);
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written <= 0 && errno != EINTR) return;
        if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// ncursesw needs a UTF-8 locale for the glyphs; without one configured, C.UTF-8 serves.
void choose_utf8_locale() {
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// The cursor's look: the terminal's own cursor for the normal underline, a block for a cursor
// of three scan lines or more, an underline otherwise; blinking, like the PC's.
int cursor_style(const CursorShape& shape) {
    if (shape == CursorShape{}) return 0;
    return shape.last - shape.first + 1 >= 3 ? 1 : 3;
}

}  // namespace

TerminalBackend::TerminalBackend() : decoder_(esc_delay_from_setting(std::getenv("ESCDELAY"))) {}

// A program started by another of the suite finds the terminal in the suite's mode already and
// the keys typed ahead handed on; the signals held across the exec are released once the
// terminal can be put back.
std::unique_ptr<TerminalBackend> TerminalBackend::open(std::string& error) {
    choose_utf8_locale();
    std::optional<HandOverState> handed_on = hand_over_state::take();
    terminal_guard::install(handed_on && handed_on->user_settings ? &*handed_on->user_settings
                                                                  : nullptr);
    // Bytes are read and decoded here, so the terminal must hand over everything unchanged,
    // from before the screen library starts.
    terminal_guard::enter_suite_mode();
    auto give_up = [&](std::string reason) -> std::unique_ptr<TerminalBackend> {
        terminal_guard::restore_settings();
        if (handed_on) terminal_guard::release_signals();
        error = std::move(reason);
        return nullptr;
    };
    std::unique_ptr<TerminalBackend> backend(new TerminalBackend());
    const char* term = std::getenv("TERM");
    const std::string quoted_term = std::string("\"") + (term ? term : "") + "\"";
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        return give_up("il tipo di terminale " + quoted_term +
                       " non è conosciuto (variabile TERM); provare TERM=xterm-256color");
    }
    if (capability("cup").empty() || capability("clear").empty()) {
        endwin();
        return give_up("il terminale " + quoted_term +
                       " non sa disegnare una pagina (posizionare il cursore); provare "
                       "TERM=xterm-256color");
    }
    backend->open_ = true;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    terminal_guard::enter_suite_mode();
    def_prog_mode();
    backend->set_up_colors();
    backend->add_terminfo_keys();
    // The cursor is shown again after leaving the alternate screen too, for terminals that
    // keep its visibility with each screen.
    terminal_guard::set_restore_sequence(capability("rmkx") + capability("sgr0") +
                                         capability("Se") + capability("cnorm") +
                                         capability("rmcup") + capability("cnorm"));
    if (handed_on) {
        backend->handed_on_.assign(handed_on->keys.begin(), handed_on->keys.end());
        backend->decoder_.push(handed_on->held_bytes);
        terminal_guard::release_signals();
    }
    backend->last_input_ = std::chrono::steady_clock::now();
    return backend;
}

TerminalBackend::~TerminalBackend() {
    restore();
}

// Every cell names its own pair; pair 0 stays the terminal's default colours, so the reset
// that ends each update is a plain attribute reset rather than a colour change as well.
void TerminalBackend::set_up_colors() {
    if (!has_colors() || start_color() != OK) return;
    use_default_colors();
    colors_ = COLORS;
}

void TerminalBackend::add_terminfo_keys() {
    for (const TerminfoKey& entry : kTerminfoKeys) {
        if (std::string bytes = capability(entry.capability); bytes.size() > 1) {
            decoder_.add_sequence(std::move(bytes), entry.key);
        }
    }
    if (std::string f12 = capability("kf12"); f12.size() > 1) {
        decoder_.add_sequence(std::move(f12), {KeyEvent::Kind::Extended, 134});
    }
}

// Colour pairs are made as the screen needs them: a terminal with 64 pairs has room for every
// combination the pages use, though not for all 128.
int TerminalBackend::color_pair(int foreground, int background) {
    const auto key = std::make_pair(foreground, background);
    if (const auto found = pairs_.find(key); found != pairs_.end()) return found->second;
    if (next_pair_ >= COLOR_PAIRS) return pairs_.empty() ? 0 : pairs_.begin()->second;
    const int pair = next_pair_++;
    init_pair(static_cast<short>(pair), static_cast<short>(foreground),
              static_cast<short>(background));
    pairs_.emplace(key, pair);
    return pair;
}

void TerminalBackend::draw_cell(int row, int column, const Cell& cell) {
    const int foreground = cell.attribute & 0x0F;
    const int background = (cell.attribute >> 4) & 0x07;
    attr_t attributes = (cell.attribute & 0x80) ? A_BLINK : A_NORMAL;
    int pair = 0;
    if (colors_ >= 8) {
        int terminal_foreground = kPcToTerminal[foreground];
        if (colors_ < 16 && terminal_foreground >= 8) {
            attributes |= A_BOLD;  // bright colours through bold where there are only eight
            terminal_foreground -= 8;
        }
        pair = color_pair(terminal_foreground, kPcToTerminal[background]);
    } else {
        if (foreground >= 8) attributes |= A_BOLD;
        if (background != 0) attributes |= A_REVERSE;
    }
    const wchar_t glyph[2] = {static_cast<wchar_t>(cp437_glyph(cell.code)), L'\0'};
    cchar_t character{};
    setcchar(&character, glyph, attributes, static_cast<short>(pair), nullptr);
    mvwadd_wch(stdscr, row - 1, column - 1, &character);
}

bool TerminalBackend::fits() const {
    return LINES >= Screen::kRows && COLS >= Screen::kColumns;
}

void TerminalBackend::draw_too_small() {
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    mvwprintw(stdscr, 0, 0,
              "Il terminale è troppo piccolo: ha %d colonne e %d righe, ne servono almeno 80 e "
              "25. Ingrandire la finestra per continuare.",
              COLS, LINES);
    curs_set(0);
    cursor_visible_ = false;
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalBackend::show_cursor(const Screen& screen) {
    const bool visible = screen.cursor_visible();
    if (cursor_visible_ != visible) {
        curs_set(visible ? 1 : 0);
        cursor_visible_ = visible;
    }
    // In the pending advance the cursor stands on column 80.
    const int column = std::min(screen.cursor_column(), Screen::kColumns);
    wmove(stdscr, screen.cursor_row() - 1, column - 1);
}

void TerminalBackend::present(Screen& screen, int bells) {
    screen_ = &screen;
    if (!fits()) {
        draw_too_small();
        repaint_all_ = true;
    } else {
        if (repaint_all_) clearok(curscr, TRUE);
        for (int row = 1; row <= Screen::kRows; ++row) {
            if (!repaint_all_ && !screen.row_dirty(row)) continue;
            for (int column = 1; column <= Screen::kColumns; ++column) {
                draw_cell(row, column, screen.cell(row, column));
            }
        }
        repaint_all_ = false;
        screen.mark_clean();
        show_cursor(screen);
        wnoutrefresh(stdscr);
        doupdate();
        if (cursor_shape_ != screen.cursor_shape()) {
            cursor_shape_ = screen.cursor_shape();
            const std::string set_style = capability("Ss");
            const int style = cursor_style(*cursor_shape_);
            if (style == 0) {
                emit(capability("Se"));
            } else if (!set_style.empty()) {
                emit(tiparm(set_style.c_str(), style));
            }
        }
    }
    for (int i = 0; i < bells; ++i)
        beep();
    std::fflush(stdout);
}

void TerminalBackend::read_keys(std::deque<KeyEvent>& keys, bool wait) {
    const std::size_t before = keys.size();
    keys.insert(keys.end(), handed_on_.begin(), handed_on_.end());
    handed_on_.clear();
    take_decoded(keys);
    pump(0);
    take_decoded(keys);
    while (wait && keys.size() == before) {
        pump(decoder_.ms_until_timeout().value_or(-1));
        take_decoded(keys);
    }
}

// While the page cannot be shown, keys typed blind are dropped; the watched ones still count.
void TerminalBackend::take_decoded(std::deque<KeyEvent>& keys) {
    while (const std::optional<KeyEvent> key = decoder_.next()) {
        const bool watched =
            key->kind != KeyEvent::Kind::Character && key->kind != KeyEvent::Kind::Extended;
        if (fits() || watched) keys.push_back(*key);
    }
}

void TerminalBackend::resolve_held_bytes() {
    const auto now = std::chrono::steady_clock::now();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_input_);
    if (waited.count() > 0) {
        decoder_.elapse(static_cast<int>(waited.count()));
        last_input_ = now;
    }
}

void TerminalBackend::pump(int timeout_ms) {
    std::array<pollfd, 2> watched{
        {{STDIN_FILENO, POLLIN, 0}, {terminal_guard::resize_fd(), POLLIN, 0}}};
    const int ready = ::poll(watched.data(), watched[1].fd < 0 ? 1 : 2, timeout_ms);
    if (ready < 0) {
        if (errno == EINTR) return;
        throw TerminalGone();
    }
    if (watched[1].revents & POLLIN) {
        terminal_guard::drain_resize();
        on_resize();
    }
    if (watched[0].revents & POLLIN) {
        std::array<char, kReadChunk> bytes{};
        const ssize_t got = ::read(STDIN_FILENO, bytes.data(), bytes.size());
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

void TerminalBackend::on_resize() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return;
    }
    resize_term(size.ws_row, size.ws_col);
    repaint_all_ = true;
    if (screen_ != nullptr) present(*screen_, 0);
}

void TerminalBackend::pause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

// Should the state not reach the next program, it gets the user's settings as it would from
// the user, and finds no keys typed ahead.
void TerminalBackend::hand_over(const std::vector<KeyEvent>& typed_ahead) {
    if (!open_) return;
    emit(capability("rmkx") + capability("sgr0") + capability("Se"));
    HandOverState state;
    if (termios user{}; terminal_guard::user_settings(user)) state.user_settings = user;
    state.keys.assign(handed_on_.begin(), handed_on_.end());
    state.keys.insert(state.keys.end(), typed_ahead.begin(), typed_ahead.end());
    while (const std::optional<KeyEvent> key = decoder_.next())
        state.keys.push_back(*key);
    state.held_bytes = decoder_.take_held_bytes();
    if (hand_over_state::pass_on(state)) {
        terminal_guard::hold_signals();
    } else {
        terminal_guard::restore_settings();
    }
}

void TerminalBackend::restore() {
    if (!open_) return;
    open_ = false;
    endwin();
    emit(capability("Se") + capability("cnorm"));
    terminal_guard::restore_settings();
}

}  // namespace primola
