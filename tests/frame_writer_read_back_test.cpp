// SPDX-License-Identifier: GPL-3.0-or-later
// The frame writer's codes read back by a real terminal emulator (libvterm, which keeps the
// cursor in the last column after a glyph there, as xterm does): every cell and the cursor
// where the screen model has them, also after a row written up to column 80.
#include <gtest/gtest.h>
#include <vterm.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "core/frame_writer.h"
#include "core/screen.h"
#include "tests/support/xterm_traits.h"

namespace primola {
namespace {

// An 80 x 25 terminal fed with bytes, its screen read back.
class ReadBack {
  public:
    ReadBack() : vterm_(vterm_new(Screen::kRows, Screen::kColumns)) {
        vterm_set_utf8(vterm_, 1);
        screen_ = vterm_obtain_screen(vterm_);
        vterm_screen_reset(screen_, 1);
    }
    ~ReadBack() { vterm_free(vterm_); }
    ReadBack(const ReadBack&) = delete;
    ReadBack& operator=(const ReadBack&) = delete;

    void feed(const std::string& bytes) { vterm_input_write(vterm_, bytes.data(), bytes.size()); }

    char32_t glyph(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, {row - 1, column - 1}, &cell);
        return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    }

    // 1-based, as the screen model counts.
    std::pair<int, int> cursor() const {
        VTermPos at{};
        vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &at);
        return {at.row + 1, at.col + 1};
    }

  private:
    VTerm* vterm_;
    VTermScreen* screen_;
};

void write_at(Screen& screen, int row, int column, const std::string& text) {
    screen.move_cursor(row, column, {}, {}, {});
    screen.write_text(text, false);
}

// Steps on the screen, each sent as a frame of its own; the cursor stands at (row, column) at
// the end, shown.
struct Drawing {
    const char* name;
    std::vector<std::function<void(Screen&)>> frames;
    int cursor_row;
    int cursor_column;
};

const std::string kFullRow(Screen::kColumns, 'A');

const Drawing kDrawings[] = {
    {"ARowUpToColumn80ThenTheNextRowsFirstCell",
     {[](Screen& s) {
         write_at(s, 5, 1, kFullRow);
         write_at(s, 6, 1, "B");
     }},
     7,
     1},
    {"Column80ThenTheNextRowErased",
     {[](Screen& s) { write_at(s, 6, 1, std::string(Screen::kColumns, 'x')); },
      [](Screen& s) {
          write_at(s, 5, 80, "Z");
          write_at(s, 6, 1, std::string(Screen::kColumns, ' '));
      }},
     10,
     10},
    {"Column80ThenTheNextRowPartlyErased",
     {[](Screen& s) { write_at(s, 6, 1, std::string(40, 'x')); },
      [](Screen& s) {
          write_at(s, 5, 80, "Z");
          write_at(s, 6, 1, std::string(30, ' ') + "y");
      }},
     10,
     10},
    {"Column80WithTheCursorLeftThere", {[](Screen& s) { write_at(s, 5, 79, "YZ"); }}, 5, 80},
    {"Column80WithTheCursorOneCellBack", {[](Screen& s) { write_at(s, 5, 80, "Z"); }}, 5, 79},
    {"Row24UpToColumn80ThenRow25",
     {[](Screen& s) {
         write_at(s, 24, 1, kFullRow);
         write_at(s, 25, 1, "C");
     }},
     12,
     40},
};

void PrintTo(const Drawing& drawing, std::ostream* out) {
    *out << drawing.name;
}

std::string drawing_name(const ::testing::TestParamInfo<Drawing>& info) {
    return info.param.name;
}

class FrameWriterReadBack : public ::testing::TestWithParam<Drawing> {};

TEST_P(FrameWriterReadBack, ShowsEveryCellAndTheCursorWhereTheScreenHasThem) {
    const Drawing& drawing = GetParam();
    Screen screen;
    FrameWriter writer(test_support::xterm_traits(), Screen::kRows, Screen::kColumns);
    ReadBack terminal;
    terminal.feed(writer.frame(screen));
    screen.mark_clean();
    for (const auto& step : drawing.frames) {
        step(screen);
        screen.move_cursor(drawing.cursor_row, drawing.cursor_column, 1, {}, {});
        terminal.feed(writer.frame(screen));
        screen.mark_clean();
    }
    for (int row = 1; row <= Screen::kRows; ++row) {
        for (int column = 1; column <= Screen::kColumns; ++column) {
            ASSERT_EQ(terminal.glyph(row, column), cp437_glyph(screen.cell(row, column).code))
                << "row " << row << ", column " << column;
        }
    }
    EXPECT_EQ(terminal.cursor(), std::make_pair(drawing.cursor_row, drawing.cursor_column));
}

INSTANTIATE_TEST_SUITE_P(Each, FrameWriterReadBack, ::testing::ValuesIn(kDrawings), drawing_name);

}  // namespace
}  // namespace primola
