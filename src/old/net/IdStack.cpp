/*
 * Supplies the parts of the abstract stack that do not depend on the platform: German texts for
 * Windows Sockets error numbers, dotted IPv4 text turned into four bytes and back, host-to-address
 * resolution, and the step that turns a -1 result into an EIdSocketError. The pure virtual
 * LastSocketError, OpenSocket and LookupHost, supplied by a platform subclass, are what
 * CheckSocketResult, NewSocketHandle and ResolveToAddress call.
 */
#include "IdStack.h"

#include "IdException.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

namespace {

// Built once on first use and shared afterwards; numbers missing from it get an empty text in
// SocketErrorText.
const std::map<int, const char*>& ErrorTexts() {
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

// Compares byte by byte after std::toupper, so strings of different length never match.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::toupper(x) == std::toupper(y);
           });
}

// The four pieces of a dotted text: three split off at the first dot each, then the rest.
std::vector<std::string> DottedPieces(std::string text) {
    std::vector<std::string> pieces;
    for (int i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        pieces.push_back(text.substr(0, dot));
        text = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    }
    pieces.push_back(text);
    return pieces;
}

// Accepts one or more decimal digits whose value stays at or below 255; "007" passes, "256" fails
// as soon as the third digit makes 256, and a sign or an empty piece fails.
bool IsByteNumber(const std::string& piece) {
    if (piece.empty())
        return false;
    int value = 0;
    for (const unsigned char c : piece) {
        if (!std::isdigit(c))
            return false;
        value = value * 10 + (c - '0');
        if (value > 255)
            return false;
    }
    return true;
}

// The standard integer conversion: optional sign, decimal digits, nothing else.
int ConvertPiece(const std::string& piece) {
    size_t used = 0;
    int value = 0;
    try {
        // std::stoi skips leading white space and accepts a sign; it raises on no digits or
        // out-of-range input, which is folded into the used == 0 rejection below.
        value = std::stoi(piece, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // Rejects trailing characters ("4x": used 1 of 2) and leading white space, which std::stoi
    // would otherwise have skipped.
    if (used == 0 || used != piece.size() || std::isspace(static_cast<unsigned char>(piece[0])))
        throw std::invalid_argument("'" + piece + "' ist kein gültiger Integerwert");
    return value;
}

} // namespace

std::string TIdStack::SocketErrorText(int errorNumber) {
    const auto& texts = ErrorTexts();
    const auto found = texts.find(errorNumber);
    // An unknown number still yields a message: for 12345 it is "Socket-Fehler # 12345" followed
    // by CR LF and nothing more.
    const std::string text = found == texts.end() ? "" : found->second;
    return "Socket-Fehler # " + std::to_string(errorNumber) + "\r\n" + text;
}

std::string TIdStack::AddressToText(const uint8_t address[4]) {
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." +
           std::to_string(address[2]) + "." + std::to_string(address[3]);
}

void TIdStack::TextToAddress(const std::string& text, uint8_t address[4]) {
    // Each of the four pieces must be a whole integer or std::invalid_argument is raised; the
    // value is then cut to one byte.
    const auto pieces = DottedPieces(text);
    for (int i = 0; i < 4; ++i)
        address[i] = static_cast<uint8_t>(ConvertPiece(pieces[i]));
}

std::string TIdStack::ResolveToAddress(const std::string& host) {
    // "localhost" in any letter case is answered without a lookup.
    if (EqualsIgnoringCase(host, "LOCALHOST"))
        return "127.0.0.1";
    // Text that already is a dotted quad is returned unchanged; anything else goes to the
    // platform's LookupHost, which may raise.
    if (IsDottedQuad(host))
        return host;
    return LookupHost(host);
}

bool TIdStack::IsDottedQuad(const std::string& text) const {
    const auto pieces = DottedPieces(text);
    // All four pieces must be byte numbers, so "1.2.3" (last piece empty) and "1.2.3.4.5" (last
    // piece "4.5") are both refused.
    return std::all_of(pieces.begin(), pieces.end(), IsByteNumber);
}

uint32_t TIdStack::TextToAddressValue(const std::string& text) {
    uint8_t address[4];
    TextToAddress(text, address);
    uint32_t value = 0;
    // The bytes are laid down in text order, so the first number lands at the lowest address,
    // which is network byte order on any machine.
    std::copy(address, address + 4, reinterpret_cast<uint8_t*>(&value));
    return value;
}

bool TIdStack::CheckSocketResult(int result, std::initializer_list<int> tolerated) {
    if (result != Id_SOCKET_ERROR)
        return false;
    // Read only after a -1, so the error number is the one the failing call left behind.
    const int error = LastSocketError();
    if (std::find(tolerated.begin(), tolerated.end(), error) != tolerated.end())
        return true;
    // With an empty tolerated list any -1 ends here, which is how callers force an EIdSocketError
    // after recording a number with the platform's error setter.
    ThrowSocketError(error);
}

void TIdStack::ThrowSocketError(int errorNumber) {
    throw EIdSocketError(errorNumber, SocketErrorText(errorNumber));
}

TIdStackSocketHandle TIdStack::NewSocketHandle(int type, int protocol) {
    // Every socket is opened in the IPv4 family whatever the caller asks for; a failure becomes
    // EIdInvalidSocket and not an EIdSocketError.
    const auto socket = OpenSocket(Id_PF_INET, type, protocol);
    if (socket == Id_INVALID_SOCKET)
        throw EIdInvalidSocket();
    return socket;
}
