// SPDX-License-Identifier: GPL-3.0-or-later
// The operator's guide against the programs: every text the programs can show an operator is in
// the guide, every message the guide lists is one the programs can show, and the guide calls
// CALORIE's work types by the words of its page. The programs' texts are read from their
// sources, so a message added or changed anywhere is missed by the guide at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/cp437.h"
#include "core/too_small_message.h"

namespace primola {
namespace {

namespace fs = std::filesystem;

const fs::path kSources = PRIMOLA_SOURCE_DIR;
const fs::path kGuide = kSources / "docs" / "guida-operatore.md";

// The folders whose sources make what the programs and the command primola show.
const char* const kProgramFolders[] = {"core", "console", "platform", "spooler", "page",
                                       "bmi",  "calorie", "menu",     "notes",   "packaging"};

// A string literal of the sources, adjacent literals joined, in UTF-8 (a \x escape above 127 is
// a CP437 code, shown by its glyph).
struct SourceText {
    std::string where;  // file:line
    std::string text;
};

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads one escape after the backslash at `i`, appending what it stands for.
std::size_t read_escape(std::string_view source, std::size_t i, std::string& out) {
    const char kind = source[i + 1];
    auto code_to_text = [&](unsigned value) {
        if (value < 0x80) {
            out += static_cast<char>(value);
        } else {
            append_utf8(out, cp437_glyph(static_cast<std::uint8_t>(value & 0xFF)));
        }
    };
    if (kind == 'x') {
        std::size_t end = i + 2;
        unsigned value = 0;
        const std::string_view digits = "0123456789abcdef";
        for (std::size_t digit;
             end < source.size() && (digit = digits.find(static_cast<char>(
                                         std::tolower(static_cast<unsigned char>(source[end]))))) !=
                                        std::string_view::npos;
             ++end) {
            value = value * 16 + static_cast<unsigned>(digit);
        }
        code_to_text(value);
        return end;
    }
    if (kind >= '0' && kind <= '7') {
        std::size_t end = i + 1;
        unsigned value = 0;
        while (end < source.size() && end < i + 4 && source[end] >= '0' && source[end] <= '7') {
            value = value * 8 + static_cast<unsigned>(source[end] - '0');
            ++end;
        }
        code_to_text(value);
        return end;
    }
    static const std::map<char, char> kSimple{
        {'n', '\n'}, {'r', '\r'},   {'t', '\t'},  {'a', '\a'}, {'f', '\f'},  {'v', '\v'},
        {'b', '\b'}, {'e', '\x1b'}, {'\\', '\\'}, {'"', '"'},  {'\'', '\''}, {'?', '?'}};
    const auto found = kSimple.find(kind);
    out += found != kSimple.end() ? found->second : kind;
    return i + 2;
}

// The string literals of one source file; comments, character literals and include lines skipped.
std::vector<SourceText> literals_of(const fs::path& path, const std::string& name) {
    const std::string source = file_text(path);
    std::vector<SourceText> found;
    std::size_t line = 1;
    bool joining = false;  // only blanks and comments since the last literal ended
    auto count_lines = [&](std::size_t from, std::size_t to) {
        line += static_cast<std::size_t>(std::count(source.begin() + static_cast<long>(from),
                                                    source.begin() + static_cast<long>(to), '\n'));
    };
    std::size_t i = 0;
    while (i < source.size()) {
        const char ch = source[i];
        if (source.compare(i, 2, "//") == 0 || source.compare(i, 8, "#include") == 0) {
            const std::size_t end = std::min(source.find('\n', i), source.size());
            i = end;
            continue;
        }
        if (source.compare(i, 2, "/*") == 0) {
            const std::size_t end = std::min(source.find("*/", i + 2), source.size());
            count_lines(i, end);
            i = end + 2;
            continue;
        }
        // A quote after a digit separates digits (1'000'000); any other begins a character.
        if (ch == '\'' && i > 0 && std::isalnum(static_cast<unsigned char>(source[i - 1]))) {
            ++i;
            continue;
        }
        if (ch == '\'') {
            std::size_t end = i + 1;
            while (end < source.size() && source[end] != '\'')
                end += source[end] == '\\' ? 2 : 1;
            i = end + 1;
            joining = false;
            continue;
        }
        if (ch == '"') {
            std::string text;
            std::size_t end = i + 1;
            while (end < source.size() && source[end] != '"') {
                if (source[end] == '\\') {
                    end = read_escape(source, end, text);
                } else {
                    text += source[end++];
                }
            }
            if (joining && !found.empty()) {
                found.back().text += text;
            } else {
                found.push_back({name + ":" + std::to_string(line), text});
            }
            count_lines(i, end);
            i = end + 1;
            joining = true;
            continue;
        }
        if (ch == '\n') ++line;
        if (!std::isspace(static_cast<unsigned char>(ch))) joining = false;
        ++i;
    }
    return found;
}

std::vector<SourceText> program_texts() {
    std::vector<SourceText> texts;
    for (const char* folder : kProgramFolders) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(kSources / folder)) {
            const fs::path& path = entry.path();
            if (path.extension() == ".cpp" || path.extension() == ".h") files.push_back(path);
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& path : files) {
            for (SourceText& text : literals_of(path, fs::relative(path, kSources).string())) {
                texts.push_back(std::move(text));
            }
        }
    }
    return texts;
}

// Texts of the sources that are no message to the operator: the pages' and the reports' own
// layout, which the pictures show (labels, titles, the letterhead, the entries and keys, the
// results with their number templates), the usage that --help prints, and words never shown.
const char* const kNotMessages[] = {
    // The letterhead and the pages' titles, labels and key lines.
    " ARMENTIS * Studio Consulenza Nutrizionale",
    " Dott. Aldo Brivonte  Medico Chirurgo ",
    "Via Olmo 14 - Arvena",
    " IL CALCOLO DEL B.M.I.",
    " IL CALCOLO DEL CONSUMO CALORICO",
    "VALORI PERSONALI:",
    "                        vita cm.",
    "CONSUMO CALORICO DI:",
    " CONSUMO CALORICO DI: ",
    "(min. di calorie consumate a riposo)",
    "Un altro B.M.I.",
    "Un altro calcolo",
    " Scelta con FRECCE e ",
    "   NOTE SUL B M I",
    "-> NOTE SUL B M I",
    "   LE CALORIE DI UN GIORNO",
    "-> LE CALORIE DI UN GIORNO",
    "  Programmi PRIMOLA  *  realizzati dal tecnico",
    " <\u2500\u2500\u2518 = Pag. avanti",
    // The results and the reports' lines, each with its number template.
    " Il rapporto vita/fianchi \u00e8 ###.##",
    " Il valore del B.M.I. \u00e8 ###.##",
    " Il peso consigliato \u00e8: Min. Kg. ###.##",
    " Il peso consigliato \u00e8: Max. Kg. ###.##",
    " L'altezza \u00e8:  cm.    ###",
    " Il peso \u00e8:    Kg. ###.##",
    " Il sesso \u00e8:            ",
    " La vita \u00e8:    cm.    ###",
    " I fianchi:    cm.    ###",
    " Il polso \u00e8:   cm.    ###",
    " Il metabolismo basale \u00e8: ###,###.##",
    " Il metabolismo basale (min. di calorie consumate a riposo) \u00e8: ###,###.##",
    " Calorie consumate al d\u00ec, minimo:  ###,###.##",
    " Calorie consumate al d\u00ec, massimo: ###,###.##",
    " Il peso \u00e8 Kg.: ###.##",
    // What primola --help prints, which the manual page tells too.
    "Uso: primola [OPZIONE]",
    // Never shown: a program whose terminal is gone ends without a word, the others are
    // checks of the build, the hand-over's own record and a model name asked of CUPS.
    "the terminal has gone away",
    "the system keeps 15 characters",
    "PRIMOLA hand-over",
    "Local Raw Printer",
};

bool is_message(const std::string& text) {
    for (const char* not_message : kNotMessages) {
        if (text.starts_with(not_message)) return false;
    }
    return true;
}

bool is_letter(char ch) {
    return std::isalpha(static_cast<unsigned char>(ch)) || static_cast<unsigned char>(ch) >= 0x80;
}

// Words of two letters or more, at least two of them, as a message has; names of attributes,
// files and variables do not.
bool reads_as_words(std::string_view text) {
    int words = 0;
    std::istringstream in{std::string(text)};
    for (std::string token; in >> token;) {
        for (std::size_t i = 0; i + 1 < token.size(); ++i) {
            if (is_letter(token[i]) && is_letter(token[i + 1])) {
                ++words;
                break;
            }
        }
    }
    return words >= 2;
}

// Blanks trimmed and runs of blanks as one, as the guide's lines are compared.
std::string squeezed(std::string_view text) {
    std::string out;
    bool blank = false;
    for (const char ch : text) {
        if (std::isspace(static_cast<unsigned char>(ch))) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += ch;
    }
    return out;
}

// The pieces of a text between its variable parts: line ends and the printf conversions
// where the programs put what the system or the operator gave.
std::vector<std::string> fixed_pieces(const std::string& text) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's')) {
            if (text[i] == '%') ++i;
            pieces.emplace_back();
        } else {
            pieces.back() += text[i];
        }
    }
    std::vector<std::string> kept;
    for (const std::string& piece : pieces) {
        if (!squeezed(piece).empty()) kept.push_back(squeezed(piece));
    }
    return kept;
}

// The guide as its reader sees the words: Markdown's escapes taken out, blanks squeezed.
struct Guide {
    std::vector<std::string> lines;
    std::string text;  // every line, squeezed, joined by blanks
};

Guide read_guide() {
    Guide guide;
    std::istringstream in(file_text(kGuide));
    for (std::string line; std::getline(in, line);) {
        std::string plain;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() &&
                std::ispunct(static_cast<unsigned char>(line[i + 1]))) {
                ++i;
            }
            plain += line[i];
        }
        guide.lines.push_back(plain);
        guide.text += " " + squeezed(plain);
    }
    guide.text = squeezed(guide.text);
    return guide;
}

// A message the guide lists: the quoted texts of the first cell of a table whose first heading
// is "messaggio", and the guide's line.
struct ListedMessage {
    std::size_t line;
    std::string text;
};

std::vector<ListedMessage> listed_messages(const Guide& guide) {
    std::vector<ListedMessage> listed;
    bool in_messages = false;
    for (std::size_t i = 0; i < guide.lines.size(); ++i) {
        const std::string& line = guide.lines[i];
        if (!line.starts_with("|")) {
            in_messages = false;
            continue;
        }
        const std::string first_cell = squeezed(line.substr(1, line.find('|', 1) - 1));
        if (first_cell == "messaggio") in_messages = true;
        if (!in_messages || first_cell.starts_with("---")) continue;
        for (std::size_t open = first_cell.find('"'); open != std::string::npos;) {
            const std::size_t close = first_cell.find('"', open + 1);
            if (close == std::string::npos) break;
            listed.push_back({i + 1, first_cell.substr(open + 1, close - open - 1)});
            open = first_cell.find('"', close + 1);
        }
    }
    return listed;
}

class OperatorGuide : public ::testing::Test {
  protected:
    const std::vector<SourceText> texts = program_texts();
    const Guide guide = read_guide();
};

TEST_F(OperatorGuide, HasEveryMessageTheProgramsShow) {
    for (const SourceText& source : texts) {
        if (!is_message(source.text)) continue;
        for (const std::string& piece : fixed_pieces(source.text)) {
            if (!reads_as_words(piece)) continue;
            EXPECT_NE(guide.text.find(piece), std::string::npos)
                << source.where << " shows the operator \"" << piece
                << "\", which docs/guida-operatore.md does not have: add the message to the "
                   "guide's tables of messages (\"I messaggi e che cosa fare\") with what to do, "
                   "its variable parts written as ...";
        }
    }
}

// The programs' words: their texts, and the messages they put together from several.
std::vector<std::string> shown_texts(const std::vector<SourceText>& texts) {
    std::vector<std::string> shown;
    for (const SourceText& source : texts) {
        for (const std::string& piece : fixed_pieces(source.text))
            shown.push_back(piece);
        std::string one_line = source.text;
        std::replace(one_line.begin(), one_line.end(), '\n', ' ');
        shown.push_back(squeezed(one_line));
    }
    for (int rows = 1; rows <= 25; ++rows) {
        for (const int columns : {1, 2, 40, 79, 80, 200}) {
            for (const std::string& form : too_small_message_forms(rows, columns))
                shown.push_back(form);
        }
    }
    return shown;
}

// The parts of a piece of a listed message that the programs put together: a name and what is
// said of it are joined by ": ", the spooler's words by "; ".
std::vector<std::string> joined_parts(const std::string& piece) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t joint = piece.find_first_of(":;"); joint != std::string::npos;
         joint = piece.find_first_of(":;", joint + 1)) {
        if (joint + 1 < piece.size() && piece[joint + 1] != ' ') continue;
        parts.push_back(squeezed(piece.substr(start, joint - start)));
        start = joint + 1;
    }
    parts.push_back(squeezed(piece.substr(start)));
    std::erase(parts, "");
    return parts;
}

TEST_F(OperatorGuide, ListsOnlyMessagesTheProgramsShow) {
    const std::vector<std::string> shown = shown_texts(texts);
    const std::vector<ListedMessage> listed = listed_messages(guide);
    ASSERT_FALSE(listed.empty()) << "docs/guida-operatore.md has no table of messages";
    auto is_shown = [&](const std::string& part) {
        return std::any_of(shown.begin(), shown.end(), [&](const std::string& text) {
            return text.find(part) != std::string::npos;
        });
    };
    for (const ListedMessage& message : listed) {
        std::string rest = message.text;
        for (std::size_t dots; !rest.empty();
             rest = dots == std::string::npos ? "" : rest.substr(dots + 3)) {
            dots = rest.find("...");
            const std::string piece = squeezed(rest.substr(0, dots));
            if (piece.empty() || is_shown(piece)) continue;
            for (const std::string& part : joined_parts(piece)) {
                EXPECT_TRUE(is_shown(part))
                    << "docs/guida-operatore.md:" << message.line << " lists \"" << message.text
                    << "\", but no program shows \"" << part
                    << "\": write the message as the program shows it, or take it out";
            }
        }
    }
}

// CALORIE's help line names each kind of work after its key ("L = sedentaria"); the guide
// calls them the same, in the same order.
TEST_F(OperatorGuide, CallsTheKindsOfWorkAsThePage) {
    const auto help = std::find_if(texts.begin(), texts.end(), [](const SourceText& source) {
        return source.where.starts_with("calorie/") && source.text.starts_with(" Attivit");
    });
    ASSERT_NE(help, texts.end()) << "CALORIE's help line for the kinds of work is not found";
    std::istringstream in(help->text.substr(help->text.find(':') + 1));
    std::string words;
    for (std::string key, equals, word; in >> key >> equals >> word;) {
        words += (words.empty() ? "`" : ", `") + key + "` " + word;
    }
    EXPECT_NE(guide.text.find(words), std::string::npos)
        << "docs/guida-operatore.md does not call the kinds of work as CALORIE's page does: \""
        << words << "\"";
}

// The guide is the operator's whole reading, in Italian: it sends nobody to the README, which is
// English and for the studio's technician.
TEST_F(OperatorGuide, SendsTheReaderNowhereElse) {
    EXPECT_EQ(guide.text.find("README"), std::string::npos)
        << "docs/guida-operatore.md sends the reader to the README: tell it in the guide itself";
}

}  // namespace
}  // namespace primola
