// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/cp437.h"

// Runs a program in a pseudo-terminal and plays the terminal for it: what the program writes is
// drained from the master side, kept raw, and fed to libvterm, whose screen the tests then query.
// libvterm's replies and key codes gather in one pending buffer, which is flushed back to the
// program, possibly filtered, or cut once and delayed. Nothing runs in the background, so output
// is taken and held answers go out only while a reading, waiting or sending call is being made.
// Once the master is closed or reports a hang-up, the loops end and writes are dropped.
extern char** environ;

namespace primola::harness {

using namespace std::chrono_literals;

namespace {

using std::chrono::milliseconds;

// Turns a remaining time into poll's milliseconds: 0.3 ms becomes 1, where cutting it off would
// give 0. The cap of a minute keeps Clock::duration::max(), which stands for "nothing due", within
// an int.
int poll_timeout(PtyTerminal::Clock::duration remaining) {
    if (remaining <= PtyTerminal::Clock::duration::zero()) return 0;
    // Rounded up, so that a wait never ends a little before its deadline and spins.
    auto ms = std::chrono::ceil<milliseconds>(remaining).count();
    return static_cast<int>(std::min<long long>(ms, 60'000));
}

// Later settings win: first the tests' own environment, then the fixed values, then options.env,
// which can therefore bring back even a variable erased here.
std::vector<std::string> child_environment(const PtyOptions& options) {
    std::map<std::string, std::string> vars;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        // The split is at the first equals sign, so a value may hold more of them; an entry
        // without one is dropped.
        if (equals == std::string_view::npos) continue;
        vars[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    }
    // ncurses takes these over the window size, which would hide a resize.
    vars.erase("LINES");
    vars.erase("COLUMNS");
    vars["TERM"] = "xterm-256color";
    vars["LANG"] = "C.UTF-8";
    vars["LC_ALL"] = "C.UTF-8";
    // The theme's sixteen colours, whose palette numbers the tests name; and no direct colours
    // from the terminal the tests happen to run in.
    vars["PRIMOLA_COLORS"] = "theme";
    vars.erase("COLORTERM");
    for (const auto& [name, value] : options.env)
        vars[name] = value;

    std::vector<std::string> result;
    for (const auto& [name, value] : vars)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers lead into the strings of `texts`, which must neither change nor go away before the
// exec. The null at the end is how exec finds the end of the list.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Plain write, since stdio is not async-signal-safe. By the time run_child calls this, stderr is
// the new terminal, so the message shows up on the emulated screen.
void write_to_stderr(const char* what) {
    ssize_t ignored = ::write(STDERR_FILENO, what, std::strlen(what));
    (void)ignored;
}

// In the forked child: only async-signal-safe calls from here to exec.
[[noreturn]] void run_child(const std::string& cwd, char** argv, char** envp) {
    // The signal mask and ignored signals outlive an exec, so a program would otherwise inherit
    // whatever the test process had blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGHUP, SIGCHLD, SIGWINCH}) {
        signal(sig, SIG_DFL);
    }
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
        write_to_stderr("pty_terminal: cannot enter the working directory\r\n");
        _exit(127);
    }
    ::execvpe(argv[0], argv, envp);
    // Reached only when the exec failed, as a successful one does not return. 127 is the status a
    // shell gives for a command it cannot find; _exit leaves the parent's exit handlers and stdio
    // buffers alone.
    write_to_stderr("pty_terminal: cannot run the program\r\n");
    _exit(127);
}

// The default is asked for first because libvterm marks it with a flag beside the colour's kind: a
// default colour also counts as an indexed or an RGB one.
int palette_index(const VTermColor& color, bool foreground) {
    bool is_default =
        foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color);
    if (is_default) return kDefaultColor;
    if (VTERM_COLOR_IS_INDEXED(&color)) return color.indexed.idx;
    return kDirectColor;
}

// The answers of a terminal that keeps quiet on status requests: its DCS strings left out.
std::string without_status_reports(std::string_view answers) {
    // Copies what lies between the strings that run from ESC P to ESC \. For example, a device
    // attributes answer, a DCS string and a cursor report come out as the first and the last. A
    // string without its end takes the rest with it.
    std::string kept;
    while (!answers.empty()) {
        const std::size_t start = answers.find("\x1bP");
        if (start == std::string_view::npos) {
            kept += answers;
            break;
        }
        kept += answers.substr(0, start);
        const std::size_t end = answers.find("\x1b\\", start + 2);
        answers.remove_prefix(end == std::string_view::npos ? answers.size() : end + 2);
    }
    return kept;
}

// An index 16-255 as xterm and most terminals draw it, the 6 x 6 x 6 cube then 24 greys
// (libvterm's own cube has other levels); 0-15 in libvterm's theme.
int rgb_of(VTermColor color, const VTermScreen* screen) {
    // Defaults have no RGB value of their own here and give -1, which no real colour can be.
    if (VTERM_COLOR_IS_DEFAULT_FG(&color) || VTERM_COLOR_IS_DEFAULT_BG(&color)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&color) && color.indexed.idx >= 16) {
        constexpr std::array<int, 6> kLevels{0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
        const int index = color.indexed.idx;
        // The factor puts the same level into all three bytes: index 244 gives 8 + 10 * 12 = 128,
        // so 0x808080.
        if (index >= 232) return (8 + 10 * (index - 232)) * 0x010101;
        // The three base-6 digits of the cube index are red, green and blue: 196 gives 180, digits
        // 5, 0, 0, so 0xFF0000.
        const int cube = index - 16;
        return kLevels[static_cast<std::size_t>(cube / 36)] << 16 |
               kLevels[static_cast<std::size_t>(cube / 6 % 6)] << 8 |
               kLevels[static_cast<std::size_t>(cube % 6)];
    }
    // Overwrites the colour in place, which is why it came by value.
    vterm_screen_convert_color_to_rgb(screen, &color);
    return color.rgb.red << 16 | color.rgb.green << 8 | color.rgb.blue;
}

// Where the UTF-8 sequence that `bytes` ends in the middle of begins, or its size when it ends
// on a whole character.
std::size_t unfinished_glyph_start(std::string_view bytes) {
    // Walks back over continuation bytes to the lead byte and compares the length it promises with
    // the bytes there. "a" E2 82 stops at E2, two from the end: it promises 3, so the answer is 1.
    // With AC added it has all three, and the answer is the size.
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    // Three continuation bytes in a row either complete a four-byte character or belong to nothing
    // valid; there is nothing to wait for in either case. Empty input ends here too, with 0.
    return size;
}

// The group does not exist until the forked child has made its session, so a signal sent that
// early falls back to the process alone.
void signal_group(pid_t pid, int sig) {
    // The child leads its own session, so its process group takes any helpers along.
    if (::kill(-pid, sig) != 0) ::kill(pid, sig);
}

}  // namespace

// libvterm is a C library and calls plain functions with a user pointer; the constructor passes
// the PtyTerminal as that pointer, so the object must keep its address while the emulator lives.
struct VTermHooks {
    static int damage(VTermRect rect, void* user) {
        auto* self = static_cast<PtyTerminal*>(user);
        // The end row and column lie one past the last, so on a 24 by 80 screen only the rectangle
        // 0,0 to 24,80 counts as a wipe.
        if (rect.start_row == 0 && rect.start_col == 0 && rect.end_row == self->rows_ &&
            rect.end_col == self->cols_) {
            ++self->screen_wipes_;
        }
        return 1;
    }
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<PtyTerminal*>(user);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                self->cursor_visible_ = value->boolean != 0;
                break;
            case VTERM_PROP_CURSORBLINK:
                self->cursor_blinking_ = value->boolean != 0;
                break;
            case VTERM_PROP_CURSORSHAPE:
                // A shape that is neither underline nor bar counts as a block.
                self->cursor_form_ =
                    value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorForm::Underline
                    : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorForm::Bar
                                                                       : CursorForm::Block;
                break;
            default:
                break;
        }
        return 1;
    }
    // Answers to the program's queries (device attributes, cursor reports) go back to it.
    static void answer(const char* bytes, size_t length, void* user) {
        // Only collected here, because libvterm calls this in the middle of taking input or a key;
        // flush_answers writes it out later.
        static_cast<PtyTerminal*>(user)->pending_answers_.append(bytes, length);
    }
};

namespace {

// libvterm keeps the pointer to this table instead of copying it, so the table has to outlive each
// terminal. The events left null are not needed.
const VTermScreenCallbacks kScreenCallbacks = {
    .damage = VTermHooks::damage,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = VTermHooks::settermprop,
    .bell = nullptr,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};

}  // namespace

// Sets up the emulator first, then the pty, then the child, so that the first byte the program
// writes already finds a screen to land on. A failure of openpty or fork throws std::system_error.
PtyTerminal::PtyTerminal(const PtyOptions& options) : rows_(options.rows), cols_(options.cols) {
    vterm_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vterm_, 1);
    vterm_output_set_callback(vterm_, VTermHooks::answer, this);
    state_ = vterm_obtain_state(vterm_);
    screen_ = vterm_obtain_screen(vterm_);
    vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
    // Without this libvterm keeps no second buffer, and a program that switches to the alternate
    // screen would draw over the normal one.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    // Report the colour the program chose, not a brightened one for bold text.
    vterm_state_set_bold_highbright(state_, 0);
    answers_status_requests_ = options.answers_status_requests;
    answers_ = options.answers;
    answer_cut_ = options.answer_cut;
    // Written to the emulator as though an earlier program had chosen the style. It does not pass
    // through feed, so cursor_styles_sent does not report it.
    if (options.cursor_style > 0) {
        const std::string style = "\x1b[" + std::to_string(options.cursor_style) + " q";
        vterm_input_write(vterm_, style.data(), style.size());
    }

    // Everything the child needs is built before the fork.
    std::vector<std::string> arg_texts{options.program};
    arg_texts.insert(arg_texts.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_texts = child_environment(options);
    std::vector<char*> argv = pointers_to(arg_texts);
    std::vector<char*> envp = pointers_to(env_texts);

    // When the size is not reported it stays 0 by 0, the kernel's way of saying that it is
    // unknown.
    winsize size{};
    if (options.reports_size) {
        size.ws_row = static_cast<unsigned short>(rows_);
        size.ws_col = static_cast<unsigned short>(cols_);
    }
    started_at_ = Clock::now();
    last_output_at_ = started_at_;
    // The terminal is made first, so its settings are known before the program can change them.
    int child_fd = -1;
    const termios* modes = options.modes ? &*options.modes : nullptr;
    if (::openpty(&master_fd_, &child_fd, nullptr, modes, &size) != 0) {
        // Saved before the clean-up calls, which may change errno. The clean-up is done by hand
        // because the destructor does not run for an object whose constructor throws.
        int error = errno;
        vterm_free(vterm_);
        throw std::system_error(error, std::generic_category(), "openpty");
    }
    ::tcgetattr(child_fd, &modes_at_start_);
    pid_ = ::fork();
    if (pid_ < 0) {
        int error = errno;
        ::close(child_fd);
        ::close(master_fd_);
        vterm_free(vterm_);
        throw std::system_error(error, std::generic_category(), "fork");
    }
    if (pid_ == 0) {
        ::close(master_fd_);
        // Makes the child a session leader with the pty as its controlling terminal and as its
        // stdin, stdout and stderr. Signalling the whole group relies on that.
        if (::login_tty(child_fd) != 0) _exit(127);
        run_child(options.cwd, argv.data(), envp.data());
    }
    ::close(child_fd);

    // Later children must not hold this terminal open.
    ::fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_fd_, F_SETFL, ::fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
    // Lets a wait for the exit sleep in poll; without it the wait looks every few ms.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

// The child ends first, since waiting for it still reads the master and feeds the emulator.
PtyTerminal::~PtyTerminal() {
    end_child();
    if (pidfd_ >= 0) ::close(pidfd_);
    if (master_fd_ >= 0) ::close(master_fd_);
    vterm_free(vterm_);
}

void PtyTerminal::end_child() {
    // Once the child is reaped its number may belong to another process, so nothing is signalled
    // then.
    if (reap(false)) return;
    signal_group(pid_, SIGTERM);
    if (wait_exit(500ms)) return;
    signal_group(pid_, SIGKILL);
    reap(true);
}

// Collects the child at most once and remembers the result; later calls just return true. With
// `wait` false it returns false at once while the child still runs.
bool PtyTerminal::reap(bool wait) {
    if (exit_status_) return true;
    int status = 0;
    pid_t result;
    struct rusage usage {};
    do {
        result = ::wait4(pid_, &status, wait ? 0 : WNOHANG, &usage);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return false;
    if (result < 0) {
        exit_status_ = -1;  // already reaped elsewhere: the status is lost
    } else if (WIFEXITED(status)) {
        usage_ = usage;
        exit_status_ = WEXITSTATUS(status);
    } else {
        usage_ = usage;
        // As a shell reports it: a program killed by SIGKILL, signal 9, gives 137.
        exit_status_ = 128 + WTERMSIG(status);
    }
    return true;
}

// The one way in for the program's output. The raw record gets every byte at once, while the
// emulator gets whole characters only.
void PtyTerminal::feed(const char* bytes, std::size_t length) {
    raw_output_.append(bytes, length);
    last_output_at_ = Clock::now();
    // libvterm takes a character cut between two writes for two broken ones.
    std::string text = std::exchange(unfinished_glyph_, {});
    text.append(bytes, length);
    // The start of a cut character is held until the next call brings the rest. If E2 82 arrives
    // first and AC later, libvterm sees all three bytes together.
    const std::size_t whole = unfinished_glyph_start(text);
    unfinished_glyph_ = text.substr(whole);
    vterm_input_write(vterm_, text.data(), whole);
    vterm_screen_flush_damage(screen_);
}

// Reads until the non-blocking master has nothing more. Answers this output calls for are only
// queued: write_all calls drain itself, so writing them here would nest one write inside another.
std::size_t PtyTerminal::drain() {
    std::size_t total = 0;
    char buffer[8192];
    while (master_fd_ >= 0 && !hung_up_) {
        ssize_t count = ::read(master_fd_, buffer, sizeof buffer);
        if (count > 0) {
            feed(buffer, static_cast<std::size_t>(count));
            total += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && errno == EAGAIN) {
            break;
        } else {
            hung_up_ = true;  // EIO once no process holds the terminal any more
        }
    }
    return total;
}

void PtyTerminal::flush_answers() {
    deliver_late_answers();
    if (!answers_) pending_answers_.clear();
    // A loop, since write_all may drain more output while it waits and so queue new answers. The
    // swap keeps those apart from the ones being written.
    while (!pending_answers_.empty()) {
        std::string answers;
        answers.swap(pending_answers_);
        if (!answers_status_requests_) answers = without_status_reports(answers);
        if (answer_cut_ && !cut_made_) {
            // How many bytes may still go before the cut. It cannot wrap below zero, as answered_
            // never grows by more than this. With the cut at 10 and 4 bytes answered, 9 new bytes
            // are split: 6 go now and 3 wait for the gap.
            const std::size_t before_cut = answer_cut_->at - answered_;
            // An answer that ends exactly at the cut goes out whole; the cut is then made before
            // the first byte of the next one.
            if (answers.size() <= before_cut) {
                answered_ += answers.size();
                write_all(answers);
                continue;
            }
            write_all(std::string_view(answers).substr(0, before_cut));
            answered_ += before_cut;
            cut_made_ = true;
            late_answers_ = answers.substr(before_cut);
            late_answers_due_ = Clock::now() + answer_cut_->gap;
        } else if (late_answers_due_) {
            late_answers_ += answers;  // a link keeps the order of what it carries
        } else {
            write_all(answers);
        }
    }
}

void PtyTerminal::deliver_late_answers() {
    // Nothing wakes the object when the time comes, so this is looked at on each flush, and the
    // waits shorten their sleep by until_late_answers.
    if (!late_answers_due_ || Clock::now() < *late_answers_due_) return;
    late_answers_due_.reset();
    write_all(std::exchange(late_answers_, {}));
}

PtyTerminal::Clock::duration PtyTerminal::until_late_answers() const {
    // The longest duration, so that in a std::min the caller's own limit wins.
    if (!late_answers_due_) return Clock::duration::max();
    return std::max(Clock::duration::zero(), *late_answers_due_ - Clock::now());
}

bool PtyTerminal::answers_delivered() const {
    // With a cut asked for, this holds only after the cut has been made and the held rest written.
    return !answer_cut_ || (cut_made_ && !late_answers_due_);
}

// Waits once and returns the number of bytes read. Zero does not prove that the timeout passed:
// late answers falling due, a signal or a hang-up also end the wait early, so callers check the
// clock themselves.
std::size_t PtyTerminal::read_output(Clock::duration timeout) {
    if (master_fd_ < 0 || hung_up_) return 0;
    pollfd watch{master_fd_, POLLIN, 0};
    const int ready = ::poll(&watch, 1, poll_timeout(std::min(timeout, until_late_answers())));
    const std::size_t count = ready > 0 ? drain() : 0;
    flush_answers();
    return count;
}

void PtyTerminal::write_all(std::string_view bytes) {
    // One limit for the whole text, not for each piece, so a program that reads very slowly can
    // run into it as well.
    auto deadline = Clock::now() + 5s;
    while (!bytes.empty()) {
        if (master_fd_ < 0 || hung_up_) return;  // nobody left to read it, as on a real line
        ssize_t count = ::write(master_fd_, bytes.data(), bytes.size());
        if (count > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        // An error other than a full line ends the write quietly; what is left of the text is
        // dropped.
        if (count < 0 && errno != EAGAIN) return;
        auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) {
            throw std::runtime_error("pty_terminal: the program takes no input");
        }
        // The program may be stuck writing to us, so read while waiting to write.
        pollfd watch{master_fd_, POLLIN | POLLOUT, 0};
        if (::poll(&watch, 1, poll_timeout(remaining)) > 0 && (watch.revents & POLLIN)) drain();
    }
}

// Answers already due go first, so that the program sees its replies before what is typed after
// them.
void PtyTerminal::send(std::string_view bytes) {
    flush_answers();
    if (late_answers_due_) {
        late_answers_ += bytes;  // typed after the answers, on the same link
        return;
    }
    write_all(bytes);
}

void PtyTerminal::press(Key key) {
    // Empties the queue before the key goes in. On a terminal that answers nothing this also
    // discards old replies, which would otherwise be sent along with the key.
    flush_answers();
    press_into_answers(key);
    // A terminal that answers nothing still sends its keys.
    if (!answers_) {
        write_all(std::exchange(pending_answers_, {}));
        return;
    }
    // The key takes the path of the answers from here on, so its bytes count towards the cut and
    // wait behind late answers.
    flush_answers();
}

void PtyTerminal::press_into_answers(Key key) {
    // Indexed by the value of Key, so the order must match the enumerators before F1. From F1 on
    // the number is counted instead: two places after F1 gives function key 3.
    static constexpr VTermKey kFixedKeys[] = {
        VTERM_KEY_ENTER, VTERM_KEY_TAB,  VTERM_KEY_BACKSPACE, VTERM_KEY_ESCAPE,   VTERM_KEY_UP,
        VTERM_KEY_DOWN,  VTERM_KEY_LEFT, VTERM_KEY_RIGHT,     VTERM_KEY_INS,      VTERM_KEY_DEL,
        VTERM_KEY_HOME,  VTERM_KEY_END,  VTERM_KEY_PAGEUP,    VTERM_KEY_PAGEDOWN,
    };
    auto index = static_cast<int>(key);
    auto first_function = static_cast<int>(Key::F1);
    VTermKey code = index < first_function
                        ? kFixedKeys[index]
                        : static_cast<VTermKey>(VTERM_KEY_FUNCTION(1 + index - first_function));
    // libvterm hands the bytes to the same callback as its answers to queries.
    vterm_keyboard_key(vterm_, code, VTERM_MOD_NONE);
}

// What the key would send in the modes the program has set, such as application cursor keys. The
// bytes are taken out of the queue and not sent.
std::string PtyTerminal::key_bytes(Key key) {
    flush_answers();
    press_into_answers(key);
    return std::exchange(pending_answers_, {});
}

// Goes straight to the line, past queued and late answers. The time is taken before the write, so
// a measured reaction includes the writing.
PtyTerminal::Clock::time_point PtyTerminal::send_raw(std::string_view bytes) {
    const Clock::time_point at = Clock::now();
    write_all(bytes);
    return at;
}

// Gathers one burst of output and returns when its last piece was read, or nothing if none came.
// The emulator sees the bytes only afterwards, so that its work does not distort the time; answers
// to queries in the burst wait as well.
std::optional<PtyTerminal::Clock::time_point> PtyTerminal::read_burst(milliseconds quiet,
                                                                      milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string burst;
    std::optional<Clock::time_point> last_read;
    char buffer[8192];
    while (master_fd_ >= 0 && !hung_up_) {
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) break;
        pollfd watch{master_fd_, POLLIN, 0};
        // The first byte may take the whole timeout; after it, only `quiet` may pass without
        // output. With 50 ms and 1 s, a burst that starts at 700 ms and stops at 720 ms ends the
        // wait at about 770 ms.
        const int ready = ::poll(
            &watch, 1, poll_timeout(last_read ? std::min<Clock::duration>(quiet, left) : left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        for (;;) {
            const ssize_t count = ::read(master_fd_, buffer, sizeof buffer);
            if (count > 0) {
                last_read = Clock::now();
                burst.append(buffer, static_cast<std::size_t>(count));
            } else if (count < 0 && errno == EINTR) {
                continue;
            } else {
                // errno means something only after a negative count; a count of 0 is the end of
                // the stream.
                if (count == 0 || errno != EAGAIN) hung_up_ = true;
                break;
            }
        }
    }
    if (!burst.empty()) feed(burst.data(), burst.size());
    // feed has just stamped the moment of parsing; the true time of the last read replaces it, as
    // settle measures silence from there.
    if (last_read) last_output_at_ = *last_read;
    flush_answers();
    return last_read;
}

bool PtyTerminal::wait_until(const Predicate& holds, milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // Asked before the hang-up and the deadline are looked at, so a program's last output
        // still counts, and a zero timeout still gets one check.
        if (holds(*this)) return true;
        if (master_fd_ < 0 || hung_up_) return false;
        auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) return false;
        // Also looked at now and then, for conditions the output does not announce (modes).
        read_output(std::min<Clock::duration>(remaining, 10ms));
    }
}

bool PtyTerminal::wait_for_text(int row, std::string_view utf8, milliseconds timeout) {
    return wait_until(
        [&](const PtyTerminal& terminal) {
            return terminal.row_text(row).find(utf8) != std::string::npos;
        },
        timeout);
}

// Keeps reading for the whole time even when nothing comes; only a hang-up ends it sooner.
void PtyTerminal::pump(milliseconds for_at_most) {
    auto deadline = Clock::now() + for_at_most;
    while (master_fd_ >= 0 && !hung_up_) {
        auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) return;
        read_output(remaining);
    }
}

bool PtyTerminal::settle(milliseconds quiet, milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (master_fd_ >= 0 && !hung_up_) {
        auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) return false;
        // Both tests are needed: a read may come back empty before `quiet` has passed, for
        // instance when late answers fall due. A hang-up counts as settled, as no more output can
        // come.
        if (read_output(std::min<Clock::duration>(quiet, remaining)) == 0 &&
            Clock::now() - last_output_at_ >= quiet) {
            return true;
        }
    }
    return true;
}

// Keeps reading while it waits, because a program whose output nobody takes blocks on the full pty
// and never gets to its exit.
std::optional<int> PtyTerminal::wait_exit(milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (reap(false)) {
            // What the program wrote last may still be on its way through the pty.
            pump(100ms);
            return exit_status_;
        }
        auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) return std::nullopt;
        pollfd watch[2];
        nfds_t count = 0;
        // A line that has hung up is left out, since poll would report it at once each time and
        // the loop would spin. The master, when watched, is the first entry, which the check after
        // the poll relies on.
        if (master_fd_ >= 0 && !hung_up_) watch[count++] = {master_fd_, POLLIN, 0};
        if (pidfd_ >= 0) watch[count++] = {pidfd_, POLLIN, 0};
        auto step = pidfd_ >= 0 ? remaining : std::min<Clock::duration>(remaining, 5ms);
        step = std::min(step, until_late_answers());
        if (::poll(watch, count, poll_timeout(step)) > 0 && count > 0 &&
            watch[0].fd == master_fd_ && (watch[0].revents & (POLLIN | POLLHUP))) {
            drain();
        }
        flush_answers();
    }
}

// Leaves the output in the pty and sends no answers. A program that writes more than the pty
// holds, or waits for a reply, therefore stays until the timeout.
std::optional<int> PtyTerminal::wait_exit_unread(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (reap(false)) return exit_status_;
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero()) return std::nullopt;
        pollfd exited{pidfd_, POLLIN, 0};
        const auto step = pidfd_ >= 0 ? remaining : std::min<Clock::duration>(remaining, 5ms);
        ::poll(&exited, pidfd_ >= 0 ? 1 : 0, poll_timeout(step));
    }
}

bool PtyTerminal::cooked() const {
    termios modes{};
    if (master_fd_ < 0 || ::tcgetattr(master_fd_, &modes) != 0) return false;
    // Line editing and echo must both be on, as a shell expects to find them. A closed master
    // gives false.
    return (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
}

std::string PtyTerminal::running_program() const {
    // A reaped process's number may already be another's.
    if (exit_status_.has_value()) return {};
    // The kernel cuts this name to 15 characters. Between the fork and the exec it is still that
    // of the test program.
    std::ifstream comm("/proc/" + std::to_string(pid_) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::optional<termios> PtyTerminal::modes() const {
    termios modes{};
    if (master_fd_ < 0 || ::tcgetattr(master_fd_, &modes) != 0) return std::nullopt;
    return modes;
}

void PtyTerminal::resize(int rows, int cols) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // Set before libvterm learns the new size, because the damage hook compares rectangles with
    // these two.
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vterm_, rows, cols);
    vterm_screen_flush_damage(screen_);
    // The kernel sends SIGWINCH to the foreground group when the size changes, so this comes last:
    // the redraw then meets an emulator that already has the new size.
    if (master_fd_ >= 0) ::ioctl(master_fd_, TIOCSWINSZ, &size);
}

// What closing a terminal window does: the kernel hangs up the line and the session leader gets
// SIGHUP. The screen so far can still be queried.
void PtyTerminal::close_master() {
    if (master_fd_ < 0) return;
    ::close(master_fd_);
    master_fd_ = -1;
    hung_up_ = true;
}

CellView PtyTerminal::cell(int row, int col) const {
    // Rows and columns count from 1, as in the terminal's own sequences; libvterm counts from 0.
    if (row < 1 || row > rows_ || col < 1 || col > cols_) {
        throw std::out_of_range("pty_terminal: no cell at row " + std::to_string(row) +
                                ", column " + std::to_string(col));
    }
    VTermScreenCell found{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &found);
    CellView view;
    // A cell never written holds 0 and reads as a blank. Only the first code point is taken, so
    // combining marks are left out.
    view.glyph = found.chars[0] == 0 ? U' ' : static_cast<char32_t>(found.chars[0]);
    view.fg = palette_index(found.fg, true);
    view.bg = palette_index(found.bg, false);
    view.fg_rgb = rgb_of(found.fg, screen_);
    view.bg_rgb = rgb_of(found.bg, screen_);
    view.bold = found.attrs.bold != 0;
    view.blink = found.attrs.blink != 0;
    view.reverse = found.attrs.reverse != 0;
    return view;
}

// Stops at the right edge without complaint, but a row off the screen or a column below 1 makes
// cell throw.
std::string PtyTerminal::text_at(int row, int col, int width) const {
    std::string text;
    for (int column = col; column < col + width && column <= cols_; ++column) {
        append_utf8(text, cell(row, column).glyph);
    }
    return text;
}

std::string PtyTerminal::row_text(int row, bool trim_right) const {
    std::string text = text_at(row, 1, cols_);
    // On a row of blanks the search gives npos, and npos + 1 is 0, so the whole text goes.
    if (trim_right) text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string PtyTerminal::screen_text() const {
    std::string text;
    for (int row = 1; row <= rows_; ++row) {
        if (row > 1) text += '\n';
        text += row_text(row, true);
    }
    return text;
}

// The position is asked of libvterm at each call; visibility, form and blinking are what
// settermprop last recorded.
PtyTerminal::Cursor PtyTerminal::cursor() const {
    VTermPos position{};
    vterm_state_get_cursorpos(state_, &position);
    return {position.row + 1, position.col + 1, cursor_visible_, cursor_form_, cursor_blinking_};
}

// Searches all the raw output for ESC [ digits blank q. ESC [ 4 blank q gives 4, and one without
// digits gives 0; other sequences fail the comparison. Repeats are kept, in the order sent.
std::vector<int> PtyTerminal::cursor_styles_sent() const {
    std::vector<int> styles;
    for (std::size_t at = raw_output_.find("\x1b["); at != std::string::npos;
         at = raw_output_.find("\x1b[", at + 2)) {
        std::size_t end = at + 2;
        int style = 0;
        while (end < raw_output_.size() && raw_output_[end] >= '0' && raw_output_[end] <= '9')
            style = style * 10 + (raw_output_[end++] - '0');
        if (raw_output_.compare(end, 2, " q") == 0) styles.push_back(style);
    }
    return styles;
}

std::string PtyTerminal::dump() const {
    Cursor at = cursor();
    std::string text = "screen " + std::to_string(rows_) + "x" + std::to_string(cols_) +
                       ", cursor at " + std::to_string(at.row) + "," + std::to_string(at.col) +
                       (at.visible ? " (shown)" : " (hidden)") + "\n";
    for (int row = 1; row <= rows_; ++row) {
        char number[16];
        std::snprintf(number, sizeof number, "%2d |", row);
        text += number + row_text(row) + "|\n";
    }
    return text;
}

// Types a key at most 20 times, each after 300 ms without an exit, so about 6 s in all. Repeating
// covers a prompt that is not yet reading when the first key comes.
void answer_key_prompt(PtyTerminal& terminal) {
    for (int tries = 0; tries < 20 && !terminal.wait_exit(300ms).has_value(); ++tries)
        terminal.send("x");
}

bool same_modes(const termios& a, const termios& b) {
    return modes_difference(a, b).empty();
}

// Names each setting of `a` that differs from `b`, as in "c_cc[6] 1, not 0; ", and stays empty
// when they agree, which same_modes relies on. Flags are in octal, the way termios headers define
// them.
std::string modes_difference(const termios& a, const termios& b) {
    std::string found;
    auto flags = [&](const char* name, tcflag_t x, tcflag_t y) {
        if (x != y) {
            char text[64];
            std::snprintf(text, sizeof text, "%s %#o, not %#o; ", name, static_cast<unsigned>(x),
                          static_cast<unsigned>(y));
            found += text;
        }
    };
    flags("c_iflag", a.c_iflag, b.c_iflag);
    flags("c_oflag", a.c_oflag, b.c_oflag);
    flags("c_cflag", a.c_cflag, b.c_cflag);
    flags("c_lflag", a.c_lflag, b.c_lflag);
    for (std::size_t i = 0; i < NCCS; ++i) {
        if (a.c_cc[i] != b.c_cc[i]) {
            found += "c_cc[" + std::to_string(i) + "] " + std::to_string(a.c_cc[i]) + ", not " +
                     std::to_string(b.c_cc[i]) + "; ";
        }
    }
    // Asked through the termios functions, since where a system keeps the speeds is its own
    // affair.
    if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) {
        found += "the speeds; ";
    }
    return found;
}

}  // namespace primola::harness
