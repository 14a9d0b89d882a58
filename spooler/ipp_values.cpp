// SPDX-License-Identifier: GPL-3.0-or-later
#include "spooler/ipp_values.h"

namespace primola::spooler {

std::string last_words() {
    // A std::string cannot be built from a null pointer, so no message becomes an empty text.
    return cupsLastErrorString() != nullptr ? cupsLastErrorString() : "";
}

FailureCode code_for_status(ipp_status_t status) {
    switch (status) {
        case IPP_STATUS_ERROR_FORBIDDEN:
        case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
        case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        case IPP_STATUS_ERROR_CUPS_ACCOUNT_AUTHORIZATION_FAILED:
            return FailureCode::PermissionDenied;
        case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        case IPP_STATUS_ERROR_NOT_FOUND:
        case IPP_STATUS_ERROR_GONE:
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
            return FailureCode::DeviceUnavailable;
        case IPP_STATUS_ERROR_TIMEOUT:
            return FailureCode::DeviceTimeout;
        // Also reached by a status that is no error, as when create_job gets a success without a
        // usable job id.
        default:
            return FailureCode::DeviceIoError;
    }
}

bool failed(ipp_status_t status) {
    // IPP numbers its successes lowest, so a request granted with some attributes ignored has not
    // failed.
    return status > IPP_STATUS_OK_EVENTS_COMPLETE;
}

bool answered(ipp_status_t status) {
    // Client errors are numbered below the server errors that start here: "not found" counts as
    // answered although failed() is true for it, while "service unavailable" does not.
    return status < IPP_STATUS_ERROR_INTERNAL;
}

std::string joined(const std::vector<std::string>& words, std::string_view between) {
    std::string text;
    for (const std::string& word : words) {
        // The separator depends on the text so far, so empty words at the start leave no stray
        // one.
        if (!text.empty()) text += between;
        text += word;
    }
    return text;
}

std::vector<std::string> strings_of(ipp_t* answer, const char* name) {
    std::vector<std::string> values;
    // IPP_TAG_ZERO matches an attribute of any type; values that are not text come back null and
    // are skipped.
    ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_ZERO);
    for (int i = 0; attribute != nullptr && i < ippGetCount(attribute); ++i) {
        const char* value = ippGetString(attribute, i, nullptr);
        if (value != nullptr && *value != '\0') values.emplace_back(value);
    }
    return values;
}

int integer_of(ipp_t* answer, const char* name, int otherwise) {
    ipp_attribute_t* attribute = ippFindAttribute(answer, name, IPP_TAG_ZERO);
    // The fallback serves only for a missing attribute; of several values the first is read.
    return attribute != nullptr ? ippGetInteger(attribute, 0) : otherwise;
}

bool reason_is(const std::string& reason, std::string_view condition) {
    if (!reason.starts_with(condition)) return false;
    // For "media-empty", "media-empty-error" leaves "-error" and matches; any other ending names a
    // different condition.
    const std::string_view rest = std::string_view(reason).substr(condition.size());
    return rest.empty() || rest == "-error" || rest == "-warning" || rest == "-report";
}

}  // namespace primola::spooler
