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
// One connection per mail, the dialogue of old.
inline constexpr int kDefaultMailsPerConnection = 1;

// programDir/Mail.ini and programDir/Email.log.
QString mailIniPath(const QString& programDir);
QString sendLogPath(const QString& programDir);

// Section [Smtp] of Mail.ini: the server, the limit of mails per minute and how many mails share
// one connection.
struct SmtpConfig {
    smtp::SmtpSettings server;
    // The most mails in any 60 seconds; 0 = no limit.
    int maxPerMinute = 0;
    // Mails sent over one connection before it is opened afresh; at least 1.
    int mailsPerConnection = kDefaultMailsPerConnection;
};

// Reads [Smtp] from one look at the file, key by key into config, in the order ServerName,
// ServerPort, ServerUser, ServerPassword, SMTPAuthenticationType, Security, CAFile, Timeout,
// MaxProMinute, MailsProVerbindung (below 1, or no whole number, reads as 1). A ServerPort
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
    int mailsPerConnection = kDefaultMailsPerConnection;
    QString sentObjectsDir;
};

// Writes the [Smtp] keys of Mail.ini in order (ServerName, ServerPort, ServerUser,
// ServerPassword, SMTPAuthenticationType, Security, CAFile from inUse, MaxProMinute,
// MailsProVerbindung, a number below 1 as 1), taking each value over into inUse right after its
// key was written; then sentObjectsDir takes over the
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
// The file is read once for all of them.
std::vector<SenderProfile> loadSenderProfiles(const QString& mailIniPath);
// Profile n read afresh (the window reads e and r at the moment of the pick).
SenderProfile loadSenderProfile(const QString& mailIniPath, int index);

// A mail configuration ("Mail-Konfiguration"): sections [Email], [Optionen], [Dateien] and
// [Ordner] of the start-up file (Mail.ini or /INI:) or of any file the user opens or saves.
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
    int salutationIndex = 0; // Optionen/Anrede
    // A recipient the server refuses fails alone and the run goes on; off, it ends the run.
    bool continueOnRefusal = false; // Optionen/Fortfahren
    QString recipientListFile;      // Dateien/Empfaenger
    QString bodyFile;               // Dateien/Nachricht
    // The folder last used in the file dialogs of each kind; empty when none was used yet.
    QString listFolder;       // Ordner/Verteiler
    QString bodyFolder;       // Ordner/Text
    QString attachmentFolder; // Ordner/Anhang
    QString configFolder;     // Ordner/Konfiguration

    friend bool operator==(const MailConfiguration& a, const MailConfiguration& b);
};

// Every field from one look at the file; a missing key (or file) gives the field's default above.
MailConfiguration loadMailConfiguration(const QString& path);

// "Mail-Konfiguration sichern": writes, in this order, Email/PersonalEmail, Optionen/Anrede,
// Optionen/BenutzeAnrede, Email/realname, Email/replyto, Email/Subject, Email/ListUnsubscribe,
// Optionen/Sentobjects, Optionen/Fortfahren, Dateien/Empfaenger = "", Dateien/Nachricht = "".
// ListUnsubscribe and Fortfahren only when set or already in the file, so files of mailings
// without them stay as they were. The folders are not part of a mailing and are not written.
// Other keys of the file stay. IniWriteError ends the save at the key that failed.
void saveMailConfiguration(const QString& path, const MailConfiguration& config);

// At closing, into the start-up file: Optionen/Anrede, Optionen/Sentobjects,
// Optionen/BenutzeAnrede, Email/realname, Email/Personalemail, Email/replyto, in this order,
// then, each only when set or already in the file, Email/ListUnsubscribe, Optionen/Fortfahren,
// Ordner/Verteiler, Ordner/Text, Ordner/Anhang, Ordner/Konfiguration.
// The window passes the text of its sender field as senderEmail. Subject and files stay.
void saveClosingSettings(const QString& path, const MailConfiguration& config);

} // namespace serienmail::merge
