/*
 * Gives each TLS error class its fixed German message, with the OpenSSL reason, the host or the
 * file path passed in by the caller appended or inserted.
 */
#include "net/TlsError.h"

namespace serienmail::net {

TlsHandshakeError::TlsHandshakeError(const std::string& reason)
    : TlsError("Die verschlüsselte Verbindung zum Server konnte nicht aufgebaut werden: " +
               reason) {}

TlsCertificateUntrusted::TlsCertificateUntrusted(const std::string& reason)
    : TlsError("Das Zertifikat des Servers ist nicht vertrauenswürdig: " + reason) {}

// The host is quoted as given, so an empty host appears as "".
TlsHostNameMismatch::TlsHostNameMismatch(const std::string& host)
    : TlsError("Das Zertifikat des Servers ist nicht für den Host-Namen \"" + host +
               "\" ausgestellt.") {}

TlsNotOffered::TlsNotOffered()
    : TlsError("Der Server bietet keine verschlüsselte Verbindung (STARTTLS) an. Die Mail "
               "wurde nicht gesendet.") {}

TlsCaFileError::TlsCaFileError(const std::string& path, const std::string& reason)
    : TlsError("Die Zertifikatsdatei \"" + path + "\" kann nicht gelesen werden: " + reason) {}

TlsConnectionError::TlsConnectionError(const std::string& reason)
    : TlsError("Fehler in der verschlüsselten Verbindung: " + reason) {}

} // namespace serienmail::net
