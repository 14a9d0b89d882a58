// SPDX-License-Identifier: GPL-3.0-or-later
// What a print spooler's destination with a driver is given in place of the line printer's
// bytes: the job as UTF-8 text, and the options that keep the printer's sheet on a page.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace primola {

// The printer's bytes (CP437, CR LF line ends, form feeds) as UTF-8 text: a line feed ends a
// line, a form feed a page, a tab and a backspace stay, every other control code is dropped;
// the form feed that ends the job is left out with its line end, so no blank page follows.
std::string spooled_text(std::string_view printer_bytes);

// The same, piece by piece, for a job of any size: what each piece gives is final, and a form
// feed with the line ends after it is held until more text shows it is not the job's end.
class SpooledTextWriter {
  public:
    // The text of the next piece of the printer's bytes.
    std::string convert(std::string_view printer_bytes);
    // The job has ended: what is held was its closing form feed, and is left out.
    void finish() { held_.clear(); }

  private:
    std::string held_;
};

// A sheet of the destination's paper: its size and the margins the printer cannot print in,
// in hundredths of a millimetre, as the spooler gives them.
struct PaperSize {
    int width;
    int length;
    int left;
    int right;
    int top;
    int bottom;
};
// The paper assumed when the destination names none.
inline constexpr PaperSize kA4Paper{21000, 29700, 635, 635, 635, 635};

// The text's layout on a page, for the spooler's text options: characters and lines per inch
// and the margins in points, chosen so that exactly 80 columns and `sheet_lines` lines fill
// the page, no finer than 10 characters and 6 lines an inch, centred within the printable part.
struct TextLayout {
    double characters_per_inch;
    double lines_per_inch;
    double left;
    double right;
    double top;
    double bottom;
};
TextLayout text_layout(const PaperSize& paper, int sheet_lines);

// The layout as the spooler's options: cpi, lpi, page-left, page-right, page-top, page-bottom.
std::vector<std::pair<std::string, std::string>> layout_options(const TextLayout& layout);

}  // namespace primola
