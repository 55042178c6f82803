/*
 * Builds the text of a SocketError from its number and maps errno values and getaddrinfo results
 * onto the Windows Sockets numbering. errorTexts holds the German text for each 100xx number. The
 * two mapping functions give socket and resolver failures their number before a SocketError is
 * raised.
 */
#include "net/SocketError.h"

#include <cerrno>
#include <map>
#include <netdb.h>

namespace serienmail::net {

namespace {

// The table is built once, on first use. Numbers missing here, such as the resolver's
// 11001..11004, get no text.
const std::map<int, const char*>& errorTexts() {
    static const std::map<int, const char*> texts = {
        {10004, "Unterbrochener Systemaufruf."},
        {10009, "Falsche Dateinummer."},
        {10013, "Zugriff verweigert."},
        {10014, "Falsche Adresse."},
        {10022, "Ungültiges Argument."},
        {10024, "Zu viele geöffnete Dateien."},
        {10035, "Die Operation würde blockieren. "},
        {10036, "Die Operation wird gerade durchgeführt."},
        {10037, "Die Operation wird bereits durchgeführt."},
        {10038, "Socket-Operation auf Nicht-Socket."},
        {10039, "Zieladresse erforderlich."},
        {10040, "Die Botschaft ist zu lang."},
        {10041, "Das Protokoll hat für Socket den falschen Typ."},
        {10042, "Falsche Protokolloption."},
        {10043, "Protokoll wird nicht unterstützt."},
        {10044, "Socket-Typ wird nicht unterstützt."},
        {10045, "Die Operation wird bei Socket nicht unterstützt."},
        {10046, "Die Protokollfamilie wird nicht unterstützt."},
        {10047, "Die Adreßfamilie wird von der Protokollfamilie nicht unterstützt."},
        {10048, "Die Adresse ist bereits in Gebrauch."},
        {10049, "Die angeforderte Adresse kann nicht zugewiesen werden."},
        {10050, "Netzwerk ist ausgefallen."},
        {10051, "Netzwerk ist nicht erreichbar."},
        {10052, "Netz hat die Verbindung verloren oder zurückgesetzt."},
        {10053, "Die Software hat den Abbruch der Verbindung verursacht."},
        {10054, "Die Verbindung wurde von Peer zurückgesetzt."},
        {10055, "Es ist kein Pufferplatz verfügbar."},
        {10056, "Socket ist bereits verbunden."},
        {10057, "Socket ist nicht verbunden."},
        {10058, "Nach Schließen des Socket kann weder gesendet noch empfangen werden."},
        {10059, "Zu viele Referenzen."},
        {10060, "Zeitüberschreitung bei Verbindung."},
        {10061, "Verbindung abgelehnt."},
        {10062, "Zu viele Ebenen von symbolischen Links."},
        {10063, "Dateiname ist zu lang."},
        {10064, "Der Host ist ausgefallen."},
        {10065, "Keine Route zum Host."},
        {10066, "Verzeichnis ist nicht leer"},
    };
    return texts;
}

} // namespace

// The message is formed from the number before number_ is set, which is why textOf is static.
SocketError::SocketError(int number) : Error(textOf(number)), number_(number) {}

std::string SocketError::textOf(int number) {
    const auto& texts = errorTexts();
    const auto found = texts.find(number);
    // 10061 gives "Socket-Fehler # 10061\r\nVerbindung abgelehnt.", while 11001 gives only the
    // first line and the line break.
    return "Socket-Fehler # " + std::to_string(number) + "\r\n" +
           (found == texts.end() ? "" : found->second);
}

int socketErrorFromErrno(int error) {
    // EAGAIN and EWOULDBLOCK can be the same value; a std::map built from a list keeps only the
    // first of equal keys, and both map to 10035 in any case.
    static const std::map<int, int> numbers = {
        {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},
        {EFAULT, 10014},          {EINVAL, 10022},          {EMFILE, 10024},
        {EAGAIN, 10035},          {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},
        {EALREADY, 10037},        {ENOTSOCK, 10038},        {EDESTADDRREQ, 10039},
        {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},
        {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
        {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
        {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},        {ENETUNREACH, 10051},
        {ENETRESET, 10052},       {ECONNABORTED, 10053},    {ECONNRESET, 10054},
        {ENOBUFS, 10055},         {EISCONN, 10056},         {ENOTCONN, 10057},
        {ESHUTDOWN, 10058},       {EPIPE, 10058},           {ETOOMANYREFS, 10059},
        {ETIMEDOUT, 10060},       {ECONNREFUSED, 10061},    {ELOOP, 10062},
        {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},       {EHOSTUNREACH, 10065},
        {ENOTEMPTY, 10066},
    };
    const auto found = numbers.find(error);
    // EPIPE and ESHUTDOWN both give 10058. An errno outside the table, say 5, becomes 10005, for
    // which textOf has no text.
    return found == numbers.end() ? 10000 + error : found->second;
}

int socketErrorFromResolver(int result) {
    switch (result) {
    case EAI_NONAME:
        return SocketError::kHostNotFound;
    case EAI_AGAIN:
        return SocketError::kTryAgain;
#ifdef EAI_NODATA
    // Where the platform defines these two results, both become 11004; otherwise they fall through
    // to the default.
    case EAI_NODATA:
        return SocketError::kNoData;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return SocketError::kNoData;
#endif
    // EAI_SYSTEM leaves the cause in errno, so this function must run before anything else can
    // change errno.
    case EAI_SYSTEM:
        return socketErrorFromErrno(errno);
    default:
        // Any other result, EAI_FAIL or EAI_MEMORY for instance, becomes 11003.
        return SocketError::kNoRecovery;
    }
}

} // namespace serienmail::net
