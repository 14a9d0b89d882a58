#include "platform/terminal_description.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "core/cursor_style.h"
#include "core/terminal_colors.h"
#include "core/terminal_give_back.h"

// Last: it defines every capability's name as a macro.
#include <term.h>

namespace primola {

namespace {

bool flag(const char* name) {
    return tigetflag(name) > 0;
}

int number(const char* name) {
    return std::max(tigetnum(name), 0);
}

std::string parameterised(const char* name, int first, int second = 0) {
    const std::string format = TerminalDescription::capability(name);
    if (format.empty()) return {};
    const char* filled = tiparm(format.c_str(), first, second);
    return filled == nullptr ? std::string() : without_padding(filled);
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
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return without_padding(value);
}

std::string TerminalDescription::cursor_style(int style) const {
    return sets_cursor_style ? parameterised("Ss", style) : std::string();
}

std::optional<TerminalDescription> load_terminal_description(std::string& error) {
    const char* term = std::getenv("TERM");
    const std::string quoted_term = std::string("\"") + (term ? term : "") + "\"";
    int status = 0;
    setupterm(nullptr, STDOUT_FILENO, &status);
    if (status != 1) {
        error = "il tipo di terminale " + quoted_term +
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
    description.size = {number("lines"), number("cols")};
    return description;
}

}  // namespace primola
