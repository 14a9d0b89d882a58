// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/hand_over_state.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/key_decoder.h"
#include "core/process_names.h"
#include "platform/descriptor.h"

namespace primola::hand_over_state {

namespace {

// The state's bytes: this mark, the size of the settings and the settings themselves (size 0:
// none), the number of keys and two bytes for each (kind, code), the number of held bytes and
// the bytes, for how many milliseconds more answers are awaited, then the size of the
// description's answers and the answers. Sizes are 32-bit in this machine's byte order: writer
// and reader are built alike.
constexpr std::string_view kMark = "PRIMOLA hand-over 4\n";
// 16777216 bytes; take refuses a larger file before it allocates a buffer for it.
constexpr std::size_t kMostBytes = 16u << 20;
// The highest kind decoded accepts: a kind numbered above EchoToggle would make it refuse the
// whole state.
constexpr auto kLastKind = static_cast<std::uint8_t>(KeyEvent::Kind::EchoToggle);

void put_size(std::string& out, std::size_t size) {
    const auto value = static_cast<std::uint32_t>(size);
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string encoded(const HandOverState& state) {
    std::string out(kMark);
    if (state.user_settings) {
        put_size(out, sizeof(termios));
        out.append(reinterpret_cast<const char*>(&*state.user_settings), sizeof(termios));
    } else {
        put_size(out, 0);
    }
    put_size(out, state.keys.size());
    for (const KeyEvent& key : state.keys) {
        out += static_cast<char>(key.kind);
        out += static_cast<char>(key.code);
    }
    put_size(out, state.held_bytes.size());
    out += state.held_bytes;
    put_size(out, static_cast<std::size_t>(std::max(state.answers_wait_left_ms, 0)));
    put_size(out, state.description_answers.size());
    out += state.description_answers;
    return out;
}

// Reads the parts of the state in order; any part missing or out of bounds spoils the whole.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    bool take(std::string_view expected) {
        if (!rest_.starts_with(expected)) return false;
        rest_.remove_prefix(expected.size());
        return true;
    }
    std::optional<std::size_t> size() {
        std::uint32_t value = 0;
        if (rest_.size() < sizeof value) return std::nullopt;
        // Copied out rather than read through a pointer, as the number may lie at any alignment.
        std::memcpy(&value, rest_.data(), sizeof value);
        rest_.remove_prefix(sizeof value);
        return value;
    }
    // The view points into the buffer given to the constructor, so it is valid only as long as
    // that buffer. A count larger than what is left takes nothing.
    std::optional<std::string_view> bytes(std::size_t count) {
        if (rest_.size() < count) return std::nullopt;
        const std::string_view taken = rest_.substr(0, count);
        rest_.remove_prefix(count);
        return taken;
    }
    bool at_end() const { return rest_.empty(); }

  private:
    std::string_view rest_;
};

std::optional<HandOverState> decoded(std::string_view bytes) {
    Reader reader(bytes);
    HandOverState state;
    if (!reader.take(kMark)) return std::nullopt;
    const auto settings_size = reader.size();
    if (!settings_size || (*settings_size != 0 && *settings_size != sizeof(termios))) {
        return std::nullopt;
    }
    if (*settings_size != 0) {
        const auto settings = reader.bytes(sizeof(termios));
        if (!settings) return std::nullopt;
        termios user{};
        std::memcpy(&user, settings->data(), sizeof user);
        state.user_settings = user;
    }
    const auto key_count = reader.size();
    if (!key_count) return std::nullopt;
    const auto keys = reader.bytes(*key_count * 2);
    if (!keys) return std::nullopt;
    for (std::size_t i = 0; i < keys->size(); i += 2) {
        const auto kind = static_cast<std::uint8_t>((*keys)[i]);
        if (kind > kLastKind) return std::nullopt;
        state.keys.push_back(
            {static_cast<KeyEvent::Kind>(kind), static_cast<std::uint8_t>((*keys)[i + 1])});
    }
    const auto held_size = reader.size();
    if (!held_size) return std::nullopt;
    const auto held = reader.bytes(*held_size);
    if (!held) return std::nullopt;
    state.held_bytes = std::string(*held);
    const auto wait_left = reader.size();
    if (!wait_left || *wait_left > kAnswerWaitMs) return std::nullopt;
    state.answers_wait_left_ms = static_cast<int>(*wait_left);
    const auto description_size = reader.size();
    if (!description_size) return std::nullopt;
    const auto description = reader.bytes(*description_size);
    if (!description || !reader.at_end()) return std::nullopt;
    state.description_answers = std::string(*description);
    return state;
}

// Reads by explicit offset from 0, because the descriptor's own position is shared with the writer
// and stands at the end after its writes. A file that ends before size bytes gives nothing.
std::optional<std::string> read_whole(int fd, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t count = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return std::nullopt;
        got += static_cast<std::size_t>(count);
    }
    return bytes;
}

}  // namespace

// The file is left open without close-on-exec: the exec that follows hands it on.
bool pass_on(const HandOverState& state) {
    Descriptor file(::memfd_create("primola-hand-over", 0));
    if (!file.is_open()) return false;
    const std::string number = std::to_string(file.get());
    if (write_all(file.get(), encoded(state)) != 0 ||
        ::setenv(kHandOverVariable, number.c_str(), 1) != 0) {
        return false;
    }
    file.release();
    return true;
}

// Works once: the variable is removed before anything is checked, so a second call finds nothing
// and programs started later do not inherit it.
std::optional<HandOverState> take() {
    const char* named = std::getenv(kHandOverVariable);
    if (named == nullptr) return std::nullopt;
    // Copied first, since the text getenv points to may not outlast the removal of the variable.
    const std::string number(named);
    ::unsetenv(kHandOverVariable);
    int fd = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    // The whole text must be one number that is not negative: "7" passes, "7x", "-1" and an empty
    // text do not.
    if (error != std::errc{} || end != number.data() + number.size() || fd < 0) {
        return std::nullopt;
    }
    // Only a file the previous program made is read: a terminal or a pipe could hold the read.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) > kMostBytes) {
        return std::nullopt;
    }
    const std::optional<std::string> bytes =
        read_whole(fd, static_cast<std::size_t>(status.st_size));
    std::optional<HandOverState> state = bytes ? decoded(*bytes) : std::nullopt;
    // Closed only once its content has decoded as a state.
    if (state) ::close(fd);
    return state;
}

}  // namespace primola::hand_over_state
