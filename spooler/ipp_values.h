// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the spooler's answers: its statuses as the printer's failures, its attributes as
// values, its last words.
#pragma once

#include <cups/cups.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"

namespace primola::spooler {

// What the spooler's library said of the last request that failed; empty when nothing.
std::string last_words();

// The printer's code for what the spooler answered to a request.
FailureCode code_for_status(ipp_status_t status);

bool failed(ipp_status_t status);

// The spooler took a cancel in hand: done, or nothing left to cancel (a job that has ended, or
// is not there), or refused; only a spooler that does not answer is asked again.
bool answered(ipp_status_t status);

std::string joined(const std::vector<std::string>& words, std::string_view between);

// Every value of an attribute of the answer, as text.
std::vector<std::string> strings_of(ipp_t* answer, const char* name);

int integer_of(ipp_t* answer, const char* name, int otherwise);

// A state reason names a condition, with "-error", "-warning" or "-report" after it.
bool reason_is(const std::string& reason, std::string_view condition);

}  // namespace primola::spooler
