// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the suite's pages for the README: the real programs run in an 80 x 25
// pseudo-terminal, the keys of a typical use are typed, and each screen read back is written
// as an SVG picture.
//
//     screen_pictures SUITE_FOLDER OUTPUT_FOLDER

#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/cp437.h"
#include "harness/pty_terminal.h"
#include "harness/suite_folder.h"
#include "harness/suite_pages.h"

namespace {

namespace fs = std::filesystem;
using primola::harness::CellView;
using primola::harness::Key;
using primola::harness::PtyTerminal;
using namespace std::chrono_literals;

// One character cell in picture units. At this size a common monospace font (DejaVu Sans Mono,
// Menlo) advances exactly one cell per glyph and its box lines span the cell's height, so they
// join even in a renderer that ignores the glyphs' own x positions.
constexpr int kCellWidth = 12;
constexpr int kCellHeight = 23;
constexpr std::string_view kFontSize = "19.93";
constexpr int kBaseline = 18;
constexpr int kCursorHeight = 3;

// The PC's sixteen text colours (the VGA palette), in the terminal's palette order.
constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#AA0000", "#00AA00", "#AA5500", "#0000AA", "#AA00AA", "#00AAAA", "#AAAAAA",
    "#555555", "#FF5555", "#55FF55", "#FFFF55", "#5555FF", "#FF55FF", "#55FFFF", "#FFFFFF",
};
constexpr int kDefaultForeground = 7;
constexpr int kDefaultBackground = 0;

std::string_view color(int palette_index, int if_default) {
    if (palette_index == primola::harness::kDefaultColor) palette_index = if_default;
    if (palette_index < 0 || palette_index >= static_cast<int>(kPalette.size())) {
        throw std::runtime_error("a colour outside the PC's sixteen: " +
                                 std::to_string(palette_index));
    }
    return kPalette[static_cast<std::size_t>(palette_index)];
}

// The colours a cell shows, reverse video applied.
struct CellColors {
    std::string_view fg;
    std::string_view bg;
};

CellColors colors_of(const CellView& cell) {
    CellColors shown{color(cell.fg, kDefaultForeground), color(cell.bg, kDefaultBackground)};
    if (cell.reverse) std::swap(shown.fg, shown.bg);
    return shown;
}

void append_escaped(std::string& out, char32_t glyph) {
    switch (glyph) {
        case U'&':
            out += "&amp;";
            return;
        case U'<':
            out += "&lt;";
            return;
        case U'>':
            out += "&gt;";
            return;
        default:
            break;
    }
    if (glyph < 0x20) glyph = U' ';  // control characters are not allowed in XML
    primola::append_utf8(out, glyph);
}

// Cells of one row that look alike, as one picture element.
struct Run {
    int first_col;  // 1-based
    int end_col;    // one past the last
};

void write_background(std::ostream& svg, const PtyTerminal& t, int row) {
    int first = 1;
    for (int col = 2; col <= t.cols() + 1; ++col) {
        if (col <= t.cols() && colors_of(t.cell(row, col)).bg == colors_of(t.cell(row, first)).bg)
            continue;
        svg << "<rect x=\"" << (first - 1) * kCellWidth << "\" y=\"" << (row - 1) * kCellHeight
            << "\" width=\"" << (col - first) * kCellWidth << "\" height=\"" << kCellHeight
            << "\" fill=\"" << colors_of(t.cell(row, first)).bg << "\"/>\n";
        first = col;
    }
}

bool same_look(const CellView& a, const CellView& b) {
    return colors_of(a).fg == colors_of(b).fg && a.bold == b.bold && a.blink == b.blink;
}

// Each glyph gets its own x so the text keeps to the cells whatever font is used.
void write_text_run(std::ostream& svg, const PtyTerminal& t, int row, Run run) {
    while (run.first_col < run.end_col && t.cell(row, run.first_col).glyph == U' ')
        ++run.first_col;
    while (run.end_col > run.first_col && t.cell(row, run.end_col - 1).glyph == U' ')
        --run.end_col;
    if (run.first_col == run.end_col) return;

    const CellView look = t.cell(row, run.first_col);
    std::string x_list;
    std::string text;
    for (int col = run.first_col; col < run.end_col; ++col) {
        if (!x_list.empty()) x_list += ' ';
        x_list += std::to_string((col - 1) * kCellWidth);
        append_escaped(text, t.cell(row, col).glyph);
    }
    if (look.blink) svg << "<!-- blinks on the screen -->\n";
    svg << "<text x=\"" << x_list << "\" y=\"" << (row - 1) * kCellHeight + kBaseline
        << "\" fill=\"" << colors_of(look).fg << "\"" << (look.bold ? " font-weight=\"bold\"" : "")
        << ">" << text << "</text>\n";
}

void write_foreground(std::ostream& svg, const PtyTerminal& t, int row) {
    int first = 1;
    for (int col = 2; col <= t.cols() + 1; ++col) {
        if (col <= t.cols() && same_look(t.cell(row, col), t.cell(row, first))) continue;
        write_text_run(svg, t, row, {first, col});
        first = col;
    }
}

void write_picture(const PtyTerminal& t, const fs::path& file) {
    std::ostringstream svg;
    const int width = t.cols() * kCellWidth;
    const int height = t.rows() * kCellHeight;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\""
        << " font-family=\"'DejaVu Sans Mono', Menlo, Consolas, 'Liberation Mono', monospace\""
        << " font-size=\"" << kFontSize << "\" xml:space=\"preserve\">\n"
        << "<g shape-rendering=\"crispEdges\">\n";
    for (int row = 1; row <= t.rows(); ++row)
        write_background(svg, t, row);
    svg << "</g>\n";
    for (int row = 1; row <= t.rows(); ++row)
        write_foreground(svg, t, row);
    // A visible cursor as the underline the PC shows.
    if (const PtyTerminal::Cursor at = t.cursor(); at.visible) {
        svg << "<rect x=\"" << (at.col - 1) * kCellWidth << "\" y=\""
            << at.row * kCellHeight - kCursorHeight << "\" width=\"" << kCellWidth << "\" height=\""
            << kCursorHeight << "\" fill=\"" << colors_of(t.cell(at.row, at.col)).fg << "\"/>\n";
    }
    svg << "</svg>\n";

    std::ofstream out(file, std::ios::binary);
    out << svg.str();
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
    std::printf("%s\n", file.c_str());
}

// The suite in a folder of its own, as the programs look each other up in the working directory.
class Session {
  public:
    Session(const fs::path& suite, const fs::path& output)
        : output_(output),
          folder_(suite, {"PRIMOLA.EXE", "VELT.EXE", "CALORIE.EXE", "QUIRNO.EXE", "QUIRNO",
                          "TESTO01.prg"}) {
        fs::create_directories(output_);
    }

    PtyTerminal& start_menu() {
        terminal_ = folder_.start_menu((folder_.path() / "STAMPA.TXT").string());
        return *terminal_;
    }

    // Waits until `holds`, lets the program finish drawing and writes the picture.
    void take(const PtyTerminal::Predicate& holds, std::string_view name) {
        wait_for(holds, name);
        terminal_->settle(100ms);
        write_picture(*terminal_, output_ / name);
    }

    void wait_for(const PtyTerminal::Predicate& holds, std::string_view what) {
        if (!terminal_->wait_until(holds)) {
            throw std::runtime_error("the screen expected for " + std::string(what) +
                                     " never came:\n" + terminal_->dump());
        }
    }

  private:
    fs::path output_;
    primola::harness::SuiteFolder folder_;
    std::unique_ptr<PtyTerminal> terminal_;  // ended before the folder is removed
};

// `utf8` from (row, col) on; its byte count covers at least its glyphs.
PtyTerminal::Predicate shows(int row, int col, std::string_view utf8) {
    return [=](const PtyTerminal& t) {
        return t.text_at(row, col, static_cast<int>(utf8.size())).starts_with(utf8);
    };
}

PtyTerminal::Predicate menu_highlights(std::string_view entry, int row) {
    return [=](const PtyTerminal& t) {
        return t.text_at(row, 25, static_cast<int>(entry.size())) == entry &&
               t.text_at(24, 79, 1) == "╝";
    };
}

void take_pictures(Session& session) {
    PtyTerminal& t = session.start_menu();
    session.take(primola::harness::menu_drawn, "primola.svg");

    t.send("\r");
    session.wait_for(primola::harness::bmi_name_field_waits, "VELT");
    t.send("Mario Rossi\r180\r75\rm\r90\r100\r17\r");
    session.take(primola::harness::bmi_results_shown, "velt.svg");
    t.send("\x1b");
    session.wait_for(primola::harness::menu_drawn, "the menu");

    t.press(Key::Down);
    session.wait_for(menu_highlights("-> LE CALORIE DI UN GIORNO", 17), "entry 3");
    t.send("\r");
    session.wait_for(primola::harness::calorie_name_field_waits, "CALORIE");
    t.send("Anna Bianchi\r62\rM\r");
    session.take(shows(23, 4, " <──┘ = Un altro calcolo"), "calorie.svg");
    t.send("\x1b");
    session.wait_for(primola::harness::menu_drawn, "the menu");

    t.press(Key::Up);
    session.wait_for(menu_highlights("-> NOTE SUL B M I", 13), "entry 1");
    t.send("\r");
    session.take(primola::harness::notes_first_page_waits, "quirno.svg");
    t.send("S\r");
    session.take(
        [](const PtyTerminal& s) {
            return s.row_text(23).find("Digitare lunghezza foglio (66 o 72)") !=
                       std::string::npos &&
                   s.cursor().visible;
        },
        "quirno-stampa.svg");
    t.send("M\r");
    session.wait_for(primola::harness::menu_drawn, "the menu");
    t.send("\x1b");
    if (t.wait_exit(5s) != 0) throw std::runtime_error("the menu did not end with status 0");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SUITE_FOLDER OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    try {
        Session session(argv[1], argv[2]);
        take_pictures(session);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "screen_pictures: %s\n", error.what());
        return 1;
    }
    return 0;
}
