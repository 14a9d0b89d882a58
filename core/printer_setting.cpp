// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/printer_setting.h"

namespace primola {

// Classifies the setting by how it begins, the first match winning, and strips the matched prefix
// from the target.
PrinterDestination printer_destination(const char* setting) {
    // A string_view must not be built from a null pointer, so unset becomes empty here.
    const std::string_view value = setting == nullptr ? std::string_view() : setting;
    if (value.empty()) return {PrinterDestination::Kind::SystemDefault, {}};
    if (value.starts_with(kSpoolerPrefix)) {
        return {PrinterDestination::Kind::Spooler,
                std::string(value.substr(kSpoolerPrefix.size()))};
    }
    // front() needs a non-empty value, which the early return for empty guarantees.
    if (value.front() == '|') {
        return {PrinterDestination::Kind::Command, std::string(value.substr(1))};
    }
    return {PrinterDestination::Kind::Path, std::string(value)};
}

}  // namespace primola
