// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal_description.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string_view>
#include <vector>

#include "core/cursor_style.h"
#include "core/terminal_colors.h"
#include "core/terminal_give_back.h"

// Last: it defines every capability's name as a macro.
#include <term.h>

namespace primola {

namespace {

// The description's answers, by kind and name ("f:bce", "n:colors", "s:setaf"), for the TERM they
// belong to: those the program before handed on, and those this program has read itself. The
// description is read only for an answer not known yet, so a program that another of the suite
// started reads none of it.
struct DescriptionAnswers {
    std::string term;
    std::map<std::string, std::string, std::less<>> by_key;
    bool description_read = false;
};

DescriptionAnswers& answers() {
    static DescriptionAnswers known;
    return known;
}

// ncurses' terminfo library, loaded with the first answer the program reads itself: a program
// that another of the suite started is told every answer, and its loader maps one library less.
struct Terminfo {
    decltype(&::setupterm) setupterm = nullptr;
    decltype(&::tigetstr) tigetstr = nullptr;
    decltype(&::tigetflag) tigetflag = nullptr;
    decltype(&::tigetnum) tigetnum = nullptr;
    decltype(&::tiparm) tiparm = nullptr;
};

template <typename Function>
bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

const Terminfo* terminfo() {
    static const std::optional<Terminfo> kLoaded = []() -> std::optional<Terminfo> {
        void* library = ::dlopen(PRIMOLA_TERMINFO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        Terminfo found;
        if (library == nullptr || !find(library, "setupterm", found.setupterm) ||
            !find(library, "tigetstr", found.tigetstr) ||
            !find(library, "tigetflag", found.tigetflag) ||
            !find(library, "tigetnum", found.tigetnum) || !find(library, "tiparm", found.tiparm)) {
            return std::nullopt;
        }
        return found;
    }();
    return kLoaded ? &*kLoaded : nullptr;
}

bool read_description() {
    DescriptionAnswers& known = answers();
    if (!known.description_read && terminfo() != nullptr) {
        int status = 0;
        terminfo()->setupterm(nullptr, STDOUT_FILENO, &status);
        known.description_read = status == 1;
    }
    return known.description_read;
}

template <typename Read>
std::string answer(char kind, const char* name, Read read) {
    std::string key = std::string(1, kind) + ':' + name;
    DescriptionAnswers& known = answers();
    if (const auto found = known.by_key.find(key); found != known.by_key.end()) {
        return found->second;
    }
    if (!read_description()) return {};
    std::string value = read();
    known.by_key.emplace(std::move(key), value);
    return value;
}

int raw_number(char kind, const char* name, int (*read)(const char*)) {
    const std::string text = answer(kind, name, [&] { return std::to_string(read(name)); });
    return std::atoi(text.c_str());
}

bool flag(const char* name) {
    return raw_number('f', name, [](const char* n) { return terminfo()->tigetflag(n); }) > 0;
}

int number(const char* name) {
    return std::max(raw_number('n', name, [](const char* n) { return terminfo()->tigetnum(n); }),
                    0);
}

// A capability with its parameters filled in, an answer of its own.
std::string parameterised(const char* name, int first, int second = 0) {
    const std::string key =
        std::string(name) + ':' + std::to_string(first) + ':' + std::to_string(second);
    return without_padding(answer('p', key.c_str(), [&] {
        const std::string format = TerminalDescription::capability(name);
        const char* filled =
            format.empty() ? nullptr : terminfo()->tiparm(format.c_str(), first, second);
        return filled == nullptr ? std::string() : std::string(filled);
    }));
}

// Shows and hides the cursor through DECTCEM alone where the terminal has it.
void set_cursor_visibility(TerminalTraits& traits) {
    const VisibilityCodes codes = visibility_codes(TerminalDescription::capability("civis"),
                                                   TerminalDescription::capability("cnorm"));
    traits.hide_cursor = codes.hide;
    traits.show_cursor = codes.show;
}

// The colour depth from the description's number of colours and its direct-colour flags, and
// the environment; COLORTERM where it can speak for the terminal.
ColorDepth color_depth() {
    const bool direct = flag("RGB") || number("RGB") > 0 ||
                        !TerminalDescription::capability("RGB").empty() || flag("Tc");
    const char* term = std::getenv("TERM");
    const char* colorterm = std::getenv("COLORTERM");
    const char* setting = std::getenv("PRIMOLA_COLORS");
    const bool colorterm_known = colorterm != nullptr && colorterm_counts(term ? term : "", direct);
    return color_depth_for(number("colors"), direct, colorterm_known ? colorterm : "",
                           setting ? setting : "");
}

// The pen's colours in the description's own codes (setaf, setab), whatever their form, as long
// as they are SGR codes; nullopt otherwise. Direct colours keep their standard codes.
std::optional<ColorCodes> description_color_codes(ColorDepth depth) {
    if (depth == ColorDepth::None || depth == ColorDepth::Direct) {
        return standard_color_codes(depth);
    }
    ColorCodes codes;
    const auto code = [depth](const char* capability, int pc_color) {
        return sgr_parameters(parameterised(capability, *terminal_color_number(pc_color, depth)));
    };
    for (std::size_t color = 0; color < codes.foreground.size(); ++color) {
        const std::optional<std::string> parameters = code("setaf", static_cast<int>(color));
        if (!parameters) return std::nullopt;
        codes.foreground[color] = *parameters;
    }
    for (std::size_t color = 0; color < codes.background.size(); ++color) {
        const std::optional<std::string> parameters = code("setab", static_cast<int>(color));
        if (!parameters) return std::nullopt;
        codes.background[color] = *parameters;
    }
    return codes;
}

}  // namespace

std::string TerminalDescription::capability(const char* name) {
    return without_padding(answer('s', name, [name] {
        const char* value = terminfo()->tigetstr(name);
        const bool none = value == nullptr || value == reinterpret_cast<const char*>(-1);
        return none ? std::string() : std::string(value);
    }));
}

// The TERM, then each key and its answer, every text ended by a NUL, which no answer holds.
std::string description_answers_to_hand_on() {
    const DescriptionAnswers& known = answers();
    std::string bytes = known.term + '\0';
    for (const auto& [key, value] : known.by_key)
        bytes += key + '\0' + value + '\0';
    return bytes;
}

void take_handed_on_description_answers(std::string_view bytes) {
    std::vector<std::string_view> texts;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\0');
        if (end == std::string_view::npos) return;
        texts.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    if (texts.size() % 2 == 0) return;
    DescriptionAnswers& known = answers();
    known.term = std::string(texts[0]);
    known.by_key.clear();
    for (std::size_t i = 1; i < texts.size(); i += 2)
        known.by_key.emplace(std::string(texts[i]), std::string(texts[i + 1]));
}

std::string TerminalDescription::cursor_style(int style) const {
    return sets_cursor_style ? parameterised("Ss", style) : std::string();
}

std::optional<TerminalDescription> load_terminal_description(std::string& error) {
    const char* term = std::getenv("TERM");
    const std::string quoted_term = std::string("\"") + (term ? term : "") + "\"";
    // Answers handed on for another terminal say nothing of this one.
    DescriptionAnswers& known = answers();
    if (known.term != (term ? term : "")) known.by_key.clear();
    known.term = term ? term : "";
    if (known.by_key.empty() && !read_description()) {
        error = terminfo() == nullptr
                    ? std::string(
                          "la libreria delle descrizioni dei terminali (terminfo) non si "
                          "può caricare; reinstallare il pacchetto libtinfo6")
                    : "il tipo di terminale " + quoted_term +
                          " non è conosciuto (variabile TERM); provare TERM=xterm-256color";
        return std::nullopt;
    }
    // The pages are drawn with ECMA-48's cursor position, as every such terminal moves it.
    if (parameterised("cup", 9, 19) != "\x1b[10;20H" ||
        TerminalDescription::capability("clear").empty()) {
        error = "il terminale " + quoted_term +
                " non sa disegnare una pagina (posizionare il cursore); provare "
                "TERM=xterm-256color";
        return std::nullopt;
    }
    TerminalDescription description;
    TerminalTraits& traits = description.traits;
    const auto has = [](const char* name) {
        return !TerminalDescription::capability(name).empty();
    };
    traits.depth = color_depth();
    // A terminal whose description selects colours otherwise is drawn without them.
    traits.color_codes = description_color_codes(traits.depth);
    if (!traits.color_codes) {
        traits.depth = ColorDepth::None;
        traits.color_codes = standard_color_codes(ColorDepth::None);
    }
    traits.attributes = {has("bold"), has("blink"), has("rev")};
    traits.erase_keeps_colors = flag("bce");
    traits.erase_cells = parameterised("ech", 12) == "\x1b[12X";
    traits.erase_to_line_end = TerminalDescription::capability("el") == "\x1b[K";
    traits.last_cell_scrolls = flag("am") && !flag("xenl");
    traits.reset_attributes = TerminalDescription::capability("sgr0");
    traits.clear = TerminalDescription::capability("clear");
    set_cursor_visibility(traits);
    traits.back_space = TerminalDescription::capability("cub1");
    description.sets_cursor_style = has("Ss");
    traits.block_cursor = description.cursor_style(kBlinkingBlockCursor);
    traits.underline_cursor = description.cursor_style(kBlinkingUnderlineCursor);
    description.enter_screen = TerminalDescription::capability("smcup");
    description.leave_screen = TerminalDescription::capability("rmcup");
    description.keypad_on = TerminalDescription::capability("smkx");
    description.keypad_off = TerminalDescription::capability("rmkx");
    description.bell_code = TerminalDescription::capability("bel");
    description.size = {number("lines"), number("cols")};
    return description;
}

}  // namespace primola
