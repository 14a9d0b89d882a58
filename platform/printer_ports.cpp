// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/printer_ports.h"

#include <linux/lp.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "core/process_names.h"
#include "platform/command_port.h"
#include "platform/device_port.h"
#include "platform/spooler_port.h"

namespace primola {

// Chooses the port that carries the reports and classifies the errors met on a printer. A
// destination's kind selects the spooler, command or device opener; the system default tries the
// spooler first and then the line printer's device, taking the spooler's reason along for the
// failure's detail. The environment is read only when the returned opener is called. The
// classification stands apart from the opening: it maps an errno value and an optional status word
// to the code that fail_printer throws.
FailureCode printer_failure_code(int error_number, std::optional<int> printer_status) {
    const bool paper_out = printer_status && (*printer_status & LP_POUTPA) != 0;
    // The error line is active low.
    const bool faulty = printer_status && (*printer_status & LP_PERRORP) == 0;
    switch (error_number) {
        case ENOENT:
        case ENOTDIR:
        case EISDIR:
        case EBUSY:
        case ENODEV:
        case ENXIO:
            return FailureCode::DeviceUnavailable;
        case EACCES:
        case EPERM:
        case EROFS:
            return FailureCode::PermissionDenied;
        case ETIMEDOUT:
            return paper_out ? FailureCode::OutOfPaper : FailureCode::DeviceTimeout;
        case ENOSPC:
            // With a status word this is a printer, whose Linux driver reports missing paper as
            // ENOSPC; without one it means a full disk or the like.
            return printer_status ? FailureCode::OutOfPaper : FailureCode::DeviceIoError;
        case EIO:
            // Paper is tested before the fault: a status with LP_POUTPA set and LP_PERRORP clear
            // satisfies both tests and must come out as OutOfPaper.
            if (paper_out) return FailureCode::OutOfPaper;
            return faulty ? FailureCode::DeviceFault : FailureCode::DeviceIoError;
        default:
            return FailureCode::DeviceIoError;
    }
}

namespace {

// What the operator can do when nothing was set and no printer could be reached.
constexpr std::string_view kNoPrinterAdvice =
    "Nessuna stampante raggiungibile: preparare lo spooler di stampa CUPS (cups)\n"
    "con una stampante predefinita, oppure impostare PRIMOLA_PRINTER: cups:NOME,\n"
    "il percorso di un file o di un dispositivo, |comando.";

// The line printer's device, where the spooler has no default destination for the reports;
// its failure says why the spooler did not stand for it.
std::unique_ptr<PrinterPort> open_fallback_device_port(std::chrono::milliseconds not_ready_limit,
                                                       const std::string& no_spooler,
                                                       const LookUp& look_up) {
    try {
        return open_device_port(std::string(kDefaultPrinter), not_ready_limit, look_up);
    } catch (const Failure& failure) {
        const std::string detail =
            no_spooler.empty() ? failure.detail() : failure.detail() + "; " + no_spooler;
        // Any other code, such as PermissionDenied, keeps its code and place and gains only the
        // spooler's reason; the setup advice is for a device that could not be reached.
        if (failure.code() != static_cast<std::uint16_t>(FailureCode::DeviceUnavailable)) {
            throw Failure(failure.code(), failure.place(), detail);
        }
        throw Failure(FailureCode::DeviceUnavailable, failure.place(),
                      detail + "\n" + std::string(kNoPrinterAdvice));
    }
}

}  // namespace

std::unique_ptr<PrinterPort> open_printer_port(const PrinterDestination& destination,
                                               std::chrono::milliseconds not_ready_limit,
                                               const LookUp& look_up) {
    switch (destination.kind) {
        case PrinterDestination::Kind::SystemDefault: {
            std::string no_spooler;
            // A null port is the sign to fall back. A Failure raised here leaves the function
            // without the device being tried.
            if (std::unique_ptr<PrinterPort> spooler = open_default_spooler_port(
                    {}, spooler_agent_beside_program(), &no_spooler, look_up)) {
                return spooler;
            }
            return open_fallback_device_port(not_ready_limit, no_spooler, look_up);
        }
        // A spooler destination asked for by name has no fallback: its failure goes straight to
        // the caller.
        case PrinterDestination::Kind::Spooler:
            return open_spooler_port(destination.target, {}, spooler_agent_beside_program(),
                                     look_up);
        case PrinterDestination::Kind::Command:
            return open_command_port(destination.target, not_ready_limit, look_up);
        case PrinterDestination::Kind::Path:
            break;
    }
    return open_device_port(destination.target, not_ready_limit, look_up);
}

PrinterOpener printer_opener_from_environment(LookUp look_up) {
    // The closure owns look_up, so the opener may outlive this call, but whatever look_up refers
    // to must live as long as the opener and the ports it opens.
    return [look_up = std::move(look_up)] {
        return open_printer_port(printer_destination(std::getenv(kPrinterVariable)),
                                 kPrinterNotReadyLimit, look_up);
    };
}

}  // namespace primola
