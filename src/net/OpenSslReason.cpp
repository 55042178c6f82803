/*
 * Drains this thread's OpenSSL error queue and describes its newest entry.
 */
#include "net/OpenSslReason.h"

#include <openssl/err.h>

namespace serienmail::net {

std::string openSslReason() {
    unsigned long code = 0;
    // Each call pops the oldest entry, so the last one read is the newest.
    for (unsigned long next; (next = ERR_get_error()) != 0;)
        code = next;
    if (code == 0)
        return "unbekannter Fehler";
    if (const char* reason = ERR_reason_error_string(code))
        return reason;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace serienmail::net
