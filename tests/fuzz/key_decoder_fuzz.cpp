// SPDX-License-Identifier: GPL-3.0-or-later
// The key decoder on any bytes a terminal could send, cut anywhere and with any pauses between
// the pieces, while the terminal's answers are awaited or not: every key it gives is a key text
// the programs can judge, the same bytes give the same keys and answers however they are cut, and
// what it holds back stays small. The answers are awaited no longer than they were given. The
// console behind it, with the break check on every pass as the programs wait, never returns from
// a wait again and again without waiting, whatever the watched keys and however they come, and
// after the break its prompt's wait waits too.
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "core/key_decoder.h"
#include "tests/fuzz/fuzz_check.h"

namespace primola::fuzz {
namespace {

constexpr int kDelay = 25;
constexpr std::size_t kLongestAdded = 6;
constexpr std::size_t kLongestPiece = 24;
// Byte by byte every push decodes the held bytes again; longer streams are cut coarser only.
constexpr std::size_t kLongestByteByByte = 1024;
// Fed without end, a sequence leaves the decoder holding no more than one capped string (4 KiB)
// and the piece being pushed, in a buffer that may have grown to twice that.
constexpr std::size_t kRepeatedFeed = 24 * 1024;
constexpr std::size_t kRepeatedPiece = 256;
constexpr std::size_t kMostHeldBytes = 16 * 1024;

using Keys = std::vector<KeyEvent>;
using Reports = std::vector<TerminalReport>;

// Whether the decoder starts out awaiting the terminal's answers, as the first program does, and
// for how long at most.
struct Mode {
    bool awaiting_answers = false;
    int answer_wait_ms = kAnswerWaitMs;
    // The longest any held bytes wait for the rest.
    int longest_hold() const {
        return awaiting_answers ? std::max(kDelay, answer_wait_ms) : kDelay;
    }
};

// What a stream decodes to.
struct Decoded {
    Keys keys;
    Reports reports;
    friend bool operator==(const Decoded&, const Decoded&) = default;
};

// The extra sequences a terminal's description adds: a few short ones, each for a real key.
struct AddedSequence {
    std::string bytes;
    KeyEvent key;
};

void check_key(const KeyEvent& key) {
    switch (key.kind) {
        case KeyEvent::Kind::Character:
            // A code 0 alone would read as the first half of a key without a character.
            FUZZ_CHECK(key.code != 0);
            return;
        case KeyEvent::Kind::Extended:
            FUZZ_CHECK(key.code != 0);
            return;
        case KeyEvent::Kind::Break:
        case KeyEvent::Kind::Pause:
        case KeyEvent::Kind::EchoToggle:
            FUZZ_CHECK(key.code == 0);
            return;
    }
    FUZZ_CHECK(!"a key of no known kind");
}

KeyDecoder make_decoder(const std::vector<AddedSequence>& added, Mode mode) {
    KeyDecoder decoder(kDelay);
    for (const auto& [bytes, key] : added)
        decoder.add_sequence(bytes, key);
    if (mode.awaiting_answers) decoder.await_answers(mode.answer_wait_ms);
    return decoder;
}

void drain(KeyDecoder& decoder, Decoded& decoded) {
    while (const auto key = decoder.next()) {
        check_key(*key);
        decoded.keys.push_back(*key);
    }
    while (const auto report = decoder.next_report())
        decoded.reports.push_back(*report);
}

// Between pushes a decoder that holds bytes waits at most the longest hold for them.
void check_waiting(const KeyDecoder& decoder, Mode mode) {
    const auto wait = decoder.ms_until_timeout();
    FUZZ_CHECK(!wait || (*wait > 0 && *wait <= mode.longest_hold()));
}

// Once the longest hold has passed after the last piece, nothing is held any more.
Decoded finish(KeyDecoder& decoder, Mode mode, Decoded decoded) {
    decoder.elapse(mode.longest_hold());
    FUZZ_CHECK(!decoder.ms_until_timeout());
    drain(decoder, decoded);
    return decoded;
}

Decoded decode_in_pieces(const std::vector<AddedSequence>& added, Mode mode,
                         std::string_view stream, const std::vector<std::size_t>& piece_sizes) {
    KeyDecoder decoder = make_decoder(added, mode);
    Decoded decoded;
    std::size_t from = 0;
    for (std::size_t size : piece_sizes) {
        decoder.push(stream.substr(from, size));
        from += size;
        check_waiting(decoder, mode);
        drain(decoder, decoded);
    }
    decoder.push(stream.substr(from));
    check_waiting(decoder, mode);
    drain(decoder, decoded);
    return finish(decoder, mode, decoded);
}

// A wait for a key when the piece so far has none left: the program would block here.
struct WouldBlock {};

// The decoder behind the Console, as the terminal backend puts it there; a wait with no key
// decoded is where the terminal backend would block.
class DecoderBackend : public Backend {
  public:
    explicit DecoderBackend(KeyDecoder& decoder) : decoder_(decoder) {}
    void present(Screen&, int) override {}
    void read_keys(std::deque<KeyEvent>& keys, bool wait) override {
        while (const auto key = decoder_.next()) {
            keys.push_back(*key);
            ++delivered;
        }
        if (wait) ++waits;
        if (wait && keys.empty()) throw WouldBlock{};
    }
    void pause(std::chrono::milliseconds) override {}

    int waits = 0;
    int delivered = 0;

  private:
    KeyDecoder& decoder_;
};

// Every key text is empty, one character other than code 0, or code 0 and a scan code.
void read_key_texts(Console& console) {
    for (;;) {
        const Text key = console.read_key();
        if (key.empty()) return;
        FUZZ_CHECK(key.size() <= 2);
        FUZZ_CHECK((key.size() == 1) == (key[0] != '\0'));
    }
}

// Pieces with pauses of any length between them, the keys read as the programs read them.
void decode_with_pauses(const std::vector<AddedSequence>& added, Mode mode, std::string_view stream,
                        Shuffle& shuffle) {
    KeyDecoder decoder = make_decoder(added, mode);
    DecoderBackend backend(decoder);
    Console console(backend);
    int waited = 0;
    while (!stream.empty()) {
        const std::size_t size = 1 + shuffle.next(kLongestPiece);
        decoder.push(stream.substr(0, size));
        stream.remove_prefix(std::min(size, stream.size()));
        check_waiting(decoder, mode);
        read_key_texts(console);

        const int longest_pause = 2 * mode.longest_hold();
        const int pause = static_cast<int>(shuffle.next(longest_pause + 1));
        const auto wait = decoder.ms_until_timeout();
        decoder.elapse(pause);
        waited += pause;
        // However the time passed, the answers are awaited no longer than they were given.
        if (waited >= mode.answer_wait_ms) FUZZ_CHECK(!decoder.awaiting_answers());
        FUZZ_CHECK(decoder.answers_wait_left_ms() <= std::max(mode.answer_wait_ms - waited, 0));
        const auto left = decoder.ms_until_timeout();
        if (wait && pause < *wait) {
            FUZZ_CHECK(left && *left == *wait - pause);
        } else {
            FUZZ_CHECK(!left);
        }
        read_key_texts(console);
    }
    decoder.elapse(mode.longest_hold());
    FUZZ_CHECK(!decoder.ms_until_timeout());
    read_key_texts(console);
}

// Waits for a key as a calculator does, with the break check on every pass: a wait that comes
// back with no key leaves the break check something to act on, a pause that takes a key, so more
// of them in a row than keys delivered, without the backend asked to wait, are a spin. Returns
// whether the break stopped it.
bool wait_as_a_program(Console& console, DecoderBackend& backend) {
    int empty_in_a_row = 0;
    try {
        for (;;) {
            console.poll_break();
            const int waits = backend.waits;
            if (!console.wait_key().empty()) {
                empty_in_a_row = 0;
                continue;
            }
            empty_in_a_row = backend.waits == waits ? empty_in_a_row + 1 : 0;
            FUZZ_CHECK(empty_in_a_row <= backend.delivered + 1);
        }
    } catch (const BreakStop&) {
        return true;
    } catch (const WouldBlock&) {
    }
    return false;
}

// The stream's pieces reach a program that waits for keys with the watched keys taken by the
// keyboard watch; after the break, the prompt's wait as the break stop makes it, with the watch
// removed, waits for its key or takes one, and never comes back empty.
void run_as_a_program(const std::vector<AddedSequence>& added, Mode mode, std::string_view stream,
                      Shuffle& shuffle) {
    KeyDecoder decoder = make_decoder(added, mode);
    DecoderBackend backend(decoder);
    Console console(backend);
    bool broken = false;
    while (!stream.empty() && !broken) {
        const std::size_t size = 1 + shuffle.next(kLongestPiece);
        decoder.push(stream.substr(0, size));
        stream.remove_prefix(std::min(size, stream.size()));
        decoder.elapse(static_cast<int>(shuffle.next(2 * mode.longest_hold() + 1)));
        broken = wait_as_a_program(console, backend);
    }
    if (!broken) return;
    console.end_keyboard_watch();
    if (!stream.empty()) decoder.push(stream);
    decoder.elapse(mode.longest_hold());
    console.discard_keys();
    for (int key = 0; key < 4; ++key) {
        try {
            const int waits = backend.waits;
            const Text taken = console.wait_key();
            FUZZ_CHECK(!taken.empty() || backend.waits > waits);
            if (taken.empty()) return;
        } catch (const WouldBlock&) {
            return;
        }
    }
}

// A stream that ends unfinished, then the bytes after its last ESC over and over, as a sequence
// or a string that never ends would send them: the memory held stays small all the same.
void feed_without_end(const std::vector<AddedSequence>& added, Mode mode, std::string_view stream) {
    KeyDecoder decoder = make_decoder(added, mode);
    decoder.push(stream);
    const std::size_t last_escape = stream.rfind('\x1b');
    const std::string_view tail =
        last_escape == std::string_view::npos ? stream : stream.substr(last_escape + 1);
    if (!decoder.ms_until_timeout() || tail.empty()) return;
    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    std::string piece;
    while (piece.size() < kRepeatedPiece)
        piece += tail;
    for (std::size_t fed = 0; fed < kRepeatedFeed; fed += piece.size()) {
        decoder.push(piece);
        while (decoder.next() || decoder.next_report()) {
        }
        FUZZ_CHECK(__sanitizer_get_current_allocated_bytes() < before + kMostHeldBytes);
    }
}

}  // namespace
}  // namespace primola::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace primola;
    using namespace primola::fuzz;
    FuzzInput input(data, size);
    const std::uint8_t header = input.byte();
    std::vector<AddedSequence> added(header & 3);
    for (auto& sequence : added) {
        sequence.bytes = input.take(1 + input.byte() % kLongestAdded);
        const std::uint8_t kind = input.byte();
        const std::uint8_t code = std::max<std::uint8_t>(input.byte(), 1);
        sequence.key = {kind % 2 == 0 ? KeyEvent::Kind::Extended : KeyEvent::Kind::Character, code};
    }
    const Mode mode{(header & 4) != 0, (header & 0x80) != 0
                                           ? kAnswerWaitMs
                                           : std::min(input.byte() * 4, kAnswerWaitMs)};
    const std::string stream = input.rest();
    Shuffle shuffle((header >> 3) | (stream.size() << 5));

    const Decoded whole = decode_in_pieces(added, mode, stream, {});
    if (stream.size() <= kLongestByteByByte) {
        FUZZ_CHECK(decode_in_pieces(added, mode, stream,
                                    std::vector<std::size_t>(stream.size(), 1)) == whole);
    }
    std::vector<std::size_t> pieces;
    for (std::size_t cut = 0; cut < stream.size(); cut += pieces.back())
        pieces.push_back(
            std::min<std::size_t>(1 + shuffle.next(kLongestPiece), stream.size() - cut));
    FUZZ_CHECK(decode_in_pieces(added, mode, stream, pieces) == whole);

    decode_with_pauses(added, mode, stream, shuffle);
    run_as_a_program(added, mode, stream, shuffle);
    feed_without_end(added, mode, stream);
    return 0;
}
