// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/failure.h"

#include <array>
#include <cerrno>
#include <utility>

namespace primola {

// EMFILE is the process's own limit on open files, ENFILE the whole system's. Any error number
// without a case, ENOENT among them, becomes FileNotFound.
FailureCode open_failure(int error_number) {
    switch (error_number) {
        case EACCES:
        case EPERM:
            return FailureCode::PathFileAccessError;
        case EMFILE:
        case ENFILE:
            return FailureCode::TooManyFiles;
        default:
            return FailureCode::FileNotFound;
    }
}

namespace {

// The numbers repeat the values of FailureCode, so a new code needs a row here and a larger array
// size. A size larger than the rows would add pairs of code 0 with an empty text, and code 0 would
// then find that text.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 13> kMessages{{
    {5, "Illegal function call"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {57, "Device I/O error"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {75, "Path/File access error"},
}};

}  // namespace

std::string_view failure_message(std::uint16_t code) {
    for (const auto& [known, text] : kMessages) {
        if (known == code) return text;
    }
    return "Unprintable error";
}

Failure::Failure(FailureCode code, std::string_view place, std::string detail)
    : Failure(static_cast<std::uint16_t>(code), place, std::move(detail)) {}

// Only the message reaches what(); place and detail are kept as strings of their own.
Failure::Failure(std::uint16_t code, std::string_view place, std::string detail)
    : std::runtime_error(std::string(failure_message(code))),
      code_(code),
      place_(place),
      detail_(std::move(detail)) {}

}  // namespace primola
