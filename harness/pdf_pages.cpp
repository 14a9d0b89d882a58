// SPDX-License-Identifier: GPL-3.0-or-later
#include "harness/pdf_pages.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "harness/temp_dir.h"

// Reads PDF documents back by running pdfinfo and gs on a temporary copy and parsing what they
// print. Glyphs are sorted into reading order by their boxes, then either paired with a known text
// to build a GlyphKey or translated through such a key into lines. A key therefore has to be made
// before pdf_pages can be called, from a document whose glyph codes mean the same. Failures of the
// tools and counts that do not agree end in std::runtime_error.
extern char** environ;

namespace primola::harness {

namespace {

// What the tool writes on its standard output; throws when it cannot run or fails.
std::string output_of(std::vector<std::string> words) {
    int pipe_ends[2];
    // Close-on-exec keeps the pipe's own descriptors out of the tool; the copy made on its
    // standard output does not carry the flag and stays open.
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) throw std::runtime_error("no pipe for " + words[0]);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    // The parent's writing end had to be closed before this reading: while any writer is left,
    // read would wait instead of returning 0 at the end.
    std::string output;
    if (error == 0) {
        char buffer[65536];
        for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0) {
                // A signal that interrupts the read loses nothing; any other error ends the
                // reading with what has come so far.
                if (errno == EINTR) continue;
                break;
            }
            output.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(pipe_ends[0]);
    // posix_spawnp returns its error instead of setting errno. It is thrown only now, with both
    // pipe ends closed, and there is no child to wait for.
    if (error != 0) throw std::runtime_error(words[0] + ": " + std::strerror(error));
    // The wait comes after the output is read to its end: a tool with more to write than the pipe
    // holds would otherwise block and not exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(words[0] + " cannot read the document");
    }
    return output;
}

// The value after "NAME:" on pdfinfo's lines, e.g. "Pages:" or "Page    2 size:".
std::vector<std::string> values_after(const std::string& report, const std::string& name) {
    std::vector<std::string> values;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // The blanks after the name stay in the value; the callers' stoi and sscanf skip them.
        if (line.starts_with(name)) values.push_back(line.substr(name.size()));
    }
    return values;
}

// One glyph as the text writer places it: its left and right edge, its baseline from the
// page's top, and its code (the writer's escapes kept).
struct Glyph {
    int left;
    int right;
    int baseline;
    std::string code;
};

// The number after `name="` in a line of the text writer, the `index`th of several.
int number_in(const std::string& line, const std::string& name, int index) {
    const std::size_t at = line.find(name + "=\"");
    if (at == std::string::npos) throw std::runtime_error("the text writer gives no " + name);
    // The 2 steps over the equals sign and the opening quote. From bbox="72 90 80 101", index 2
    // reads 72, 90 and 80 and keeps the last.
    std::istringstream numbers(line.substr(at + name.size() + 2));
    int value = 0;
    for (int i = 0; i <= index; ++i)
        numbers >> value;
    return value;
}

// Each page's glyphs, top to bottom and left to right.
std::vector<std::vector<Glyph>> glyphs_of(const std::string& file) {
    // The output file "-" sends the text to the pipe, and -q keeps the interpreter's own messages
    // out of it.
    const std::string written =
        output_of({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite",
                   "-dTextFormat=0", "-sOutputFile=-", file});
    std::vector<std::vector<Glyph>> pages;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
        // A page without glyphs gets its entry too, so the count can be compared with pdfinfo's.
        if (line.starts_with("<page")) pages.emplace_back();
        if (!line.starts_with("<char ") || pages.empty()) continue;
        const std::size_t code = line.find(" c=\"");
        const std::size_t end = line.rfind("\"/>");
        // The last test keeps the length below from wrapping round when the closing mark lies
        // before the code.
        if (code == std::string::npos || end == std::string::npos || end < code + 4) continue;
        pages.back().push_back({number_in(line, "bbox", 0), number_in(line, "bbox", 2),
                                number_in(line, "bbox", 1), line.substr(code + 4, end - code - 4)});
    }
    for (std::vector<Glyph>& page : pages) {
        // Glyphs with the same baseline and left edge stay in the order the writer gave them.
        std::stable_sort(page.begin(), page.end(), [](const Glyph& a, const Glyph& b) {
            return a.baseline != b.baseline ? a.baseline < b.baseline : a.left < b.left;
        });
    }
    return pages;
}

// The glyphs of the document `pdf`, kept in a file of a folder of its own while they are read.
std::vector<std::vector<Glyph>> glyphs_of_document(const std::string& pdf) {
    const TempDir dir("primola-pdf");
    const std::string file = (dir.path() / "document.pdf").string();
    // The unnamed stream is closed at the end of this statement, so the file is complete before gs
    // opens it.
    std::ofstream(file, std::ios::binary) << pdf;
    return glyphs_of(file);
}

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> characters_of(const std::string& text) {
    std::vector<std::string> characters;
    for (const char byte : text) {
        // A continuation byte joins the character before it; at the very start of the text it has
        // none and stands alone.
        if ((static_cast<unsigned char>(byte) & 0xC0) == 0x80 && !characters.empty()) {
            characters.back() += byte;
        } else {
            characters.emplace_back(1, byte);
        }
    }
    return characters;
}

}  // namespace

std::string single_spaced(const std::string& line) {
    std::string text;
    for (const char c : line) {
        const bool blank = c == ' ' || c == '\t';
        // Leading blanks are dropped and runs cut to one here, so at most a single blank is left
        // to remove at the end: "  a \t b " becomes "a b".
        if (blank && (text.empty() || text.back() == ' ')) continue;
        text += blank ? ' ' : c;
    }
    if (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

const std::string GlyphKey::kSample =
    "!\"#$%&'()*+,-./0123456789:;<=>?@\n"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`\n"
    "abcdefghijklmnopqrstuvwxyz{|}~\n"
    "a b \u00e0\u00e8\u00e9\u00ec\u00f2\u00f9\u00c8\n";

// Pairs glyphs with characters by position alone, so the document must show the text in reading
// order. A blank inside a line counts as a character and needs a glyph of its own.
GlyphKey::GlyphKey(const std::string& pdf, const std::string& text) {
    std::vector<std::string> characters = characters_of(text);
    // Line ends are not drawn and would put the pairing out of step.
    std::erase(characters, "\n");
    std::vector<Glyph> glyphs;
    for (const std::vector<Glyph>& page : glyphs_of_document(pdf))
        glyphs.insert(glyphs.end(), page.begin(), page.end());
    if (glyphs.size() != characters.size()) {
        throw std::runtime_error("the sample shows " + std::to_string(glyphs.size()) +
                                 " glyphs for " + std::to_string(characters.size()) +
                                 " characters");
    }
    // A character that occurs again just writes its entry again, as long as the font gives it the
    // same code.
    for (std::size_t at = 0; at < glyphs.size(); ++at)
        characters_[glyphs[at].code] = characters[at];
}

std::string GlyphKey::character(const std::string& code) const {
    const auto found = characters_.find(code);
    return found != characters_.end() ? found->second : "\uFFFD";
}

std::vector<PdfPage> pdf_pages(const std::string& pdf, const GlyphKey& key) {
    const TempDir dir("primola-pdf");
    const std::string file = (dir.path() / "document.pdf").string();
    std::ofstream(file, std::ios::binary) << pdf;

    // The first run only gives the page count, which the second needs as its range to list every
    // page's size.
    const std::vector<std::string> counted = values_after(output_of({"pdfinfo", file}), "Pages:");
    if (counted.empty()) throw std::runtime_error("pdfinfo gives no page count");
    const int count = std::stoi(counted.front());
    std::vector<PdfPage> pages(static_cast<std::size_t>(count));
    if (count == 0) return pages;

    const std::string sizes = output_of({"pdfinfo", "-f", "1", "-l", std::to_string(count), file});
    for (int number = 1; number <= count; ++number) {
        char name[32];
        // pdfinfo pads the number to four places, so page 12 is looked up as "Page   12 size:".
        std::snprintf(name, sizeof name, "Page %4d size:", number);
        const std::vector<std::string> size = values_after(sizes, name);
        if (size.empty()) throw std::runtime_error(std::string("pdfinfo gives no ") + name);
        PdfPage& page = pages[static_cast<std::size_t>(number - 1)];
        // Reads the two numbers of a value such as "595 x 842 pts"; the rest is ignored.
        std::sscanf(size.front().c_str(), " %lf x %lf", &page.width, &page.height);
    }

    const std::vector<std::vector<Glyph>> glyphs = glyphs_of(file);
    // From here one index serves both lists.
    if (glyphs.size() != pages.size()) throw std::runtime_error("the text writer's pages differ");
    for (std::size_t at = 0; at < pages.size(); ++at) {
        std::string line;
        const Glyph* last = nullptr;
        for (const Glyph& glyph : glyphs[at]) {
            // A new baseline ends the line. On the same one, a gap of more than one unit becomes a
            // blank: after a right edge of 80, a glyph at 81 follows directly and one at 82 is set
            // apart.
            if (last != nullptr && glyph.baseline != last->baseline) {
                if (!single_spaced(line).empty()) pages[at].lines.push_back(single_spaced(line));
                line.clear();
            } else if (last != nullptr && glyph.left > last->right + 1) {
                // Room left between two glyphs is a blank the filter did not draw.
                line += ' ';
            }
            line += key.character(glyph.code);
            last = &glyph;
        }
        // No change of baseline follows the last line, so it is added here.
        if (!single_spaced(line).empty()) pages[at].lines.push_back(single_spaced(line));
    }
    return pages;
}

}  // namespace primola::harness
