// What the spooler port and its agent say to each other. The agent is a program of its own,
// beside the suite's programs, that talks to the print spooler through its library, CUPS; a
// program that prints runs it for every job, so the library (and the encryption, Kerberos and
// service discovery libraries it brings) never weighs on the program's own memory, and a job
// whose program dies is cancelled by the agent.
#pragma once

#include <string_view>

namespace primola::spooler_agent {

// The agent's file, in the folder of the programs' own files.
inline constexpr std::string_view kFileName = "primola-spool";

// "default": the name of the spooler's default destination on a line, exit status 0; status
// 1 when the spooler does not answer or has none.
inline constexpr std::string_view kDefaultCommand = "default";

// "print NAME STUCK_MS FIRST_LOOK_MS LONGEST_LOOK_MS CONNECT_MS SHEET_LINES TITLE": one job
// for the destination NAME ("" for the default one), titled in CP437, its bytes the whole of
// the standard input. The agent answers with lines: kJob and the job's id once the spooler has
// made it, kWaiting once the spooler has the document, then kPrinted, or kFailed with the
// failure's code and place and, on the line after, the destination and the spooler's words. While
// it waits, kQueued says that other jobs come first and kWaiting again that the printer has it; the
// one that holds is said again every few seconds.
inline constexpr std::string_view kPrintCommand = "print";
inline constexpr std::string_view kWaiting = "waiting";
inline constexpr std::string_view kQueued = "queued";
inline constexpr std::string_view kJob = "job";
// The first line of "print" and "default": kSpooler and the spooler's address. An agent that
// ends by SIGALRM got no answer from it within a few seconds.
inline constexpr std::string_view kSpooler = "spooler";

// "cancel NAME JOB_ID CONNECT_MS": cancels the job, for a program whose agent died; when the
// spooler does not answer, a canceller stays behind, detached, until it does (ten minutes at
// most). Exit status 0 once cancelled.
inline constexpr std::string_view kCancelCommand = "cancel";
inline constexpr std::string_view kPrinted = "printed";
inline constexpr std::string_view kFailed = "failed";

}  // namespace primola::spooler_agent
