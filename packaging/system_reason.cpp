/*
 * Turns an errno number into an Italian phrase by searching a constant table row by row. A number
 * with no row there gets a phrase built from its symbol and its digits instead. The error_code
 * form hands its bare value to the errno form, so both give the same words.
 */
#include "packaging/system_reason.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace primola::launcher {

namespace {

// The failures that making the studio folder, linking, copying and starting can meet.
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

std::string system_reason(int error_number) {
    for (const auto& [number, reason] : kReasons) {
        if (number == error_number) return reason;
    }
    // On Linux ECONNREFUSED, 111, has no row and gives "errore di sistema ECONNREFUSED (111)". For
    // a number glibc does not know the symbol is null and is left out: "errore di sistema (9999)".
    std::string reason = "errore di sistema ";
    if (const char* symbol = ::strerrorname_np(error_number)) reason += std::string(symbol) + " ";
    return reason + "(" + std::to_string(error_number) + ")";
}

std::string system_reason(const std::error_code& error) {
    // The category is dropped here, so the value must be an errno number.
    return system_reason(error.value());
}

}  // namespace primola::launcher
