#include "platform/printer_ports.h"

#include <linux/lp.h>

#include <cerrno>
#include <cstdlib>

#include "core/process_names.h"
#include "platform/command_port.h"
#include "platform/device_port.h"
#include "platform/spooler_port.h"

namespace primola {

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
            return printer_status ? FailureCode::OutOfPaper : FailureCode::DeviceIoError;
        case EIO:
            if (paper_out) return FailureCode::OutOfPaper;
            return faulty ? FailureCode::DeviceFault : FailureCode::DeviceIoError;
        default:
            return FailureCode::DeviceIoError;
    }
}

std::unique_ptr<PrinterPort> open_printer_port(const PrinterDestination& destination,
                                               std::chrono::milliseconds not_ready_limit) {
    switch (destination.kind) {
        case PrinterDestination::Kind::SystemDefault:
            if (std::unique_ptr<PrinterPort> spooler = open_default_spooler_port()) {
                return spooler;
            }
            return open_device_port(std::string(kDefaultPrinter), not_ready_limit);
        case PrinterDestination::Kind::Spooler:
            return open_spooler_port(destination.target);
        case PrinterDestination::Kind::Command:
            return open_command_port(destination.target, not_ready_limit);
        case PrinterDestination::Kind::Path:
            break;
    }
    return open_device_port(destination.target, not_ready_limit);
}

PrinterOpener printer_opener_from_environment() {
    return [] { return open_printer_port(printer_destination(std::getenv(kPrinterVariable))); };
}

}  // namespace primola
