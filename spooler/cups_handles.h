// SPDX-License-Identifier: GPL-3.0-or-later
// The spooler library's objects, each freed with its own call when its owner goes.
#pragma once

#include <cups/cups.h>

#include <memory>

namespace primola::spooler {

struct ConnectionClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct DestinationFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct DestinationInfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
struct MessageFree {
    void operator()(ipp_t* message) const { ippDelete(message); }
};
using Connection = std::unique_ptr<http_t, ConnectionClose>;
using Destination = std::unique_ptr<cups_dest_t, DestinationFree>;
using DestinationInfo = std::unique_ptr<cups_dinfo_t, DestinationInfoFree>;
using Message = std::unique_ptr<ipp_t, MessageFree>;

}  // namespace primola::spooler
