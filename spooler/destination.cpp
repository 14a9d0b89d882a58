// SPDX-License-Identifier: GPL-3.0-or-later
#include "spooler/destination.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "spooler/connection.h"
#include "spooler/ipp_values.h"

namespace primola::spooler {

namespace {

// What CUPS calls a queue that has no driver.
constexpr std::string_view kRawQueueModel = "Local Raw Printer";

// The reasons the spooler gives a destination whose job is with the printer or a server
// upstream: the document handed on whole and waited for, the server's job pending, held or
// printing there.
constexpr std::string_view kUpstreamHasJob[] = {"cups-waiting-for-job-completed",
                                                "cups-remote-pending", "cups-remote-pending-held",
                                                "cups-remote-held", "cups-remote-processing"};
// Also listed in kUpstreamHasJob, so a queued job counts there too. The held form is not taken for
// it: reason_is leaves "-held" over from "cups-remote-pending-held", and that is no severity
// suffix.
constexpr std::string_view kUpstreamQueued[] = {"cups-remote-pending"};
// The reasons of a printer out of reach.
constexpr std::string_view kUnreachable[] = {"connecting-to-device", "offline", "timed-out",
                                             "shutdown"};
// The options the spooler gives to describe a destination, not to print on it.
constexpr std::string_view kDescribingPrefixes[] = {"printer-", "marker-"};
// Compared as whole names, where the prefixes above take in any ending. Only own_options leaves
// these out; upstream_device still reads device-uri from the same options.
constexpr std::string_view kDescribing[] = {"device-uri", "auth-info-required", "member-uris",
                                            "member-names"};
// The device schemes of a printer or a print server reached through IPP.
constexpr std::string_view kIppSchemes[] = {"ipp://", "ipps://", "http://", "https://"};

// N is deduced from the array, so a condition added to a list is looked at with no count to keep
// in step. An empty list of reasons matches nothing.
template <std::size_t N>
bool any_reason(const std::vector<std::string>& reasons, const std::string_view (&conditions)[N]) {
    return std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
        return std::any_of(
            std::begin(conditions), std::end(conditions),
            [&](std::string_view condition) { return reason_is(reason, condition); });
    });
}

// The fields are filled by position: width, length, then the left, right, top and bottom margins,
// in hundredths of a millimetre as CUPS gives them. An A4 sheet is 21000 by 29700.
PaperSize paper_of(const cups_size_t& size) {
    return {size.width, size.length, size.left, size.right, size.top, size.bottom};
}

// The size and margins of media-col-default, when the spooler gives them.
std::optional<PaperSize> paper_of_collection(ipp_t* answer) {
    // The collections found here belong to the answer and are not freed on their own; only plain
    // numbers are copied out, so the result outlives the answer.
    ipp_attribute_t* attribute =
        ippFindAttribute(answer, "media-col-default", IPP_TAG_BEGIN_COLLECTION);
    ipp_t* media = attribute != nullptr ? ippGetCollection(attribute, 0) : nullptr;
    if (media == nullptr) return std::nullopt;
    ipp_attribute_t* size_attribute =
        ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION);
    ipp_t* size = size_attribute != nullptr ? ippGetCollection(size_attribute, 0) : nullptr;
    if (size == nullptr) return std::nullopt;
    const int width = integer_of(size, "x-dimension", 0);
    const int length = integer_of(size, "y-dimension", 0);
    // A dimension that is missing reads as 0, so this also turns away an incomplete size, and
    // default_paper goes on to its next source. A missing margin is just taken as 0.
    if (width <= 0 || length <= 0) return std::nullopt;
    return PaperSize{width,
                     length,
                     integer_of(media, "media-left-margin", 0),
                     integer_of(media, "media-right-margin", 0),
                     integer_of(media, "media-top-margin", 0),
                     integer_of(media, "media-bottom-margin", 0)};
}

}  // namespace

// The severity does not matter: "media-empty-warning" counts as much as "media-empty". "media-low"
// does not count, since paper is still there.
bool DestinationState::out_of_paper() const {
    return std::any_of(reasons.begin(), reasons.end(), [](const std::string& reason) {
        return reason_is(reason, "media-empty") || reason_is(reason, "media-needed");
    });
}

// This alone does not show that the job moves: wait_for also asks that the job be processing and
// the printer not unreachable before it stops counting the time.
bool DestinationState::upstream_has_job() const {
    return any_reason(reasons, kUpstreamHasJob);
}

bool DestinationState::upstream_queued() const {
    return any_reason(reasons, kUpstreamQueued);
}

bool DestinationState::unreachable() const {
    return any_reason(reasons, kUnreachable);
}

// Both handles must be non-null, as the destination's name is read without a check. info_ is
// declared after the connection and the destination, so it is freed before them.
SpoolerDestination::SpoolerDestination(Connection connection, Destination destination)
    : connection_(std::move(connection)), destination_(std::move(destination)) {
    // This may come back null; driver_takes_text and default_paper check for it before they use
    // it.
    info_.reset(cupsCopyDestInfo(http(), dest()));
    // uri_ has to be set before default_paper runs, because ask puts it in every request.
    const char* uri = option("printer-uri-supported");
    uri_ = uri != nullptr ? uri : "ipp://localhost/printers/" + std::string(dest()->name);
    name_ = dest()->name;
    if (dest()->instance != nullptr) name_ += "/" + std::string(dest()->instance);
    // The paper is looked up only for a destination that takes text; for the others paper_ stays
    // A4 and no request is spent on it.
    as_text_ = driver_takes_text();
    if (as_text_) paper_ = default_paper().value_or(kA4Paper);
}

// The text returned belongs to the destination's options; nullptr when the option is not set.
const char* SpoolerDestination::option(const char* name) const {
    return cupsGetOption(name, dest()->num_options, dest()->options);
}

bool SpoolerDestination::driver_takes_text() const {
    const char* model = option("printer-make-and-model");
    // The comparison is by content, not by pointer, because one side is a string_view. A raw queue
    // is settled here, without asking the library what formats it supports.
    if (model != nullptr && model == kRawQueueModel) return false;
    return info_ != nullptr && cupsCheckDestSupported(http(), dest(), info_.get(),
                                                      "document-format", CUPS_FORMAT_TEXT) != 0;
}

// The destination's default paper: the operator's own choice (its media option), else the
// printer's default as the spooler states it, else the default size of its driver.
std::optional<PaperSize> SpoolerDestination::default_paper() const {
    if (info_ == nullptr) return std::nullopt;
    // An operator's choice that paper_named cannot place is passed over rather than refused, and
    // the search goes on with the printer's default.
    if (const char* media = option("media")) {
        if (std::optional<PaperSize> chosen = paper_named(std::string(media))) return chosen;
    }
    const Message answer =
        ask(IPP_OP_GET_PRINTER_ATTRIBUTES, {"media-col-default", "media-default"}, std::nullopt);
    // The collection is tried before the name because it carries the margins as well as the size.
    // With no answer at all, the driver's default below still has its chance.
    if (answer != nullptr) {
        if (std::optional<PaperSize> collection = paper_of_collection(answer.get())) {
            return collection;
        }
        const std::vector<std::string> named = strings_of(answer.get(), "media-default");
        if (!named.empty()) {
            if (std::optional<PaperSize> paper = paper_named(named.front())) return paper;
        }
    }
    cups_size_t size{};
    if (cupsGetDestMediaDefault(http(), dest(), info_.get(), 0, &size) == 0) {
        return std::nullopt;
    }
    return paper_of(size);
}

// A paper by its name, the first of a list of media ("iso_a4_210x297mm,tray-1"), in the
// spooler's own words or as drivers and users write it ("A4", "Letter").
std::optional<PaperSize> SpoolerDestination::paper_named(const std::string& names) const {
    // Without a comma, find gives npos and the whole text is the name; ",tray-1" gives an empty
    // name and no paper.
    const std::string name = names.substr(0, names.find(','));
    if (name.empty()) return std::nullopt;
    cups_size_t size{};
    if (cupsGetDestMediaByName(http(), dest(), info_.get(), name.c_str(), 0, &size) != 0) {
        return paper_of(size);
    }
    // The name is tried as a PWG name, then a legacy one, then a PPD one such as "A4". The table
    // gives only the dimensions, so the destination is asked again by size, which brings its own
    // margins.
    const pwg_media_t* known = pwgMediaForPWG(name.c_str());
    if (known == nullptr) known = pwgMediaForLegacy(name.c_str());
    if (known == nullptr) known = pwgMediaForPPD(name.c_str());
    if (known == nullptr || cupsGetDestMediaBySize(http(), dest(), info_.get(), known->width,
                                                   known->length, 0, &size) == 0) {
        return std::nullopt;
    }
    return paper_of(size);
}

std::vector<std::pair<std::string, std::string>> SpoolerDestination::own_options() const {
    std::vector<std::pair<std::string, std::string>> options;
    for (int i = 0; i < dest()->num_options; ++i) {
        // "printer-info" goes by its prefix and "device-uri" by its whole name, while "media" or
        // "sides" stays. create_job adds what is left before the layout's options, which replace
        // those of the same name.
        const std::string_view name = dest()->options[i].name;
        const bool describing =
            std::any_of(std::begin(kDescribingPrefixes), std::end(kDescribingPrefixes),
                        [&](std::string_view prefix) { return name.starts_with(prefix); }) ||
            std::find(std::begin(kDescribing), std::end(kDescribing), name) !=
                std::end(kDescribing);
        if (!describing) options.emplace_back(name, dest()->options[i].value);
    }
    return options;
}

std::string upstream_device(cups_dest_t* dest) {
    const char* device = cupsGetOption("device-uri", dest->num_options, dest->options);
    if (device == nullptr) return {};
    const std::string_view uri = device;
    const bool ipp = std::any_of(std::begin(kIppSchemes), std::end(kIppSchemes),
                                 [&](std::string_view scheme) { return uri.starts_with(scheme); });
    return ipp ? std::string(uri) : std::string();
}

Message SpoolerDestination::ask(ipp_op_t operation, std::vector<const char*> attributes,
                                std::optional<int> job_id, ipp_status_t* status) const {
    // The deadline is shared by all requests, so it is set afresh here; one left from an earlier
    // request may have passed already.
    answer_soon();
    ipp_t* request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
    // IPP wants the job-id right after the printer-uri it belongs to, so the order of these calls
    // matters.
    if (job_id) ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", *job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(attributes.size()), nullptr, attributes.data());
    // cupsDoRequest frees the request whether it succeeds or not, so only the answer needs an
    // owner.
    Message answer(cupsDoRequest(http(), request, "/"));
    const ipp_status_t answered =
        answer != nullptr ? ippGetStatusCode(answer.get()) : cupsLastError();
    // The status is handed over before a failed answer is dropped: callers get nullptr both for a
    // refusal and for silence, and only the status tells them apart.
    if (status != nullptr) *status = answered;
    if (answer != nullptr && failed(answered)) answer.reset();
    return answer;
}

DestinationState SpoolerDestination::state() const {
    DestinationState state;
    ipp_status_t status = IPP_STATUS_OK;
    const Message answer = ask(IPP_OP_GET_PRINTER_ATTRIBUTES,
                               {"printer-state", "printer-state-reasons", "printer-state-message",
                                "printer-is-accepting-jobs"},
                               std::nullopt, &status);
    if (answer == nullptr) {
        // answered stays false even when the spooler said the destination is gone, and the other
        // fields keep their defaults, idle and accepting; callers must look at these two flags
        // first.
        state.gone = status == IPP_STATUS_ERROR_NOT_FOUND;
        return state;
    }
    state.answered = true;
    state.state = integer_of(answer.get(), "printer-state", IPP_PSTATE_IDLE);
    ipp_attribute_t* accepting =
        ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    // A spooler that leaves the attribute out is taken to accept jobs.
    state.accepting = accepting == nullptr || ippGetBoolean(accepting, 0) != 0;
    state.reasons = strings_of(answer.get(), "printer-state-reasons");
    // "none" is the keyword for having no reasons; without it an empty list means just that, and
    // the words shown for a failure do not carry it.
    std::erase(state.reasons, "none");
    state.message = joined(strings_of(answer.get(), "printer-state-message"), " ");
    return state;
}

}  // namespace primola::spooler
