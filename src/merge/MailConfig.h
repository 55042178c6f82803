#pragma once

#include "smtp/SmtpSettings.h"

#include <QString>
#include <vector>

namespace serienmail::merge {

// Settings beside the program: SMTP, profiles and the start-up mail configuration.
inline constexpr char kMailIniName[] = "Mail.ini";
// The send log beside the program.
inline constexpr char kSendLogName[] = "Email.log";

// What a missing file or key gives.
inline constexpr char kDefaultServerName[] = "mail.example.com";
inline constexpr char kDefaultServerPort[] = "25";
inline constexpr char kDefaultServerUser[] = "your_login";
inline constexpr char kDefaultScrambledPassword[] = "iiu_zazp_srvm";
inline constexpr char kDefaultSenderEmail[] = "your_name@example.com";
inline constexpr int kDefaultTimeoutSeconds = 60;

// programDir/Mail.ini and programDir/Email.log.
QString mailIniPath(const QString& programDir);
QString sendLogPath(const QString& programDir);

// Section [Smtp] of Mail.ini: the server and the limit of mails per minute.
struct SmtpConfig {
    smtp::SmtpSettings server;
    // The most mails in any 60 seconds; 0 = no limit.
    int maxPerMinute = 0;
};

// Reads [Smtp] key by key into config, in the order ServerName, ServerPort, ServerUser,
// ServerPassword, SMTPAuthenticationType, Security, CAFile, Timeout, MaxProMinute. A ServerPort
// that is no whole number raises IntegerValueError, one outside 1 to 65535 ConfigError ("Der
// Port ... ist ungültig ..."); the host is then already taken over and the later keys are left
// as they were. A Mail.ini that is there but cannot be read raises IniReadError before any key
// is taken over. server.mailAgent is not touched.
void loadSmtpConfig(const QString& mailIniPath, SmtpConfig& config);

// The fields of the setup dialog when the user presses OK.
struct SmtpSetup {
    QString host;
    // As typed; written as it stands, taken over only when it is a port (1 to 65535).
    QString port;
    QString user;
    QString password;
    // Index of the authentication entry (0 none, 1 login) and of the encryption entry
    // (0 none, 1 STARTTLS, 2 TLS from the first byte), as the drop-downs give them.
    int authIndex = 0;
    int securityIndex = 0;
    int maxPerMinute = 0;
    QString sentObjectsDir;
};

// Writes the [Smtp] keys of Mail.ini in order (ServerName, ServerPort, ServerUser,
// ServerPassword, SMTPAuthenticationType, Security, CAFile from inUse, MaxProMinute), taking each
// value over into inUse right after its key was written; then sentObjectsDir takes over the
// folder (which is not written here: the window writes it at closing). A write that fails raises
// IniWriteError and ends the takeover at that key.
void applySmtpSetup(const QString& mailIniPath, const SmtpSetup& entered, SmtpConfig& inUse,
                    QString& sentObjectsDir);

// One entry of [Email-Profil] in Mail.ini: "<n>name", "<n>e", "<n>r".
struct SenderProfile {
    QString name;
    QString email;
    QString realName;

    friend bool operator==(const SenderProfile& a, const SenderProfile& b) {
        return a.name == b.name && a.email == b.email && a.realName == b.realName;
    }
};

// Profiles 0, 1, ... up to the first whose name is missing or "*". Missing e/r read as "".
std::vector<SenderProfile> loadSenderProfiles(const QString& mailIniPath);
// Profile n read afresh (the window reads e and r at the moment of the pick).
SenderProfile loadSenderProfile(const QString& mailIniPath, int index);

// A mail configuration ("Mail-Konfiguration"): sections [Email], [Optionen], [Dateien] of the
// start-up file (Mail.ini or /INI:) or of any file the user opens or saves.
struct MailConfiguration {
    QString senderEmail = QString::fromUtf8(kDefaultSenderEmail); // Email/PersonalEmail
    QString realName;                                             // Email/Realname
    QString replyTo;                                              // Email/replyto
    QString subject;                                              // Email/Subject
    // A mailto: or https: link for the List-Unsubscribe header; empty for none.
    QString listUnsubscribe;        // Email/ListUnsubscribe
    QString sentObjectsDir;         // Optionen/SentObjects
    bool salutationEnabled = false; // Optionen/BenutzeAnrede
    // Index of the salutation template; -1 when the user typed another text.
    int salutationIndex = 0;   // Optionen/Anrede
    QString recipientListFile; // Dateien/Empfaenger
    QString bodyFile;          // Dateien/Nachricht

    friend bool operator==(const MailConfiguration& a, const MailConfiguration& b);
};

// Every field from the file; a missing key (or file) gives the field's default above.
MailConfiguration loadMailConfiguration(const QString& path);

// "Mail-Konfiguration sichern": writes, in this order, Email/PersonalEmail, Optionen/Anrede,
// Optionen/BenutzeAnrede, Email/realname, Email/replyto, Email/Subject, Email/ListUnsubscribe
// (only when set or already in the file, so files of mailings without it stay as they were),
// Optionen/Sentobjects, Dateien/Empfaenger = "", Dateien/Nachricht = "". Other keys of the
// file stay. IniWriteError ends the save at the key that failed.
void saveMailConfiguration(const QString& path, const MailConfiguration& config);

// At closing, into the start-up file: Optionen/Anrede, Optionen/Sentobjects,
// Optionen/BenutzeAnrede, Email/realname, Email/Personalemail, Email/replyto, in this order,
// then Email/ListUnsubscribe when set or already in the file.
// The window passes the text of its sender field as senderEmail. Subject and files stay.
void saveClosingSettings(const QString& path, const MailConfiguration& config);

} // namespace serienmail::merge
