// SPDX-License-Identifier: GPL-3.0-or-later
// The spooler's agent: hands one job to CUPS through its library and waits until the spooler
// says that it has printed, finds the default destination, or cancels a job left behind; a
// program that prints runs it for every job, so the library never weighs on the program.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/failure.h"
#include "core/spool_protocol.h"
#include "spooler/canceller.h"
#include "spooler/connection.h"
#include "spooler/destination.h"
#include "spooler/job.h"
#include "spooler/program_link.h"

namespace primola::spooler {

namespace {

namespace protocol = spool_protocol;
using protocol::AgentExit;

int exit_status(AgentExit outcome) {
    return static_cast<int>(outcome);
}

AgentExit print(const protocol::PrintRequest& request) {
    say(protocol::SpoolerAt{spooler_address()});
    try {
        // A spooler busy with all the clients it takes is waited for as a job that stands
        // still would be.
        bound_lookup(request.limits.stuck_after);
        end_at_once_on_stop(true);
        std::string refusal;
        Connection connection = connect_to_spooler(request.limits.connect_within, refusal);
        if (connection == nullptr) {
            throw Failure(FailureCode::DeviceUnavailable, place::kPrinterOpen, refusal);
        }
        const std::string& name = request.destination;
        Destination found = find_destination(connection.get(), name);
        if (found == nullptr) {
            throw Failure(
                FailureCode::DeviceUnavailable, place::kPrinterOpen,
                (name.empty() ? "spooler di stampa" : name) + ": " + why_not_found(name.empty()));
        }
        const SpoolerDestination destination(std::move(connection), std::move(found));
        end_at_once_on_stop(false);
        end_bounded_lookup();
        print_job(destination, request.job, request.limits, stdin);
    } catch (const Failure& failure) {
        say(protocol::Failed{failure.code(), std::string(failure.place()), failure.detail()});
        return AgentExit::NotDone;
    } catch (const JobGivenUp& given_up) {
        return given_up.cancelled ? AgentExit::GivenUp : AgentExit::GivenUpUncertain;
    }
    say(protocol::Printed{});
    return AgentExit::Done;
}

AgentExit find_default(const protocol::DefaultRequest& request) {
    say(protocol::SpoolerAt{spooler_address()});
    bound_lookup(request.connect_within);
    end_at_once_on_stop(true);
    std::string refusal;
    Connection connection = connect_to_spooler(request.connect_within, refusal);
    if (connection == nullptr) {
        say_line(refusal);
        return AgentExit::NotDone;
    }
    const Destination destination = find_destination(connection.get(), {});
    if (destination == nullptr) {
        say_line(why_not_found(true));
        return AgentExit::NotDone;
    }
    std::string name = destination->name;
    if (destination->instance != nullptr) name += "/" + std::string(destination->instance);
    say_line(name);
    return AgentExit::Done;
}

// What the program put on the texts' pipe, up to one byte more than any request takes; nothing
// when there is no pipe there.
std::string texts_from_program() {
    std::string texts;
    struct stat pipe_or_not {};
    if (::fstat(protocol::kTextsDescriptor, &pipe_or_not) != 0 || !S_ISFIFO(pipe_or_not.st_mode)) {
        return texts;
    }
    char buffer[512];
    while (texts.size() <= protocol::kMostTitleBytes) {
        const ssize_t got = ::read(protocol::kTextsDescriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        texts.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(protocol::kTextsDescriptor);
    return texts;
}

AgentExit cancel(const protocol::CancelRequest& request) {
    return cancel_job(request.destination, request.job_id, request.connect_within)
               ? AgentExit::Done
               : AgentExit::NotDone;
}

}  // namespace

}  // namespace primola::spooler

int main(int argc, char** argv) {
    using namespace primola::spooler;
    namespace protocol = primola::spool_protocol;
    // A program that dies takes its job with it.
    listen_to_program();
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    const std::optional<protocol::Request> request =
        protocol::request_from(arguments, texts_from_program());
    if (!request) {
        std::fprintf(stderr, "%s: lo avviano i programmi della suite per stampare sullo spooler\n",
                     argc > 0 ? argv[0] : "primola-spool");
        return exit_status(protocol::AgentExit::NotUnderstood);
    }
    return exit_status(std::visit(
        [](const auto& asked) {
            using Asked = std::decay_t<decltype(asked)>;
            if constexpr (std::is_same_v<Asked, protocol::PrintRequest>) {
                return print(asked);
            } else if constexpr (std::is_same_v<Asked, protocol::DefaultRequest>) {
                return find_default(asked);
            } else {
                return cancel(asked);
            }
        },
        *request));
}
