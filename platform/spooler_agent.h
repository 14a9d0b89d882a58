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

// "print NAME STUCK_MS FIRST_LOOK_MS LONGEST_LOOK_MS CONNECT_MS": one job for the destination
// NAME ("" for the default one), on the standard input as a line "SHEET_LINES SIZE", a line
// with the title in CP437, then SIZE bytes; input that ends early is a job given up. The agent
// answers with lines: kWaiting once the spooler has the job, then kPrinted, or kFailed with
// the failure's code and place and, on the lines after, the spooler's words. While it waits,
// kQueued says that other jobs come first and kWaiting again that the printer has it; the one
// that holds is said again every few seconds.
inline constexpr std::string_view kPrintCommand = "print";
inline constexpr std::string_view kWaiting = "waiting";
inline constexpr std::string_view kQueued = "queued";
inline constexpr std::string_view kPrinted = "printed";
inline constexpr std::string_view kFailed = "failed";

}  // namespace primola::spooler_agent
