#pragma once

#include "IniFile.h"
#include "SmtpTestServer.h"
#include "tools.h"

#include <QString>
#include <sstream>
#include <string>
#include <vector>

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

// The question before a list run of that many rows, with the sender in its second line.
inline QString listQuestion(int recipients) {
    return QStringLiteral("Wollen Sie diese Mail an %1 Empfänger verschicken?\r\n(%2)")
        .arg(recipients)
        .arg(QString::fromUtf8(Sender));
}

// The lines of a text such as Email.log, without their line ends.
inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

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
