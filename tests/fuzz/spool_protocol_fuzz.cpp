// SPDX-License-Identifier: GPL-3.0-or-later
// The spooler agent's protocol on any bytes: the arguments (up to the first two NULs, split at
// each NUL) and the answer (the rest). Nothing breaks it; a request understood comes back the
// same from its own arguments; an answer reads the same whole or in pieces, never both printed
// and failed, and a failure it reads is said again to the letter.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/spool_protocol.h"
#include "tests/fuzz/fuzz_check.h"

namespace primola::fuzz {
namespace {

namespace protocol = spool_protocol;

struct Heard {
    std::size_t lines;
    bool understood;
    std::string address;
    std::optional<int> job_id;
    bool has_document;
    bool behind_others;
    bool printed;
    std::optional<protocol::Failed> failure;

    friend bool operator==(const Heard&, const Heard&) = default;
};

Heard heard_of(const protocol::PrintAnswer& answer) {
    return {answer.lines(),
            answer.understood(),
            answer.spooler_address(),
            answer.job_id(),
            answer.spooler_has_document(),
            answer.behind_others(),
            answer.printed(),
            answer.failure()};
}

// The arguments, NUL-separated, then after a byte 0x01 the texts' pipe.
void check_arguments(std::string_view text) {
    std::string_view texts;
    if (const std::size_t mark = text.find('\x01'); mark != std::string_view::npos) {
        texts = text.substr(mark + 1);
        text = text.substr(0, mark);
    }
    std::vector<std::string_view> arguments;
    for (std::size_t nul; (nul = text.find('\0')) != std::string_view::npos;) {
        arguments.push_back(text.substr(0, nul));
        text.remove_prefix(nul + 1);
    }
    arguments.push_back(text);
    const std::optional<protocol::Request> request = protocol::request_from(arguments, texts);
    if (!request) return;
    const std::vector<std::string> again = protocol::request_arguments(*request);
    const std::vector<std::string_view> views(again.begin(), again.end());
    FUZZ_CHECK(protocol::request_from(views, protocol::request_texts(*request)) == request);
}

void check_answer(std::string_view output, std::uint64_t seed) {
    protocol::PrintAnswer whole;
    whole.take(output);
    protocol::PrintAnswer pieces;
    Shuffle shuffle(seed);
    for (std::string_view left = output; !left.empty();) {
        const std::size_t size = 1 + shuffle.next(static_cast<std::uint32_t>(left.size()));
        pieces.take(left.substr(0, size));
        left.remove_prefix(size);
    }
    const Heard heard = heard_of(whole);
    FUZZ_CHECK(heard_of(pieces) == heard);
    FUZZ_CHECK(!(heard.printed && heard.failure));
    FUZZ_CHECK(heard.understood || (!heard.printed && !heard.failure));
    if (heard.failure) {
        protocol::PrintAnswer said_again;
        said_again.take(protocol::reply_text(protocol::SpoolerAt{heard.address}) +
                        protocol::reply_text(*heard.failure));
        FUZZ_CHECK(said_again.failure() == heard.failure);
    }
    const protocol::DefaultAnswer answer = protocol::default_answer_from(output);
    if (answer.line) {
        const std::string line = protocol::answer_line(*answer.line);
        FUZZ_CHECK(line.find('\n') == line.size() - 1);
    }
}

}  // namespace
}  // namespace primola::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace primola::fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find(std::string_view("\0\0", 2));
    check_arguments(input.substr(0, split));
    check_answer(split == std::string_view::npos ? std::string_view() : input.substr(split + 2),
                 size);
    return 0;
}
