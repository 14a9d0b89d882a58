#include "tests/support/memory_backend.h"

#include "console/cp437.h"

namespace primola::testing {

void MemoryBackend::type(std::string_view characters) {
    for (char ch : characters)
        type_key({KeyEvent::Kind::Character, static_cast<std::uint8_t>(ch)});
}

void MemoryBackend::type_key(KeyEvent key) {
    script_.push_back({key, false});
}

void MemoryBackend::type_ahead(KeyEvent key) {
    script_.push_back({key, true});
}

void MemoryBackend::present(Screen& screen, int rung) {
    ++presents;
    bells += rung;
    last_presented_ = screen;
    if (on_present) on_present(screen);
    screen.mark_clean();
}

void MemoryBackend::read_keys(std::deque<KeyEvent>& keys, bool wait) {
    if (wait) {
        ++blocking_waits;
        seen.push_back(last_presented_);
        if (script_.empty()) throw ScriptExhausted{};
    }
    while (!script_.empty() && script_.front().ahead) {
        keys.push_back(script_.front().key);
        script_.pop_front();
    }
    if (wait && keys.empty()) {
        keys.push_back(script_.front().key);
        script_.pop_front();
    }
}

std::string row_text(const Screen& screen, int row) {
    return screen.row_text(row);
}

std::vector<std::uint8_t> row_attributes(const Screen& screen, int row) {
    std::vector<std::uint8_t> attributes;
    for (int column = 1; column <= Screen::kColumns; ++column) {
        attributes.push_back(screen.cell(row, column).attribute);
    }
    return attributes;
}

std::string cp437(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t ch = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k)
            ch = (ch << 6) | (utf8[i + k] & 0x3F);
        i += length;
        if (auto code = cp437_from_unicode(ch)) {
            out += static_cast<char>(*code);
            continue;
        }
        for (int code = 0; code < 256; ++code) {
            if (cp437_glyph(static_cast<std::uint8_t>(code)) == ch) {
                out += static_cast<char>(code);
                break;
            }
        }
    }
    return out;
}

}  // namespace primola::testing
