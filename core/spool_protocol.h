// SPDX-License-Identifier: GPL-3.0-or-later
// What a program that prints and the spooler's agent say to each other: the request in the
// agent's arguments and, for whatever may name a person, on a pipe of its own; the answer in
// lines on its standard output, the outcome in its exit status.
// Both sides encode and decode through here; whatever does not decode is not understood.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/printer_channel.h"

namespace primola::spool_protocol {

// The agent's file, in the folder of the programs' own files.
inline constexpr std::string_view kAgentFileName = "primola-spool";

// The longest time a request may give the agent for any of its waits, and the longest sheet.
inline constexpr std::chrono::milliseconds kLongestLimit = std::chrono::hours(24);
inline constexpr int kMostSheetLines = 10000;

// The descriptor the agent reads the request's texts from (a job's title, which names the
// person): a pipe the program has filled and closed, for a command line is anybody's to read.
inline constexpr int kTextsDescriptor = 3;
// The longest title the pipe carries, well within what a pipe holds unread.
inline constexpr std::size_t kMostTitleBytes = 1024;

// How the agent waits for a job.
struct WaitLimits {
    // A job that neither completes nor moves for this long has stuck.
    std::chrono::milliseconds stuck_after{};
    // The first and the longest pause between two looks at the job.
    std::chrono::milliseconds first_look{};
    std::chrono::milliseconds longest_look{};
    // The longest wait for the spooler to take the connection.
    std::chrono::milliseconds connect_within{};

    friend bool operator==(const WaitLimits&, const WaitLimits&) = default;
};

// "print NAME STUCK_MS FIRST_LOOK_MS LONGEST_LOOK_MS CONNECT_MS SHEET_LINES", the job's title
// on the texts' pipe: one job for the destination NAME ("" for the default one), its bytes the
// whole of the agent's standard input. The agent answers with the lines of PrintAnswer.
struct PrintRequest {
    std::string destination;
    WaitLimits limits;
    PrintJob job;

    friend bool operator==(const PrintRequest&, const PrintRequest&) = default;
};

// "default CONNECT_MS": the agent says SpoolerAt, then on a line the default destination's name
// (exit Done) or why there is none (exit NotDone).
struct DefaultRequest {
    std::chrono::milliseconds connect_within{};

    friend bool operator==(const DefaultRequest&, const DefaultRequest&) = default;
};

// "cancel NAME JOB_ID CONNECT_MS": cancels a job whose first agent died, saying nothing; when
// the spooler does not answer, a canceller stays behind until it does (exit NotDone).
struct CancelRequest {
    std::string destination;
    int job_id = 0;
    std::chrono::milliseconds connect_within{};

    friend bool operator==(const CancelRequest&, const CancelRequest&) = default;
};

using Request = std::variant<PrintRequest, DefaultRequest, CancelRequest>;

// The agent's arguments for the request, after the program's name. An argument cannot carry a
// NUL byte, so the destination's name may not hold one.
std::vector<std::string> request_arguments(const Request& request);
// What goes on the texts' pipe: a print job's title, cut to kMostTitleBytes; nothing for the
// other requests.
std::string request_texts(const Request& request);
// The request in the agent's arguments (after the program's name) and what its pipe carried;
// empty when not understood: an unknown word, an argument too many or too few, a number that is
// not a plain decimal in its range, a title too long, texts for a request that takes none.
std::optional<Request> request_from(std::span<const std::string_view> arguments,
                                    std::string_view texts);

// The agent's answer to "print", a line each: "spooler ADDRESS" first; "job ID" once the
// spooler has made the job; "waiting" once the spooler has the document, then while the printer
// has the job, "queued" while other jobs come first (the one that holds is said again every few
// seconds); last "printed", or "failed CODE PLACE" with the detail on the lines after it.
struct SpoolerAt {
    std::string address;
};
struct JobMade {
    int id = 0;
};
struct Waiting {};
struct Queued {};
struct Printed {};
struct Failed {
    std::uint16_t code = 0;
    std::string place;
    std::string detail;

    friend bool operator==(const Failed&, const Failed&) = default;
};
using Reply = std::variant<SpoolerAt, JobMade, Waiting, Queued, Printed, Failed>;

// The reply as the agent writes it: its line, and for Failed the detail's lines, each ended.
std::string reply_text(const Reply& reply);
// Any text as one line of an answer, its own line feeds made blanks.
std::string answer_line(std::string_view text);

// What the agent has said to "print" so far, read as its output comes: only whole lines count.
// A line out of place or not understood makes the whole answer not understood.
class PrintAnswer {
  public:
    void take(std::string_view output);

    // The whole lines heard so far, to tell an agent that has gone silent.
    std::size_t lines() const { return lines_; }
    bool understood() const { return understood_; }
    const std::string& spooler_address() const { return address_; }
    std::optional<int> job_id() const { return job_id_; }
    // The spooler has the document once the agent has said that it waits.
    bool spooler_has_document() const { return has_document_; }
    // The last word on the wait: other jobs come first.
    bool behind_others() const { return behind_others_; }
    bool printed() const { return understood_ && printed_; }
    // The failure said, its detail made of the lines heard after it.
    std::optional<Failed> failure() const;

  private:
    void hear(std::string_view line);

    std::string partial_;
    std::size_t lines_ = 0;
    bool understood_ = true;
    std::string address_;
    std::optional<int> job_id_;
    bool has_document_ = false;
    bool behind_others_ = false;
    bool printed_ = false;
    std::optional<Failed> failed_;
    std::vector<std::string> detail_;
};

// The agent's answer to "default": the spooler's address when said, and the line after it.
struct DefaultAnswer {
    std::string spooler_address;
    std::optional<std::string> line;

    friend bool operator==(const DefaultAnswer&, const DefaultAnswer&) = default;
};
DefaultAnswer default_answer_from(std::string_view output);

// The words for a job whose cancel could not be confirmed everywhere: the report may still
// come out, and the operator should look before printing it again.
std::string may_still_come_out(int job_id);

// The agent's exit statuses. NotDone: "print" failed (and said so), "default" found none,
// "cancel" left a canceller behind. GivenUp: the program told the agent to give the job up, and
// the job is cancelled; GivenUpUncertain: the same, but the cancel could not be confirmed
// everywhere (a canceller stays behind), so the report may still come out. NoAnswer: before any
// job was made, the spooler took the connection and did not answer within the lookup's limit,
// as a spooler busy with all the clients it takes does.
enum class AgentExit : int {
    Done = 0,
    NotDone = 1,
    NotUnderstood = 2,
    GivenUp = 3,
    NoAnswer = 4,
    GivenUpUncertain = 5
};

}  // namespace primola::spool_protocol
