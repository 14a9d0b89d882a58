// The real terminal: ncursesw renders the screen model, keys are decoded from the raw bytes.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/backend.h"
#include "core/key_decoder.h"

namespace primola {

class TerminalBackend : public Backend {
  public:
    // Takes over the terminal on standard input and output; on failure returns nullptr and
    // says why in `error`.
    static std::unique_ptr<TerminalBackend> open(std::string& error);
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    void present(Screen& screen, int bells) override;
    void read_keys(std::deque<KeyEvent>& keys, bool wait) override;
    void pause(std::chrono::milliseconds duration) override;

    // Readies the terminal for the program that comes next: the suite's mode and the screen
    // stay as they are; the user's settings and the keys typed ahead, the console's
    // `typed_ahead` and those still here, go with it.
    void hand_over(const std::vector<KeyEvent>& typed_ahead);
    // The terminal as the user had it before the suite: cooked mode, main screen, cursor shown.
    void restore();

  private:
    TerminalBackend();
    void set_up_colors();
    void add_terminfo_keys();
    int color_pair(int foreground, int background);
    void draw_cell(int row, int column, const Cell& cell);
    void draw_too_small();
    void show_cursor(const Screen& screen);
    void pump(int timeout_ms);
    void resolve_held_bytes();
    void take_decoded(std::deque<KeyEvent>& keys);
    void on_resize();
    bool fits() const;

    KeyDecoder decoder_;
    std::deque<KeyEvent> handed_on_;  // typed ahead in the program before, read before any other
    std::chrono::steady_clock::time_point last_input_;
    int colors_ = 0;
    std::map<std::pair<int, int>, int> pairs_;
    int next_pair_ = 1;
    Screen* screen_ = nullptr;  // the model last shown, repainted after a resize
    bool repaint_all_ = true;
    std::optional<bool> cursor_visible_;
    std::optional<CursorShape> cursor_shape_;
    bool open_ = false;
};

}  // namespace primola
