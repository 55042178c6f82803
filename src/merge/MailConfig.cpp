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

const std::string kSmtp = "Smtp";
const std::string kProfiles = "Email-Profil";
// The profile details have always been read under this spelling; the store ignores case.
const std::string kProfileDetails = "Email-profil";
const std::string kEmail = "Email";
const std::string kOptions = "Optionen";
const std::string kFiles = "Dateien";
// A profile name that ends the list, as a missing one does.
const std::string kNoProfile = "*";
constexpr int kMillisecondsPerSecond = 1000;

std::string bytesOf(const QString& text) {
    return text.toUtf8().toStdString();
}

QString textOf(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

const std::string kListUnsubscribe = "ListUnsubscribe";

// The key goes into a file only when it is set or there already: a file of a mailing that has
// never used it keeps its bytes.
void writeListUnsubscribe(IniStore& ini, const QString& link) {
    // A value read from a line never holds a line feed, so this default marks a missing key.
    const std::string missing = "\n";
    if (!link.isEmpty() || ini.readString(kEmail, kListUnsubscribe, missing) != missing)
        ini.writeString(kEmail, kListUnsubscribe, bytesOf(link));
}

std::string profileKey(int index, const char* suffix) {
    return std::to_string(index) + suffix;
}

// 0 stays "no limit"; a negative value would mean waiting for ever by accident and counts as the
// default. Capped where milliseconds would leave an int.
std::chrono::milliseconds timeoutOf(int seconds) {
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
    const int port = IniStore::parseIntegerOrThrow(text);
    if (!isPort(port))
        throw ConfigError("Der Port " + text + " in " + bytesOf(mailIniPath) +
                          " ist ungültig (erlaubt sind " + std::to_string(kLowestPort) + " bis " +
                          std::to_string(kHighestPort) + ")");
    return port;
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
    config.maxPerMinute = std::max(0, ini.readInteger(kSmtp, "MaxProMinute", 0));
}

void applySmtpSetup(const QString& mailIniPath, const SmtpSetup& entered, SmtpConfig& inUse,
                    QString& sentObjectsDir) {
    IniStore ini(mailIniPath);
    smtp::SmtpSettings& server = inUse.server;
    const std::string host = bytesOf(entered.host);
    ini.writeString(kSmtp, "ServerName", host);
    server.host = host;
    const std::string port = bytesOf(entered.port);
    ini.writeString(kSmtp, "ServerPort", port);
    if (const auto value = IniStore::parseInteger(port); value && isPort(*value))
        server.port = *value;
    const std::string user = bytesOf(entered.user);
    ini.writeString(kSmtp, "ServerUser", user);
    server.user = user;
    const std::string password = bytesOf(entered.password);
    ini.writeString(kSmtp, "ServerPassword", passwordToIniValue(password));
    server.password = password;
    ini.writeInteger(kSmtp, "SMTPAuthenticationType", entered.authIndex);
    server.auth = static_cast<smtp::AuthMethod>(entered.authIndex);
    ini.writeInteger(kSmtp, "Security", entered.securityIndex);
    server.tls = static_cast<smtp::TlsMode>(entered.securityIndex);
    ini.writeString(kSmtp, "CAFile", server.caFile);
    ini.writeInteger(kSmtp, "MaxProMinute", entered.maxPerMinute);
    inUse.maxPerMinute = entered.maxPerMinute;
    sentObjectsDir = entered.sentObjectsDir;
}

std::vector<SenderProfile> loadSenderProfiles(const QString& mailIniPath) {
    const IniStore ini(mailIniPath);
    std::vector<SenderProfile> profiles;
    for (int index = 0;; ++index) {
        const std::string name = ini.readString(kProfiles, profileKey(index, "name"), kNoProfile);
        if (name == kNoProfile)
            break;
        SenderProfile profile = loadSenderProfile(mailIniPath, index);
        profile.name = textOf(name);
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

SenderProfile loadSenderProfile(const QString& mailIniPath, int index) {
    const IniStore ini(mailIniPath);
    SenderProfile profile;
    profile.name = textOf(ini.readString(kProfiles, profileKey(index, "name"), ""));
    profile.email = textOf(ini.readString(kProfileDetails, profileKey(index, "e"), ""));
    profile.realName = textOf(ini.readString(kProfileDetails, profileKey(index, "r"), ""));
    return profile;
}

bool operator==(const MailConfiguration& a, const MailConfiguration& b) {
    return a.senderEmail == b.senderEmail && a.realName == b.realName && a.replyTo == b.replyTo &&
           a.subject == b.subject && a.listUnsubscribe == b.listUnsubscribe &&
           a.sentObjectsDir == b.sentObjectsDir && a.salutationEnabled == b.salutationEnabled &&
           a.salutationIndex == b.salutationIndex && a.recipientListFile == b.recipientListFile &&
           a.bodyFile == b.bodyFile;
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
    config.recipientListFile = textOf(ini.readString(kFiles, "Empfaenger", ""));
    config.bodyFile = textOf(ini.readString(kFiles, "Nachricht", ""));
    return config;
}

void saveMailConfiguration(const QString& path, const MailConfiguration& config) {
    IniStore ini(path);
    ini.writeString(kEmail, "PersonalEmail", bytesOf(config.senderEmail));
    ini.writeInteger(kOptions, "Anrede", config.salutationIndex);
    ini.writeBool(kOptions, "BenutzeAnrede", config.salutationEnabled);
    ini.writeString(kEmail, "realname", bytesOf(config.realName));
    ini.writeString(kEmail, "replyto", bytesOf(config.replyTo));
    ini.writeString(kEmail, "Subject", bytesOf(config.subject));
    writeListUnsubscribe(ini, config.listUnsubscribe);
    ini.writeString(kOptions, "Sentobjects", bytesOf(config.sentObjectsDir));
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
    writeListUnsubscribe(ini, config.listUnsubscribe);
}

} // namespace serienmail::merge
