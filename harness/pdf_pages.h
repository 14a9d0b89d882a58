// SPDX-License-Identifier: GPL-3.0-or-later
// A PDF document's pages read back: each page's size (poppler's pdfinfo) and the lines of text
// on it (Ghostscript's text writer, glyph by glyph). The PDF a spooler's text filter makes
// (texttopdf) embeds its font without saying which character each glyph is, so the glyphs are
// read through a key learnt from a document of known text made on the same kind of queue.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace primola::harness {

// Which character each glyph of a PDF's font stands for.
class GlyphKey {
  public:
    // A text to learn the key from: the printable ASCII characters and the accented letters
    // of Italian, in lines with no blank at their ends.
    static const std::string kSample;

    // Learnt from `pdf`, a document of `text` (UTF-8 lines, no blank at their ends); throws
    // std::runtime_error when the document does not show as many glyphs as the text has.
    GlyphKey(const std::string& pdf, const std::string& text);

    // The character of a glyph as the text writer gives its code, U+FFFD when the key does not
    // have it.
    std::string character(const std::string& code) const;

  private:
    std::map<std::string, std::string> characters_;
};

struct PdfPage {
    double width = 0;  // in points
    double height = 0;
    std::vector<std::string> lines;  // top to bottom, UTF-8, single-spaced, blank ones left out
};

// The pages of the PDF document `pdf`; throws std::runtime_error when the tools cannot read it.
std::vector<PdfPage> pdf_pages(const std::string& pdf, const GlyphKey& key);

// `line` without the blanks around it, a run of blanks inside it made one: two texts laid out
// alike then compare whatever the room between their words.
std::string single_spaced(const std::string& line);

}  // namespace primola::harness
