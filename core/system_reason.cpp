// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/system_reason.h"

#include <cerrno>
#include <string>
#include <utility>

namespace primola {

namespace {

// The failures that folders, files, devices and programs meet.
constexpr std::pair<int, const char*> kReasons[] = {
    {EPERM, "operazione non permessa"},
    {ENOENT, "file o cartella inesistente"},
    {EIO, "errore di ingresso/uscita"},
    {E2BIG, "argomenti troppo lunghi"},
    {ENOEXEC, "il file non è un programma eseguibile"},
    {EAGAIN, "risorsa momentaneamente non disponibile"},
    {ENOMEM, "memoria insufficiente"},
    {EACCES, "permesso negato"},
    {EBUSY, "dispositivo o risorsa occupati"},
    {EEXIST, "esiste già"},
    {EXDEV, "collegamento tra file system diversi"},
    {ENODEV, "dispositivo inesistente"},
    {ENXIO, "dispositivo o indirizzo inesistente"},
    {EPIPE, "chi leggeva ha chiuso"},
    {ETIMEDOUT, "tempo scaduto"},
    {ECONNREFUSED, "connessione rifiutata"},
    {ENOTDIR, "non è una cartella"},
    {EISDIR, "è una cartella"},
    {EINVAL, "argomento non valido"},
    {ENFILE, "troppi file aperti nel sistema"},
    {EMFILE, "troppi file aperti"},
    {ETXTBSY, "programma in uso"},
    {EFBIG, "file troppo grande"},
    {ENOSPC, "spazio esaurito sul disco"},
    {EROFS, "file system in sola lettura"},
    {EMLINK, "troppi collegamenti"},
    {ENAMETOOLONG, "nome di file troppo lungo"},
    {ELOOP, "troppi livelli di collegamenti simbolici"},
    {EDQUOT, "quota del disco superata"},
    {ESTALE, "file di rete non più valido"},
};

}  // namespace

// Walks kReasons from the start and returns the first match as a new string, so ENOENT gives "file
// o cartella inesistente". Entries may stand in any order, but of two with the same number only
// the first would ever show.
std::string system_reason(int error_number) {
    for (const auto& [number, reason] : kReasons) {
        if (number == error_number) return reason;
    }
    // Reached when no entry matches, zero included: 0 gives "errore di sistema 0", so the caller
    // gets a text for every number.
    return "errore di sistema " + std::to_string(error_number);
}

std::string system_reason(const std::error_code& error) {
    // Only the value is passed on and the error's category is ignored, so the text fits the
    // failure only where that value is an errno number, as in the generic category.
    return system_reason(error.value());
}

}  // namespace primola
