#pragma once

#include "IniFile.h"
#include "SmtpTestServer.h"
#include "tools.h"

#include <QString>
#include <string>

// The mailing the send tests run: a sender with display name and reply address, the salutation
// "Sehr geehrte%m/w %Name," and a list of three rows, one for each form of address.
namespace sendtest {

inline const char* const Sender = "absender@example.com";

inline const std::string ThreeRecipients = "Müller;;anna@example.com;w\r\n"
                                           "Schmidt;Bernd;bernd@example.com;Herr\r\n"
                                           "Kunz;Dieter;dieter@example.com;x\r\n";

struct ExpectedMail {
    const char* address;
    const char* salutation;
};

inline const ExpectedMail ThreeMails[] = {
    {"anna@example.com", "Sehr geehrte Frau Müller,"},
    {"bernd@example.com", "Sehr geehrter Herr Schmidt,"},
    {"dieter@example.com", "Sehr geehrte Damen und Herren,"},
};

// A Mail.ini for the test server's account (password stored as the program stores it).
inline void writeMailIni(const QString& file, int port, int authType = 1,
                         const std::string& sentObjects = ".\\Gesendet") {
    TIniFile ini(file);
    ini.WriteString("Smtp", "ServerName", "127.0.0.1");
    ini.WriteInteger("Smtp", "ServerPort", port);
    ini.WriteString("Smtp", "ServerUser", SmtpTestServer::kUser);
    ini.WriteString("Smtp", "ServerPassword", passwordToIniValue(SmtpTestServer::kPassword));
    ini.WriteInteger("Smtp", "SMTPAuthenticationType", authType);
    ini.WriteInteger("Smtp", "Timeout", 20);
    ini.WriteString("Email", "PersonalEmail", Sender);
    ini.WriteString("Email", "Realname", "Max Absender");
    ini.WriteString("Email", "replyto", "antwort@example.com");
    ini.WriteBool("Optionen", "BenutzeAnrede", true);
    ini.WriteInteger("Optionen", "Anrede", 2);
    ini.WriteString("Optionen", "SentObjects", sentObjects);
}

} // namespace sendtest
