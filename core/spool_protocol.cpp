// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/spool_protocol.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <type_traits>

namespace primola::spool_protocol {

namespace {

// Turns print, default and cancel requests into argument lists and replies into lines of text, and
// reads both back. Encoders and decoders share these words, and the order of arguments must agree
// on both sides. Decoders check the number of arguments before indexing and give an empty optional
// for anything malformed. PrintAnswer takes output in pieces of any size, hears it line by line
// and remembers whether the sequence still makes sense, while default_answer_from reads a finished
// output in one go.
constexpr std::string_view kPrintWord = "print";
constexpr std::string_view kDefaultWord = "default";
constexpr std::string_view kCancelWord = "cancel";
constexpr std::string_view kSpoolerWord = "spooler";
constexpr std::string_view kJobWord = "job";
constexpr std::string_view kWaitingWord = "waiting";
constexpr std::string_view kQueuedWord = "queued";
constexpr std::string_view kPrintedWord = "printed";
constexpr std::string_view kFailedWord = "failed";

// The arguments of each request after its word.
constexpr std::size_t kPrintArguments = 6;
// The counts leave out the request's word, which request_from strips before it calls the decoders.
// Adding an argument means changing the count, the encoder and the decoder together.
constexpr std::size_t kDefaultArguments = 1;
constexpr std::size_t kCancelArguments = 3;

// A plain decimal from `least` to `most`: digits only, no sign, no blanks.
std::optional<long long> number_in(std::string_view text, long long least, long long most) {
    // Empty text needs its own test, since all_of is true for it. The digit test is needed because
    // from_chars would accept a leading minus.
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits too many for a long long end here as a range error, before the value is compared with
    // the caller's bounds. Leading zeros are accepted: "007" reads as 7.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    if (value < least || value > most) return std::nullopt;
    return value;
}

// A limit of at least `least` milliseconds, kLongestLimit at most.
std::optional<std::chrono::milliseconds> limit_in(std::string_view text, long long least = 0) {
    const std::optional<long long> value = number_in(text, least, kLongestLimit.count());
    if (!value) return std::nullopt;
    return std::chrono::milliseconds(*value);
}

std::optional<int> job_id_in(std::string_view text) {
    // The upper bound keeps the cast to int from losing anything, and 0 is refused as an id.
    const std::optional<long long> value = number_in(text, 1, std::numeric_limits<int>::max());
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

// Gives the bare count without a unit, the form that limit_in reads back.
std::string ms(std::chrono::milliseconds span) {
    return std::to_string(span.count());
}

std::optional<Request> print_request_from(std::span<const std::string_view> arguments,
                                          std::string_view title) {
    // A title over the limit is refused here, not cut; request_texts does the cutting on the
    // sending side.
    if (arguments.size() != kPrintArguments || title.size() > kMostTitleBytes) return std::nullopt;
    const auto stuck_after = limit_in(arguments[1]);
    // A pause of nothing would have the agent spin.
    const auto first_look = limit_in(arguments[2], 1);
    const auto longest_look = limit_in(arguments[3], 1);
    // The spooler's library takes a connection time of nothing for "do not connect".
    const auto connect_within = limit_in(arguments[4], 1);
    const std::optional<long long> sheet_lines = number_in(arguments[5], 1, kMostSheetLines);
    // Every value must have decoded before the two pauses are compared, since the comparison reads
    // them. Equal pauses are allowed and give a constant interval.
    if (!stuck_after || !first_look || !longest_look || !connect_within || !sheet_lines ||
        *longest_look < *first_look) {
        return std::nullopt;
    }
    return PrintRequest{std::string(arguments[0]),
                        {*stuck_after, *first_look, *longest_look, *connect_within},
                        {std::string(title), static_cast<int>(*sheet_lines)}};
}

std::optional<Request> default_request_from(std::span<const std::string_view> arguments) {
    if (arguments.size() != kDefaultArguments) return std::nullopt;
    const auto connect_within = limit_in(arguments[0], 1);
    if (!connect_within) return std::nullopt;
    return DefaultRequest{*connect_within};
}

std::optional<Request> cancel_request_from(std::span<const std::string_view> arguments) {
    if (arguments.size() != kCancelArguments) return std::nullopt;
    const std::optional<int> job_id = job_id_in(arguments[1]);
    const auto connect_within = limit_in(arguments[2], 1);
    // The destination is taken as it stands, even when empty; only the numbers can make the
    // request fail at this point.
    if (!job_id || !connect_within) return std::nullopt;
    return CancelRequest{std::string(arguments[0]), *job_id, *connect_within};
}

// The rest of a line after its word and one blank; empty when the line has another word.
std::optional<std::string_view> after_word(std::string_view line, std::string_view word) {
    // With the word "job", the line "job 12" gives "12", while "job" and "jobs 12" give nothing.
    // "job " gives a present but empty text, which is left to the caller to judge.
    if (!line.starts_with(word) || line.size() <= word.size() || line[word.size()] != ' ') {
        return std::nullopt;
    }
    return line.substr(word.size() + 1);
}

// "failed CODE PLACE", without its detail.
std::optional<Failed> failed_from(std::string_view line) {
    const std::optional<std::string_view> rest = after_word(line, kFailedWord);
    if (!rest) return std::nullopt;
    const std::size_t blank = rest->find(' ');
    // A line such as "failed 5" or "failed 5 " has no place and is refused. Only the first blank
    // after the code separates, so the place may itself hold blanks.
    if (blank == std::string_view::npos || blank + 1 == rest->size()) return std::nullopt;
    const std::optional<long long> code =
        number_in(rest->substr(0, blank), 1, std::numeric_limits<std::uint16_t>::max());
    if (!code) return std::nullopt;
    return Failed{static_cast<std::uint16_t>(*code), std::string(rest->substr(blank + 1)), {}};
}

}  // namespace

std::vector<std::string> request_arguments(const Request& request) {
    // The order in each list is the one the matching decoder indexes by. The title is left out of
    // the print list and travels through request_texts instead.
    return std::visit(
        [](const auto& asked) -> std::vector<std::string> {
            using Asked = std::decay_t<decltype(asked)>;
            if constexpr (std::is_same_v<Asked, PrintRequest>) {
                const WaitLimits& limits = asked.limits;
                return {std::string(kPrintWord),
                        asked.destination,
                        ms(limits.stuck_after),
                        ms(limits.first_look),
                        ms(limits.longest_look),
                        ms(limits.connect_within),
                        std::to_string(asked.job.sheet_lines)};
            } else if constexpr (std::is_same_v<Asked, DefaultRequest>) {
                return {std::string(kDefaultWord), ms(asked.connect_within)};
            } else {
                return {std::string(kCancelWord), asked.destination, std::to_string(asked.job_id),
                        ms(asked.connect_within)};
            }
        },
        request);
}

std::string request_texts(const Request& request) {
    const PrintRequest* print = std::get_if<PrintRequest>(&request);
    if (print == nullptr) return {};
    // Cut to the limit that print_request_from enforces, so that a long title is shortened and
    // does not cost the whole request.
    return print->job.title.substr(0, kMostTitleBytes);
}

std::optional<Request> request_from(std::span<const std::string_view> arguments,
                                    std::string_view texts) {
    if (arguments.empty()) return std::nullopt;
    const std::string_view word = arguments.front();
    const std::span<const std::string_view> rest = arguments.subspan(1);
    if (word == kPrintWord) return print_request_from(rest, texts);
    // Only a print request takes texts, so this test stands after print and before the other
    // words.
    if (!texts.empty()) return std::nullopt;
    if (word == kDefaultWord) return default_request_from(rest);
    if (word == kCancelWord) return cancel_request_from(rest);
    return std::nullopt;
}

std::string answer_line(std::string_view text) {
    std::string line(text);
    // A line feed inside the text would otherwise split one reply into two lines for the reader.
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line + '\n';
}

std::string reply_text(const Reply& reply) {
    return std::visit(
        [](const auto& said) -> std::string {
            using Said = std::decay_t<decltype(said)>;
            // The address and the failure's place are free text and go through answer_line; the
            // other replies are fixed words and numbers, which cannot hold a line feed. A failure
            // with code 5, place "open" and detail "a\nb" becomes "failed 5 open\na\nb\n".
            if constexpr (std::is_same_v<Said, SpoolerAt>) {
                return answer_line(std::string(kSpoolerWord) + " " + said.address);
            } else if constexpr (std::is_same_v<Said, JobMade>) {
                return std::string(kJobWord) + " " + std::to_string(said.id) + "\n";
            } else if constexpr (std::is_same_v<Said, Waiting>) {
                return std::string(kWaitingWord) + "\n";
            } else if constexpr (std::is_same_v<Said, Queued>) {
                return std::string(kQueuedWord) + "\n";
            } else if constexpr (std::is_same_v<Said, Printed>) {
                return std::string(kPrintedWord) + "\n";
            } else {
                // The detail keeps its own line breaks: it is read up to the end of the answer.
                return answer_line(std::string(kFailedWord) + " " + std::to_string(said.code) +
                                   " " + said.place) +
                       said.detail + "\n";
            }
        },
        reply);
}

void PrintAnswer::take(std::string_view output) {
    for (std::size_t end; (end = output.find('\n')) != std::string_view::npos;) {
        // Joins the start of a line kept from an earlier call. Given "jo" and then "b 7\nwai", the
        // object hears "job 7" and keeps "wai" for the next call.
        partial_.append(output.substr(0, end));
        hear(partial_);
        // Cleared only after hear returns, because hear is given a view into this same buffer and
        // must copy whatever it keeps.
        partial_.clear();
        output.remove_prefix(end + 1);
    }
    partial_.append(output);
}

void PrintAnswer::hear(std::string_view line) {
    ++lines_;
    // After a failure every line is detail, even one that reads "printed" or "job 3", so this test
    // comes before the words are looked at.
    if (failed_) {
        detail_.emplace_back(line);
        return;
    }
    // Nothing follows the last word, and the spooler's address comes first.
    const bool first = lines_ == 1;
    // The two sides differ when the first line is not the address or when a later line repeats it.
    // Once understood_ is false, no later line sets it back.
    if (printed_ || (first != line.starts_with(std::string(kSpoolerWord) + " "))) {
        understood_ = false;
        return;
    }
    if (first) {
        // The test above has already found the word and its blank, so the optional holds a value
        // here.
        address_ = *after_word(line, kSpoolerWord);
    } else if (const std::optional<std::string_view> id = after_word(line, kJobWord)) {
        job_id_ = job_id_in(*id);
        if (!job_id_) understood_ = false;
    } else if (line == kWaitingWord || line == kQueuedWord) {
        // The document flag stays set from the first of these words on, while behind_others_
        // follows the latest one and can change both ways.
        has_document_ = true;
        behind_others_ = line == kQueuedWord;
    } else if (line == kPrintedWord) {
        printed_ = true;
    } else if (std::optional<Failed> failed = failed_from(line)) {
        failed_ = std::move(failed);
    } else {
        understood_ = false;
    }
}

std::optional<Failed> PrintAnswer::failure() const {
    // A misunderstood answer yields no failure, even if a failed line was heard. The detail grows
    // as more lines arrive, so it is complete only once the output has ended.
    if (!understood_ || !failed_) return std::nullopt;
    Failed failed = *failed_;
    // Comparing addresses picks out the first line, which gets no separator; this restores the
    // line breaks that reply_text sent.
    for (const std::string& line : detail_)
        failed.detail += (&line == &detail_.front() ? "" : "\n") + line;
    return failed;
}

DefaultAnswer default_answer_from(std::string_view output) {
    DefaultAnswer answer;
    std::vector<std::string_view> lines;
    // A last piece without a line feed is dropped, as in PrintAnswer. The views point into the
    // caller's text, so what the answer keeps is copied into strings.
    for (std::size_t end; (end = output.find('\n')) != std::string_view::npos;) {
        lines.push_back(output.substr(0, end));
        output.remove_prefix(end + 1);
    }
    // The index of the line to report. "spooler X\nlaser\n" gives address "X" and line "laser";
    // "laser\n" alone gives the same line and an empty address. Lines after that one are ignored.
    std::size_t at = 0;
    if (!lines.empty()) {
        if (const std::optional<std::string_view> address = after_word(lines[0], kSpoolerWord)) {
            answer.spooler_address = std::string(*address);
            at = 1;
        }
    }
    if (at < lines.size()) answer.line = std::string(lines[at]);
    return answer;
}

std::string may_still_come_out(int job_id) {
    // The text is Italian and carries the job's number, so that the operator can tell which job is
    // meant.
    return "il lavoro " + std::to_string(job_id) +
           " potrebbe uscire ancora: controllare la stampante prima di stampare di nuovo";
}

}  // namespace primola::spool_protocol
