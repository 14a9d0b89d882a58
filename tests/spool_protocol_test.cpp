// SPDX-License-Identifier: GPL-3.0-or-later
// The agent's requests and answers, encoded and decoded as both sides do.
#include "core/spool_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace primola::spool_protocol {
namespace {

using namespace std::chrono_literals;

// Runs the printing agent's protocol in both directions without starting a process, by handing the
// encoder's strings straight to the decoder. A request becomes a list of arguments plus a separate
// text, and request_from turns the two back into a request or into nothing when either is out of
// shape. Replies become lines through reply_text, which PrintAnswer gathers piece by piece and
// default_answer_from reads in one go. The tables pair good input with its exact result and bad
// input with a refusal, and the tests share no state.
std::optional<Request> decoded(const std::vector<std::string>& arguments,
                               std::string_view texts = {}) {
    // The views borrow the caller's strings, which therefore have to live until request_from
    // returns.
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return request_from(views, texts);
}

std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    // The brackets make an empty argument visible in a failure message: {"print", ""} gives
    // "[print][]".
    for (const std::string& argument : arguments)
        text += "[" + argument + "]";
    return text;
}

// The title, which names the person, goes on the texts' pipe and never among the arguments.
TEST(SpoolProtocol, RequestsGoAsTheirArgumentsAndTextsAndComeBackWhole) {
    // One request with both halves of its encoded form, so that a single row serves encoding and
    // decoding.
    struct Encoded {
        Request request;
        std::vector<std::string> arguments;
        std::string texts;
    };
    // The length is given because the constructor would otherwise stop at the zero byte: eight
    // characters, the zero and 'B' make 10.
    const std::string nul_in_title("VELT - A\0B", 10);
    // After the verb and the destination come four times in milliseconds and the sheet length. An
    // empty destination stays in the list as an empty argument, so the later ones keep their
    // places. The longest limit is one day: 24 * 60 * 60 * 1000 = 86400000.
    const std::vector<Encoded> cases{
        {PrintRequest{"Ufficio", {30000ms, 10ms, 250ms, 10000ms}, {"VELT - Mario Rossi", 66}},
         {"print", "Ufficio", "30000", "10", "250", "10000", "66"},
         "VELT - Mario Rossi"},
        // The default destination, a title of CP437 bytes, the longest limits and sheet.
        {PrintRequest{"", {kLongestLimit, 1ms, kLongestLimit, 1ms}, {"QUIRNO \x8a\xcd\n", 10000}},
         {"print", "", "86400000", "1", "86400000", "1", "10000"},
         "QUIRNO \x8a\xcd\n"},
        {PrintRequest{"Ufficio/bozza", {0ms, 10ms, 10ms, 5000ms}, {"", 72}},
         {"print", "Ufficio/bozza", "0", "10", "10", "5000", "72"},
         ""},
        {PrintRequest{"Testo", {0ms, 10ms, 10ms, 5000ms}, {nul_in_title, 66}},
         {"print", "Testo", "0", "10", "10", "5000", "66"},
         nul_in_title},
        {PrintRequest{"Testo", {0ms, 10ms, 10ms, 5000ms}, {std::string(kMostTitleBytes, 'x'), 66}},
         {"print", "Testo", "0", "10", "10", "5000", "66"},
         std::string(kMostTitleBytes, 'x')},
        {DefaultRequest{3000ms}, {"default", "3000"}, ""},
        {CancelRequest{"Testo", 42, 3000ms}, {"cancel", "Testo", "42", "3000"}, ""},
        {CancelRequest{"", 2147483647, 1ms}, {"cancel", "", "2147483647", "1"}, ""},
    };
    for (const auto& [request, arguments, texts] : cases) {
        EXPECT_EQ(request_arguments(request), arguments);
        EXPECT_EQ(request_texts(request), texts);
        // The decoded request is compared whole, so a title cut at its zero byte would show up
        // here.
        EXPECT_EQ(decoded(arguments, texts), std::optional<Request>(request)) << joined(arguments);
    }
    // A title longer than the pipe carries is cut to what it carries.
    const PrintRequest long_title{
        "Testo", {0ms, 10ms, 10ms, 5000ms}, {std::string(kMostTitleBytes + 9, 'y'), 66}};
    EXPECT_EQ(request_texts(long_title), std::string(kMostTitleBytes, 'y'));
    // The decoder does not cut: a text even one byte over the limit makes the whole request fail.
    EXPECT_EQ(decoded(request_arguments(long_title), std::string(kMostTitleBytes + 1, 'y')),
              std::nullopt);
    // Texts for a request that takes none.
    EXPECT_EQ(decoded({"default", "3000"}, "Mario"), std::nullopt);
    EXPECT_EQ(decoded({"cancel", "Testo", "42", "3000"}, "Mario"), std::nullopt);
}

TEST(SpoolProtocol, ArgumentsOutOfShapeAreNotUnderstood) {
    // Starts from a complete print request and replaces arguments by position, with "=" leaving
    // one as it is. So print({"=", "=", "-5"}) spoils only the first time. At most seven entries
    // may be given, as the list does not grow.
    const auto print = [](std::vector<std::string> changed) {
        std::vector<std::string> arguments{"print", "Testo", "1500", "10", "100", "5000", "66"};
        for (std::size_t at = 0; at < changed.size(); ++at) {
            if (changed[at] != "=") arguments[at] = changed[at];
        }
        return arguments;
    };
    // Numbers have to be plain digits, without sign, space, prefix or trailing letters. Several
    // cases lie one step past a limit: 86400001 milliseconds, a sheet of 10001, and job
    // 2147483648, one above the largest 32-bit int. Verbs are matched with their case, so "Print"
    // fails.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"stampa", "Testo"},
        {"Print", "Testo", "1500", "10", "100", "5000", "66"},
        {"print"},
        {"print", "Testo", "1500", "10", "100", "5000"},
        // The title among the arguments, where anybody could read it.
        {"print", "Testo", "1500", "10", "100", "5000", "66", "VELT - Mario Rossi"},
        print({"=", "=", "-5"}),
        print({"=", "=", "+5"}),
        print({"=", "=", " 5"}),
        print({"=", "=", "5 "}),
        print({"=", "=", "5x"}),
        print({"=", "=", ""}),
        print({"=", "=", "0x10"}),
        print({"=", "=", "99999999999999999999999999"}),
        print({"=", "=", "86400001"}),
        // Pauses of nothing, a longest pause below the first, no time to connect.
        print({"=", "=", "=", "0"}),
        print({"=", "=", "=", "=", "0"}),
        print({"=", "=", "=", "200", "100"}),
        print({"=", "=", "=", "=", "=", "0"}),
        print({"=", "=", "=", "=", "=", "=", "0"}),
        print({"=", "=", "=", "=", "=", "=", "10001"}),
        print({"=", "=", "=", "=", "=", "=", "-66"}),
        {"default"},
        {"default", "3000", "3000"},
        {"default", "tre"},
        {"default", "0"},
        {"cancel", "Testo", "0", "3000"},
        {"cancel", "Testo", "-1", "3000"},
        {"cancel", "Testo", "2147483648", "3000"},
        {"cancel", "Testo", "7"},
        {"cancel", "Testo", "sette", "3000"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        // The texts are left empty, which a print request accepts as an empty title, so each
        // refusal comes from the arguments alone.
        EXPECT_EQ(decoded(arguments), std::nullopt) << joined(arguments);
    }
}

// What a print answer comes to, in terms the test can compare.
struct Heard {
    std::string address;
    // Stays empty until a whole job line has been read.
    std::optional<int> job_id;
    bool has_document = false;
    bool behind_others = false;
    bool printed = false;
    std::optional<Failed> failure;

    friend bool operator==(const Heard&, const Heard&) = default;
};

// The values go in by position and have to follow the order of Heard's fields. Three of them are
// bools, and swapping two would still compile.
Heard heard_of(const PrintAnswer& answer) {
    return {answer.spooler_address(), answer.job_id(),  answer.spooler_has_document(),
            answer.behind_others(),   answer.printed(), answer.failure()};
}

// A missing job is printed as 0, which cannot be mistaken for a real one because a job line with 0
// is refused.
void PrintTo(const Heard& heard, std::ostream* out) {
    *out << "address " << heard.address << ", job " << heard.job_id.value_or(0) << ", document "
         << heard.has_document << ", behind others " << heard.behind_others << ", printed "
         << heard.printed;
    if (heard.failure) {
        *out << ", failed " << heard.failure->code << " " << heard.failure->place << " ["
             << heard.failure->detail << "]";
    }
}

TEST(SpoolProtocol, AnAnswerReadsBackWhatTheAgentSaidInAnyPieces) {
    // The detail spans two lines and has to come back with its line feed, so everything after the
    // "failed" line belongs to it.
    const Failed stuck{24, "0003:0040",
                       "Testo: il lavoro non si muove\n"
                       "printer-state-reasons media-jam; il lavoro 5 viene ritirato"};
    // A detail that reads like the agent's own words is still the detail.
    const Failed odd_words{57, "0003:0040", "printed\nwaiting\n\nspooler x"};
    // Queued sets behind_others and a later Waiting clears it again, which is why the second case
    // ends true and the third false. Once the document has been handed over, has_document stays
    // true, even after a failure. In the case with odd_words both printed and has_document stay
    // false, although its detail contains those very words as lines.
    const std::vector<std::pair<std::vector<Reply>, Heard>> cases{
        {{SpoolerAt{"localhost:631"}, JobMade{12}, Waiting{}, Printed{}},
         {"localhost:631", 12, true, false, true, std::nullopt}},
        {{SpoolerAt{"/run/cups/cups.sock"}, JobMade{3}, Waiting{}, Queued{}},
         {"/run/cups/cups.sock", 3, true, true, false, std::nullopt}},
        {{SpoolerAt{"a:631"}, JobMade{7}, Waiting{}, Queued{}, Queued{}, Waiting{}},
         {"a:631", 7, true, false, false, std::nullopt}},
        {{SpoolerAt{"a:631"}, JobMade{5}, Waiting{}, stuck},
         {"a:631", 5, true, false, false, stuck}},
        {{SpoolerAt{"a:631"}, Failed{68, "0003:0010", ""}},
         {"a:631", std::nullopt, false, false, false, Failed{68, "0003:0010", ""}}},
        {{SpoolerAt{""}, JobMade{9}, odd_words}, {"", 9, false, false, false, odd_words}},
        {{SpoolerAt{"a:631"}, JobMade{1}}, {"a:631", 1, false, false, false, std::nullopt}},
    };
    for (const auto& [replies, expected] : cases) {
        std::string output;
        for (const Reply& reply : replies)
            output += reply_text(reply);
        PrintAnswer whole;
        whole.take(output);
        // The same output goes in once whole and once byte by byte, since a pipe may split it
        // anywhere. Both answers have to end up equal.
        PrintAnswer bytewise;
        for (char byte : output)
            bytewise.take(std::string_view(&byte, 1));
        // The understood check and the line count look at the whole answer only.
        EXPECT_TRUE(whole.understood()) << output;
        EXPECT_EQ(heard_of(whole), expected) << output;
        EXPECT_EQ(heard_of(bytewise), expected) << output;
        // The line feeds inside a failure's detail count as well. The cast is there because
        // std::count returns a signed number.
        EXPECT_EQ(whole.lines(),
                  static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n')));
    }
}

TEST(SpoolProtocol, OnlyWholeLinesCount) {
    PrintAnswer answer;
    // "job 4" has no line feed yet and is held back. Reading it early would give job 4, while the
    // next piece completes it to 42.
    answer.take("spooler a:631\njob 4");
    EXPECT_EQ(answer.lines(), 1u);
    EXPECT_EQ(answer.job_id(), std::nullopt);
    answer.take("2\nprint");
    EXPECT_EQ(answer.job_id(), 42);
    EXPECT_FALSE(answer.printed());
    answer.take("ed\n");
    EXPECT_TRUE(answer.printed());
    EXPECT_EQ(answer.lines(), 3u);
}

TEST(SpoolProtocol, AnAnswerWithALineOutOfShapeIsNotUnderstood) {
    // The spooler line has to come first and only once, nothing may follow "printed", and words
    // have to match exactly. Failure codes run from 1 to 65535, so 0 and 65536 are both refused,
    // and a failure needs its place too. The last case gives its length, 20, because it holds a
    // zero byte.
    const std::vector<std::string> cases{
        "job 4\nprinted\n",
        "printed\n",
        "spooler a\njob\nprinted\n",
        "spooler a\njob \nprinted\n",
        "spooler a\njob x\nprinted\n",
        "spooler a\njob 0\nprinted\n",
        "spooler a\njob -3\nprinted\n",
        "spooler a\njob 99999999999999999999\nprinted\n",
        "spooler a\nfailed\nil dettaglio\n",
        "spooler a\nfailed 24\nil dettaglio\n",
        "spooler a\nfailed 24 \nil dettaglio\n",
        "spooler a\nfailed x 0003:0040\nil dettaglio\n",
        "spooler a\nfailed 0 0003:0040\nil dettaglio\n",
        "spooler a\nfailed 65536 0003:0040\nil dettaglio\n",
        "spooler a\nprinted now\n",
        "spooler a\nprinted\nprinted\n",
        "spooler a\nprinted\nfailed 57 0003:0040\nil dettaglio\n",
        "spooler a\nspooler b\nprinted\n",
        "spooler a\nWaiting\nprinted\n",
        "spooler a\n\nprinted\n",
        "spooler a\n\xff\xfe\x01\nprinted\n",
        std::string("spooler a\n\0\nprinted\n", 20),
    };
    for (const std::string& output : cases) {
        PrintAnswer answer;
        answer.take(output);
        EXPECT_FALSE(answer.understood()) << output;
        // One bad line voids the whole answer. Even where a well-formed "printed" came before it,
        // the job does not count as printed, and no failure is reported either.
        EXPECT_FALSE(answer.printed()) << output;
        EXPECT_EQ(answer.failure(), std::nullopt) << output;
    }
}

TEST(SpoolProtocol, TheDefaultAnswerIsTheAddressAndTheLineAfterIt) {
    // The first whole line that is not the spooler's is the answer, and later ones such as "altro"
    // are ignored. A line without its line feed does not count, so "Uffi" gives nothing and
    // "spooler host:6" leaves the address empty. Line feeds inside an address or an answer_line
    // text are turned into spaces before sending; otherwise the rest of a broken address would be
    // read as the destination.
    const std::vector<std::pair<std::string, DefaultAnswer>> cases{
        {"spooler host:631\nUfficio\n", {"host:631", "Ufficio"}},
        {"spooler host:631\nUfficio/bozza\naltro\n", {"host:631", "Ufficio/bozza"}},
        {"spooler host:631\n" + answer_line("lo spooler\nnon ha una\ndestinazione"),
         {"host:631", "lo spooler non ha una destinazione"}},
        {"spooler host:631\n", {"host:631", std::nullopt}},
        {"spooler host:631\nUffi", {"host:631", std::nullopt}},
        {"spooler host:6", {"", std::nullopt}},
        {"", {"", std::nullopt}},
        {"Ufficio\n", {"", "Ufficio"}},
        {reply_text(SpoolerAt{"host:631\nspooler"}) + "Ufficio\n", {"host:631 spooler", "Ufficio"}},
    };
    for (const auto& [output, expected] : cases) {
        EXPECT_EQ(default_answer_from(output), expected) << output;
    }
}

}  // namespace
}  // namespace primola::spool_protocol
