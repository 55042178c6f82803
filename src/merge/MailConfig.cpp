/*
 * Reads and writes settings files through IniStore, converting each text value between QString and
 * UTF-8 bytes. Each function opens one IniStore on its path: the loaders read key by key with a
 * default for every missing key, and the writers set keys one at a time in a fixed order, so a
 * failing write leaves the earlier keys in place. Keys added later are written only when they hold
 * a value or are already in the file. The port and the mails per connection are checked or raised
 * to their lowest allowed value both when [Smtp] is loaded and when the setup dialog is applied.
 */
#include "merge/MailConfig.h"

#include "merge/ConfigError.h"
#include "merge/IniStore.h"
#include "merge/Password.h"

#include <QDir>
#include <algorithm>
#include <chrono>
#include <climits>
#include <string>

namespace serienmail::merge {

namespace {

// Section names; the same section is reached by the loaders and the savers, so a rename here moves
// both.
const std::string kSmtp = "Smtp";
const std::string kProfiles = "Email-Profil";
// The profile details have always been read under this spelling; the store ignores case.
const std::string kProfileDetails = "Email-profil";
const std::string kEmail = "Email";
const std::string kOptions = "Optionen";
const std::string kFiles = "Dateien";
const std::string kFolders = "Ordner";
// A profile name that ends the list, as a missing one does.
const std::string kNoProfile = "*";
constexpr int kMillisecondsPerSecond = 1000;

// Values live in the file as UTF-8 bytes; textOf turns them back into a QString.
std::string bytesOf(const QString& text) {
    return text.toUtf8().toStdString();
}

QString textOf(const std::string& bytes) {
    // The explicit length makes the whole byte string count, including any NUL inside it, rather
    // than stopping at the first one.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

const std::string kListUnsubscribe = "ListUnsubscribe";
const std::string kContinueOnRefusal = "Fortfahren";
const std::string kMailsPerConnection = "MailsProVerbindung";

// Keys added after the first files were written go into a file only when they are set or there
// already: the file of a user who never touched them keeps its bytes.
void writeTextIfUsed(IniStore& ini, const std::string& section, const std::string& key,
                     const QString& value) {
    // An empty value with no key in the file writes nothing. An empty value with the key present
    // overwrites it with "", so clearing a field also clears the file.
    if (!value.isEmpty() || ini.contains(section, key))
        ini.writeString(section, key, bytesOf(value));
}

void writeBoolIfUsed(IniStore& ini, const std::string& section, const std::string& key,
                     bool value) {
    // False with no key writes nothing; false with the key present writes false, so switching the
    // option off is kept.
    if (value || ini.contains(section, key))
        ini.writeBool(section, key, value);
}

// Pairs a key of [Ordner] with a member of MailConfiguration, so the loader and the closing save
// walk the same four folders from one table.
struct FolderKey {
    const char* key;
    QString MailConfiguration::*folder;
};

const FolderKey kFolderKeys[] = {{"Verteiler", &MailConfiguration::listFolder},
                                 {"Text", &MailConfiguration::bodyFolder},
                                 {"Anhang", &MailConfiguration::attachmentFolder},
                                 {"Konfiguration", &MailConfiguration::configFolder}};

// For example, index 2 with "name" gives "2name".
std::string profileKey(int index, const char* suffix) {
    return std::to_string(index) + suffix;
}

SenderProfile senderProfileOf(const IniStore& ini, int index) {
    SenderProfile profile;
    profile.name = textOf(ini.readString(kProfiles, profileKey(index, "name"), ""));
    // The address and real name come from the details spelling, while the name comes from the list
    // spelling.
    profile.email = textOf(ini.readString(kProfileDetails, profileKey(index, "e"), ""));
    profile.realName = textOf(ini.readString(kProfileDetails, profileKey(index, "r"), ""));
    return profile;
}

// 0 stays "no limit"; a negative value would mean waiting for ever by accident and counts as the
// default. Capped where milliseconds would leave an int.
std::chrono::milliseconds timeoutOf(int seconds) {
    // A negative value such as -5 becomes 60 s, and 0 stays 0. The cap is INT_MAX / 1000 = 2147483
    // s, so 2147483000 ms still fits an int.
    const int used = seconds < 0 ? kDefaultTimeoutSeconds : seconds;
    return std::chrono::seconds(std::min(used, INT_MAX / kMillisecondsPerSecond));
}

constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

bool isPort(int value) {
    return value >= kLowestPort && value <= kHighestPort;
}

// ServerPort must be a whole number and a TCP port: anything else would connect elsewhere.
int portOf(const std::string& text, const QString& mailIniPath) {
    // "587" gives 587. "0" or "70000" parses but fails isPort, and "abc" throws inside the parse.
    const int port = IniStore::parseIntegerOrThrow(text);
    if (!isPort(port))
        throw ConfigError("Der Port " + text + " in " + bytesOf(mailIniPath) +
                          " ist ungültig (erlaubt sind " + std::to_string(kLowestPort) + " bis " +
                          std::to_string(kHighestPort) + ")");
    return port;
}

// A connection carries at least the one mail it was opened for.
int mailsPerConnectionOf(int value) {
    // A value of 0 or below becomes 1.
    return std::max(1, value);
}

} // namespace

QString mailIniPath(const QString& programDir) {
    return QDir(programDir).filePath(QString::fromLatin1(kMailIniName));
}

QString sendLogPath(const QString& programDir) {
    return QDir(programDir).filePath(QString::fromLatin1(kSendLogName));
}

void loadSmtpConfig(const QString& mailIniPath, SmtpConfig& config) {
    const IniStore ini(mailIniPath);
    smtp::SmtpSettings& server = config.server;
    // The host is set before the port is checked, so a bad port leaves the new host in place and
    // every later field unchanged.
    server.host = ini.readString(kSmtp, "ServerName", kDefaultServerName);
    server.port = portOf(ini.readString(kSmtp, "ServerPort", kDefaultServerPort), mailIniPath);
    server.user = ini.readString(kSmtp, "ServerUser", kDefaultServerUser);
    server.password =
        passwordFromIniValue(ini.readString(kSmtp, "ServerPassword", kDefaultScrambledPassword));
    server.auth =
        static_cast<smtp::AuthMethod>(ini.readInteger(kSmtp, "SMTPAuthenticationType", 0));
    server.tls = static_cast<smtp::TlsMode>(ini.readInteger(kSmtp, "Security", 0));
    server.caFile = ini.readString(kSmtp, "CAFile", "");
    server.timeout = timeoutOf(ini.readInteger(kSmtp, "Timeout", kDefaultTimeoutSeconds));
    // A negative limit reads as 0, which means no limit.
    config.maxPerMinute = std::max(0, ini.readInteger(kSmtp, "MaxProMinute", 0));
    config.mailsPerConnection = mailsPerConnectionOf(
        ini.readInteger(kSmtp, kMailsPerConnection, kDefaultMailsPerConnection));
}

void applySmtpSetup(const QString& mailIniPath, const SmtpSetup& entered, SmtpConfig& inUse,
                    QString& sentObjectsDir) {
    IniStore ini(mailIniPath);
    smtp::SmtpSettings& server = inUse.server;
    // Each value is taken into the settings in use only after its key was written, so an
    // IniWriteError leaves the rest as they were.
    const std::string host = bytesOf(entered.host);
    ini.writeString(kSmtp, "ServerName", host);
    server.host = host;
    const std::string port = bytesOf(entered.port);
    ini.writeString(kSmtp, "ServerPort", port);
    // The typed text is written even when it is no valid port. The port in use changes only when
    // the text parses to 1..65535, so "abc" is kept in the file while the old port goes on being
    // used.
    if (const auto value = IniStore::parseInteger(port); value && isPort(*value))
        server.port = *value;
    const std::string user = bytesOf(entered.user);
    ini.writeString(kSmtp, "ServerUser", user);
    server.user = user;
    const std::string password = bytesOf(entered.password);
    // The file receives the scrambled form and the settings in use the plain password.
    ini.writeString(kSmtp, "ServerPassword", passwordToIniValue(password));
    server.password = password;
    ini.writeInteger(kSmtp, "SMTPAuthenticationType", entered.authIndex);
    server.auth = static_cast<smtp::AuthMethod>(entered.authIndex);
    ini.writeInteger(kSmtp, "Security", entered.securityIndex);
    server.tls = static_cast<smtp::TlsMode>(entered.securityIndex);
    // The dialog has no CA field, so the value already in use is written back.
    ini.writeString(kSmtp, "CAFile", server.caFile);
    ini.writeInteger(kSmtp, "MaxProMinute", entered.maxPerMinute);
    inUse.maxPerMinute = entered.maxPerMinute;
    // Raised to at least 1 before it is written, so the file and the settings in use agree.
    const int mailsPerConnection = mailsPerConnectionOf(entered.mailsPerConnection);
    ini.writeInteger(kSmtp, kMailsPerConnection, mailsPerConnection);
    inUse.mailsPerConnection = mailsPerConnection;
    // Only taken over here; the folder reaches the file when the window closes.
    sentObjectsDir = entered.sentObjectsDir;
}

std::vector<SenderProfile> loadSenderProfiles(const QString& mailIniPath) {
    const IniStore ini(mailIniPath);
    std::vector<SenderProfile> profiles;
    for (int index = 0;; ++index) {
        // Using "*" as the default makes a missing name and an explicit "*" both end the list.
        // Indexes must run on without a gap: profiles after a hole are never read.
        if (ini.readString(kProfiles, profileKey(index, "name"), kNoProfile) == kNoProfile)
            break;
        profiles.push_back(senderProfileOf(ini, index));
    }
    return profiles;
}

SenderProfile loadSenderProfile(const QString& mailIniPath, int index) {
    // A temporary store reads the file anew, so edits made since loadSenderProfiles are seen.
    return senderProfileOf(IniStore(mailIniPath), index);
}

bool operator==(const MailConfiguration& a, const MailConfiguration& b) {
    return a.senderEmail == b.senderEmail && a.realName == b.realName && a.replyTo == b.replyTo &&
           a.subject == b.subject && a.listUnsubscribe == b.listUnsubscribe &&
           a.sentObjectsDir == b.sentObjectsDir && a.salutationEnabled == b.salutationEnabled &&
           a.salutationIndex == b.salutationIndex && a.continueOnRefusal == b.continueOnRefusal &&
           a.recipientListFile == b.recipientListFile && a.bodyFile == b.bodyFile &&
           a.listFolder == b.listFolder && a.bodyFolder == b.bodyFolder &&
           a.attachmentFolder == b.attachmentFolder && a.configFolder == b.configFolder;
}

MailConfiguration loadMailConfiguration(const QString& path) {
    const IniStore ini(path);
    MailConfiguration config;
    config.senderEmail = textOf(ini.readString(kEmail, "PersonalEmail", kDefaultSenderEmail));
    config.realName = textOf(ini.readString(kEmail, "Realname", ""));
    config.replyTo = textOf(ini.readString(kEmail, "replyto", ""));
    config.subject = textOf(ini.readString(kEmail, "Subject", ""));
    config.listUnsubscribe = textOf(ini.readString(kEmail, kListUnsubscribe, ""));
    config.sentObjectsDir = textOf(ini.readString(kOptions, "SentObjects", ""));
    config.salutationEnabled = ini.readBool(kOptions, "BenutzeAnrede", false);
    config.salutationIndex = ini.readInteger(kOptions, "Anrede", 0);
    config.continueOnRefusal = ini.readBool(kOptions, kContinueOnRefusal, false);
    config.recipientListFile = textOf(ini.readString(kFiles, "Empfaenger", ""));
    config.bodyFile = textOf(ini.readString(kFiles, "Nachricht", ""));
    // Applies each table entry's member pointer to config, filling the four folders.
    for (const FolderKey& folder : kFolderKeys)
        config.*folder.folder = textOf(ini.readString(kFolders, folder.key, ""));
    return config;
}

void saveMailConfiguration(const QString& path, const MailConfiguration& config) {
    IniStore ini(path);
    // Written in the order the header lists; a failing write stops the save with the earlier keys
    // already in the file.
    ini.writeString(kEmail, "PersonalEmail", bytesOf(config.senderEmail));
    ini.writeInteger(kOptions, "Anrede", config.salutationIndex);
    ini.writeBool(kOptions, "BenutzeAnrede", config.salutationEnabled);
    ini.writeString(kEmail, "realname", bytesOf(config.realName));
    ini.writeString(kEmail, "replyto", bytesOf(config.replyTo));
    ini.writeString(kEmail, "Subject", bytesOf(config.subject));
    writeTextIfUsed(ini, kEmail, kListUnsubscribe, config.listUnsubscribe);
    ini.writeString(kOptions, "Sentobjects", bytesOf(config.sentObjectsDir));
    writeBoolIfUsed(ini, kOptions, kContinueOnRefusal, config.continueOnRefusal);
    // Both file keys are cleared, so a saved configuration never names a list or a body file.
    ini.writeString(kFiles, "Empfaenger", "");
    ini.writeString(kFiles, "Nachricht", "");
}

void saveClosingSettings(const QString& path, const MailConfiguration& config) {
    IniStore ini(path);
    ini.writeInteger(kOptions, "Anrede", config.salutationIndex);
    ini.writeString(kOptions, "Sentobjects", bytesOf(config.sentObjectsDir));
    ini.writeBool(kOptions, "BenutzeAnrede", config.salutationEnabled);
    ini.writeString(kEmail, "realname", bytesOf(config.realName));
    ini.writeString(kEmail, "Personalemail", bytesOf(config.senderEmail));
    ini.writeString(kEmail, "replyto", bytesOf(config.replyTo));
    writeTextIfUsed(ini, kEmail, kListUnsubscribe, config.listUnsubscribe);
    writeBoolIfUsed(ini, kOptions, kContinueOnRefusal, config.continueOnRefusal);
    // Each folder follows the rule of writeTextIfUsed: written when set, or when the file already
    // has the key.
    for (const FolderKey& folder : kFolderKeys)
        writeTextIfUsed(ini, kFolders, folder.key, config.*folder.folder);
}

} // namespace serienmail::merge
