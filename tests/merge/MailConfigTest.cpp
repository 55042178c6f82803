/*
 * Tests loading and saving the program's INI settings: SMTP server values, the window
 * configuration and numbered sender profiles. Every test works in its own TempDir from the
 * fixture. It writes the exact CRLF bytes it needs, calls the loader or writer, and then checks
 * the returned structs together with the written bytes or single keys. The tests pin defaults for
 * missing files and keys, how out-of-range numbers are mended or refused, how far a load or write
 * gets before a failing key stops it, and the order in which each save writes its keys.
 */
#include "merge/MailConfig.h"

#include "TempDir.h"
#include "merge/ConfigError.h"
#include "merge/IniStore.h"
#include "merge/Password.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace serienmail::merge {
namespace {

using std::chrono::seconds;

// Each test owns a fresh temporary folder, so files written by one test never reach another.
class MailConfigTest : public ::testing::Test {
protected:
    // The temporary folder stands in as the program folder that mailIniPath and sendLogPath
    // resolve against.
    QString programDir() const { return QString::fromStdString(dir.path()); }
    QString path(const std::string& name) const { return QString::fromStdString(dir.file(name)); }
    QString write(const std::string& name, const std::string& bytes) const {
        return QString::fromStdString(dir.write(name, bytes));
    }
    std::string read(const std::string& name) const { return TempDir::read(dir.file(name)); }
    // "<missing>" is the fallback, so a test can tell an absent key from one written with an empty
    // value.
    std::string iniValue(const std::string& name, const std::string& section,
                         const std::string& key) const {
        return IniStore(path(name)).readString(section, key, "<missing>");
    }
    // A folder path below a regular file: nothing can be created there.
    QString unwritableDir() const {
        return QString::fromStdString(dir.write("not-a-folder", "x")) + QStringLiteral("/sub");
    }
    // Loads into a default-constructed SmtpConfig. Any ConfigError from loadSmtpConfig reaches the
    // calling test unchanged, which the error tests rely on.
    SmtpConfig loadSmtp() const {
        SmtpConfig config;
        loadSmtpConfig(mailIniPath(programDir()), config);
        return config;
    }

    TempDir dir;
};

// Both files lie directly in the program folder under fixed names.
TEST_F(MailConfigTest, PathsLieInTheProgramFolder) {
    EXPECT_EQ(mailIniPath(programDir()), path("Mail.ini"));
    EXPECT_EQ(sendLogPath(programDir()), path("Email.log"));
}

// With no Mail.ini, the SMTP loader, loadMailConfiguration and loadSenderProfiles all give
// defaults or an empty list, and the last check shows that none of them creates the file.
TEST_F(MailConfigTest, MissingFileGivesTheDefaultsAndCreatesNothing) {
    const SmtpConfig smtp = loadSmtp();
    EXPECT_EQ(smtp.server.host, "mail.example.com");
    EXPECT_EQ(smtp.server.port, 25);
    EXPECT_EQ(smtp.server.user, "your_login");
    EXPECT_EQ(smtp.server.password, scramblePassword("iiu_zazp_srvm"));
    EXPECT_EQ(smtp.server.auth, smtp::AuthMethod::None);
    EXPECT_EQ(smtp.server.tls, smtp::TlsMode::None);
    EXPECT_EQ(smtp.server.caFile, "");
    EXPECT_EQ(smtp.server.timeout, seconds(60));
    EXPECT_EQ(smtp.maxPerMinute, 0);
    EXPECT_EQ(smtp.mailsPerConnection, 1);

    const MailConfiguration config = loadMailConfiguration(path("Mail.ini"));
    EXPECT_EQ(config, MailConfiguration());
    EXPECT_EQ(config.senderEmail, QStringLiteral("your_name@example.com"));
    EXPECT_EQ(config.sentObjectsDir, QString());
    EXPECT_FALSE(config.salutationEnabled);
    EXPECT_EQ(config.salutationIndex, 0);
    EXPECT_FALSE(config.continueOnRefusal);
    EXPECT_EQ(config.listFolder, QString());
    EXPECT_EQ(config.configFolder, QString());

    EXPECT_TRUE(loadSenderProfiles(path("Mail.ini")).empty());
    EXPECT_FALSE(QFileInfo::exists(path("Mail.ini"))) << "loading only reads";
}

// The section "[smtp]" and the key "servername" are written in different case from other files and
// still match. SMTPAuthenticationType=0x1 is read as hex 1, giving Login, and Security=1 gives
// StartTls.
TEST_F(MailConfigTest, SmtpSettingsAreReadFromMailIni) {
    write("Mail.ini", "[smtp]\r\nservername=smtp.firma.de\r\nServerPort=587\r\nServerUser=max\r\n"
                      "ServerPassword=" +
                          scramblePassword("geheim") +
                          "\r\nSMTPAuthenticationType=0x1\r\nSecurity=1\r\n"
                          "CAFile=/etc/firma/ca.pem\r\nTimeout=15\r\nMaxProMinute=30\r\n"
                          "MailsProVerbindung=100\r\n");
    const SmtpConfig smtp = loadSmtp();
    EXPECT_EQ(smtp.server.host, "smtp.firma.de");
    EXPECT_EQ(smtp.server.port, 587);
    EXPECT_EQ(smtp.server.user, "max");
    EXPECT_EQ(smtp.server.password, "geheim");
    EXPECT_EQ(smtp.server.auth, smtp::AuthMethod::Login);
    EXPECT_EQ(smtp.server.tls, smtp::TlsMode::StartTls);
    EXPECT_EQ(smtp.server.caFile, "/etc/firma/ca.pem");
    EXPECT_EQ(smtp.server.timeout, seconds(15));
    EXPECT_EQ(smtp.maxPerMinute, 30);
    EXPECT_EQ(smtp.mailsPerConnection, 100);
}

// A timeout of 0 stays 0, while a negative or non-numeric timeout falls back to 60 seconds.
// 2147483647 comes out as 2147483 seconds, so a huge value is cut down rather than kept. A
// negative MaxProMinute always becomes 0.
TEST_F(MailConfigTest, TimeoutAndLimitOutsideTheirRangeAreMended) {
    const std::vector<std::pair<std::string, seconds>> timeouts = {
        {"0", seconds(0)},
        {"-5", seconds(60)},
        {"abc", seconds(60)},
        {"2147483647", seconds(2147483)}};
    for (const auto& [text, expected] : timeouts) {
        write("Mail.ini", "[Smtp]\r\nTimeout=" + text + "\r\nMaxProMinute=-3\r\n");
        const SmtpConfig smtp = loadSmtp();
        EXPECT_EQ(smtp.server.timeout, expected) << text;
        EXPECT_EQ(smtp.maxPerMinute, 0);
    }
}

// A connection carries at least one mail: anything below, or no number, means one per mail.
TEST_F(MailConfigTest, MailsPerConnectionBelowOneOrUnreadableIsOne) {
    // An empty value, 0, a negative number or a word gives 1, and "0x10" is read as hex 16.
    // 2147483647 is kept, but 3000000000 lies beyond the int range and counts as unreadable, so it
    // also gives 1.
    const std::vector<std::pair<std::string, int>> cases = {
        {"", 1},          {"1", 1},  {"20", 20},   {"0x10", 16},
        {"0", 1},         {"-5", 1}, {"viele", 1}, {"2147483647", 2147483647},
        {"3000000000", 1}};
    for (const auto& [text, expected] : cases) {
        write("Mail.ini", "[Smtp]\r\nMailsProVerbindung=" + text + "\r\n");
        EXPECT_EQ(loadSmtp().mailsPerConnection, expected) << "'" << text << "'";
    }
}

// Stored numbers with no matching choice are cast into the enums unchanged, e.g. auth 2 and
// security 7.
TEST_F(MailConfigTest, StoredNumbersOutsideTheChoicesAreKeptForTheClient) {
    write("Mail.ini", "[Smtp]\r\nSMTPAuthenticationType=2\r\nSecurity=7\r\n");
    const SmtpConfig smtp = loadSmtp();
    EXPECT_EQ(static_cast<int>(smtp.server.auth), 2);
    EXPECT_EQ(static_cast<int>(smtp.server.tls), 7);
}

// A port that is no whole number stops the reading at that key; the host is already in.
TEST_F(MailConfigTest, UnreadablePortRaisesTheConversionError) {
    // Each port text fails the integer conversion, and the error quotes it verbatim, even when
    // empty.
    for (const std::string port : {"abc", "", "fünfundzwanzig"}) {
        write("Mail.ini", "[Smtp]\r\nServerName=h.de\r\nServerPort=" + port +
                              "\r\nServerUser=max\r\nMaxProMinute=5\r\n");
        SmtpConfig config;
        // The prefilled user shows how far the load got. ServerName, before the port, is taken
        // over; ServerUser and MaxProMinute, after it, are not.
        config.server.user = "vorher";
        try {
            loadSmtpConfig(path("Mail.ini"), config);
            FAIL() << "no error for '" << port << "'";
        } catch (const ConfigError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + port + "' ist kein gültiger Integerwert");
        }
        EXPECT_EQ(config.server.host, "h.de");
        EXPECT_EQ(config.server.user, "vorher");
        EXPECT_EQ(config.maxPerMinute, 0);
    }
}

// Only a TCP port may be used: a number outside 1 to 65535 is refused by name, not cut down
// to some other port; the host is already in, the later keys are not.
TEST_F(MailConfigTest, PortOutsideTheTcpRangeIsRefused) {
    // A "$" prefix is read as hex: "$FFFF" = 65535 is allowed, while "$10000" = 65536 is refused.
    // A leading blank, as in " 587", is accepted.
    const struct {
        std::string text;
        int port; // 0: refused
    } cases[] = {{"70000", 0},  {"0", 0}, {"-25", 0},       {"65536", 0},     {"2147483647", 0},
                 {"$10000", 0}, {"1", 1}, {"65535", 65535}, {"$FFFF", 65535}, {" 587", 587}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write("Mail.ini",
              "[Smtp]\r\nServerName=h.de\r\nServerPort=" + c.text + "\r\nServerUser=max\r\n");
        SmtpConfig config;
        config.server.user = "vorher";
        if (c.port != 0) {
            loadSmtpConfig(path("Mail.ini"), config);
            EXPECT_EQ(config.server.port, c.port);
            EXPECT_EQ(config.server.user, "max");
            continue;
        }
        // Refused values raise ConfigError naming the value and the file, and the keys after the
        // port stay untaken.
        try {
            loadSmtpConfig(path("Mail.ini"), config);
            FAIL() << "no error";
        } catch (const ConfigError& e) {
            // The message quotes the value as stored without leading blanks, so the expected text
            // drops them from the first non-blank on.
            const std::string stored = c.text.substr(c.text.find_first_not_of(' '));
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Der Port %1 in %2 ist ungültig (erlaubt sind 1 bis 65535)")
                          .arg(QString::fromStdString(stored), path("Mail.ini")));
        }
        EXPECT_EQ(config.server.host, "h.de");
        EXPECT_EQ(config.server.user, "vorher");
    }
}

// A Mail.ini that is there but cannot be read is not an empty one: nothing is taken over,
// least of all the example server.
TEST_F(MailConfigTest, UnreadableMailIniIsAnErrorNotTheDefaults) {
    // A folder named Mail.ini exists but cannot be read as a file, which differs from a missing
    // file.
    ASSERT_TRUE(QDir().mkdir(path("Mail.ini")));
    SmtpConfig config;
    config.server.host = "vorher";
    try {
        loadSmtpConfig(path("Mail.ini"), config);
        FAIL() << "no error";
    } catch (const ConfigError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Datei " + path("Mail.ini") + " kann nicht gelesen werden");
    }
    // The host set before the call survives, so a failed read takes over nothing.
    EXPECT_EQ(config.server.host, "vorher");
    // The profile and configuration loaders refuse the unreadable file too, rather than returning
    // defaults.
    EXPECT_THROW(loadSenderProfiles(path("Mail.ini")), ConfigError);
    EXPECT_THROW(loadMailConfiguration(path("Mail.ini")), ConfigError);
}

// Builds dialog input with its text fields as typed. The port is text, so tests can pass
// non-numbers and out-of-range values.
SmtpSetup setupOf(const char* host, const char* port, const char* user, const QString& password,
                  const char* sentObjects, int authIndex) {
    SmtpSetup setup;
    setup.host = QString::fromUtf8(host);
    setup.port = QString::fromUtf8(port);
    setup.user = QString::fromUtf8(user);
    setup.password = password;
    setup.sentObjectsDir = QString::fromUtf8(sentObjects);
    setup.authIndex = authIndex;
    return setup;
}

// Writing into a missing file creates the [Smtp] section with every key in a fixed order. Keys the
// dialog leaves unset get their defaults: Security=0, an empty CAFile, MaxProMinute=0 and
// MailsProVerbindung=1. The password is stored scrambled, and the values are also copied into the
// config in use and the sent-objects output.
TEST_F(MailConfigTest, SetupWritesTheSmtpKeysInOrderAndTakesThemOver) {
    SmtpConfig inUse = loadSmtp();
    QString sentObjects;
    applySmtpSetup(path("Mail.ini"),
                   setupOf("smtp.neu.de", "2525", "moritz", "pw", ".\\Gesendet", 1), inUse,
                   sentObjects);

    EXPECT_EQ(read("Mail.ini"), "[Smtp]\r\nServerName=smtp.neu.de\r\nServerPort=2525\r\n"
                                "ServerUser=moritz\r\nServerPassword=" +
                                    scramblePassword("pw") +
                                    "\r\nSMTPAuthenticationType=1\r\nSecurity=0\r\nCAFile=\r\n"
                                    "MaxProMinute=0\r\nMailsProVerbindung=1\r\n");
    EXPECT_EQ(inUse.server.host, "smtp.neu.de");
    EXPECT_EQ(inUse.server.port, 2525);
    EXPECT_EQ(inUse.server.user, "moritz");
    EXPECT_EQ(inUse.server.password, "pw");
    EXPECT_EQ(inUse.server.auth, smtp::AuthMethod::Login);
    EXPECT_EQ(sentObjects, QStringLiteral(".\\Gesendet"));
}

// CAFile is already in the file and the setup does not carry one, so it is kept. securityIndex 2
// gives Implicit TLS, and a reload after the write sees the same values.
TEST_F(MailConfigTest, SetupWritesSecurityCaFileAndLimitAndTheNextStartReadsThem) {
    write("Mail.ini", "[Smtp]\r\nCAFile=/etc/firma/ca.pem\r\n");
    SmtpConfig inUse = loadSmtp();
    SmtpSetup setup = setupOf("h", "465", "u", "p", "", 0);
    setup.securityIndex = 2;
    setup.maxPerMinute = 20;
    setup.mailsPerConnection = 100;
    QString sentObjects;
    applySmtpSetup(path("Mail.ini"), setup, inUse, sentObjects);
    EXPECT_EQ(inUse.server.tls, smtp::TlsMode::Implicit);
    EXPECT_EQ(inUse.maxPerMinute, 20);
    EXPECT_EQ(inUse.mailsPerConnection, 100);
    EXPECT_EQ(iniValue("Mail.ini", "Smtp", "MailsProVerbindung"), "100");
    EXPECT_EQ(iniValue("Mail.ini", "Smtp", "Security"), "2");
    EXPECT_EQ(iniValue("Mail.ini", "Smtp", "CAFile"), "/etc/firma/ca.pem");

    const SmtpConfig next = loadSmtp();
    EXPECT_EQ(next.server.tls, smtp::TlsMode::Implicit);
    EXPECT_EQ(next.server.caFile, "/etc/firma/ca.pem");
    EXPECT_EQ(next.server.port, 465);
    EXPECT_EQ(next.maxPerMinute, 20);
    EXPECT_EQ(next.mailsPerConnection, 100);

    // A mails-per-connection of 0 is mended to 1 both in memory and in the file.
    setup.mailsPerConnection = 0;
    applySmtpSetup(path("Mail.ini"), setup, inUse, sentObjects);
    EXPECT_EQ(inUse.mailsPerConnection, 1);
    EXPECT_EQ(iniValue("Mail.ini", "Smtp", "MailsProVerbindung"), "1");
}

// The port is written as typed; the port in use stays, and the next start reports the text.
TEST_F(MailConfigTest, SetupPortThatIsNoNumberIsWrittenAsTyped) {
    // The port text is written verbatim, but the port in use keeps its default 25. The user after
    // it is still taken over; only the next load fails on the stored text.
    SmtpConfig inUse = loadSmtp();
    QString sentObjects;
    applySmtpSetup(path("Mail.ini"), setupOf("h", "fünfundzwanzig", "u", "p", "", 0), inUse,
                   sentObjects);
    EXPECT_EQ(iniValue("Mail.ini", "Smtp", "ServerPort"), "fünfundzwanzig");
    EXPECT_EQ(inUse.server.port, 25);
    EXPECT_EQ(inUse.server.user, "u");

    try {
        loadSmtp();
        FAIL() << "no error at the next start";
    } catch (const IntegerValueError& e) {
        EXPECT_EQ(std::string(e.what()), "'fünfundzwanzig' ist kein gültiger Integerwert");
    }
}

// A typed number that is no port is written as typed too, but the port in use stays.
TEST_F(MailConfigTest, SetupPortOutsideTheRangeIsNotTakenOver) {
    // Each out-of-range port is written as typed while the port in use stays 25. A valid 2525
    // afterwards is taken over, so the earlier refusals leave no lasting state.
    SmtpConfig inUse = loadSmtp();
    QString sentObjects;
    for (const char* port : {"70000", "0", "-1"}) {
        applySmtpSetup(path("Mail.ini"), setupOf("h", port, "u", "p", "", 0), inUse, sentObjects);
        EXPECT_EQ(iniValue("Mail.ini", "Smtp", "ServerPort"), port);
        EXPECT_EQ(inUse.server.port, 25) << port;
    }
    applySmtpSetup(path("Mail.ini"), setupOf("h", "2525", "u", "p", "", 0), inUse, sentObjects);
    EXPECT_EQ(inUse.server.port, 2525);
}

// The file path lies under a regular file, so the very first key cannot be written. The host in
// use and the sent-objects output therefore keep their previous values.
TEST_F(MailConfigTest, FailedSetupWriteTakesOverNothingFromThatKeyOn) {
    SmtpConfig inUse = loadSmtp();
    QString sentObjects;
    try {
        applySmtpSetup(mailIniPath(unwritableDir()),
                       setupOf("smtp.neu.de", "26", "u", "p", "Gesendet", 1), inUse, sentObjects);
        FAIL() << "no error raised";
    } catch (const IniWriteError& e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("In "))) << e.what();
        EXPECT_TRUE(text.endsWith(QStringLiteral("kann nicht geschrieben werden"))) << e.what();
    }
    EXPECT_EQ(inUse.server.host, "mail.example.com");
    EXPECT_EQ(sentObjects, QString());
}

// Every password typed in the dialog is the password after a restart, also those whose
// scrambled bytes a plain settings line cannot carry.
TEST_F(MailConfigTest, EverySetupPasswordSurvivesARestart) {
    // The list includes single letters, quotes, leading and trailing blanks and non-ASCII text.
    // For each one, the setup write is followed by a fresh load that must return exactly the typed
    // password.
    const std::vector<const char*> passwords = {"W",           "P",     "Z",       "z",
                                                "x",           " leer", "hinten ", "WPZzx",
                                                "\"zitiert\"", "'a'",   "Grüße",   "geheim"};
    for (const char* typed : passwords) {
        const QString password = QString::fromUtf8(typed);
        SmtpConfig inUse = loadSmtp();
        QString sentObjects;
        applySmtpSetup(path("Mail.ini"), setupOf("h", "25", "u", password, "", 1), inUse,
                       sentObjects);
        const SmtpConfig next = loadSmtp();
        EXPECT_EQ(QString::fromStdString(next.server.password), password) << typed;
        // Checking the user too shows the file still parses as a whole around the stored password.
        EXPECT_EQ(next.server.user, "u");
    }
}

// Passwords whose scrambled form a plain line carries are stored exactly so, as older files have
// them, and the stored text differs from the password in every character.
TEST_F(MailConfigTest, PlainSetupPasswordIsStoredScrambled) {
    // A default-constructed config is used here, since only the written password matters.
    SmtpConfig inUse;
    QString sentObjects;
    applySmtpSetup(path("Mail.ini"), setupOf("h", "25", "u", "geheim", "", 0), inUse, sentObjects);
    const std::string stored = iniValue("Mail.ini", "Smtp", "ServerPassword");
    EXPECT_EQ(stored, scramblePassword("geheim"));
    // The scrambled text is exactly as long as the password, 6 characters for "geheim", and no
    // position keeps its original character.
    ASSERT_EQ(stored.size(), 6u);
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_NE(stored[i], std::string("geheim")[i]);
}

// Holds a test name, the raw file content and the profile names expected in order.
struct ProfileCase {
    const char* name;
    std::string section;
    QStringList profiles;
};

class ProfileListTest : public MailConfigTest, public ::testing::WithParamInterface<ProfileCase> {};

// Profiles are read by number from 0 upward. The list ends at a name of "*" or at the first
// missing number, so a file holding only 1name yields none. An empty name still counts as a
// profile.
TEST_P(ProfileListTest, ProfilesEndAtTheFirstStar) {
    write("Mail.ini", GetParam().section);
    QStringList names;
    for (const SenderProfile& profile : loadSenderProfiles(path("Mail.ini")))
        names << profile.name;
    EXPECT_EQ(names, GetParam().profiles);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileListTest,
    ::testing::Values(
        ProfileCase{"three",
                    "[Email-Profil]\r\n0name=Büro\r\n1name=Privat\r\n2name=Verein\r\n",
                    {QStringLiteral("Büro"), QStringLiteral("Privat"), QStringLiteral("Verein")}},
        ProfileCase{"starEnds",
                    "[Email-Profil]\r\n0name=Büro\r\n1name=*\r\n2name=Verein\r\n",
                    {QStringLiteral("Büro")}},
        ProfileCase{"firstMissing", "[Email-Profil]\r\n1name=Privat\r\n", {}},
        ProfileCase{"emptyName",
                    "[Email-Profil]\r\n0name=\r\n1name=Privat\r\n",
                    {QString(), QStringLiteral("Privat")}},
        ProfileCase{"noFile", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Profile n takes its name from <n>name, its address from <n>e and its display name from <n>r. A
// missing <n>r gives an empty display name, and an index beyond the list gives a default
// SenderProfile.
TEST_F(MailConfigTest, ProfilesCarryAddressAndName) {
    write("Mail.ini", "[Email-Profil]\r\n"
                      "0name=Büro\r\n0e=buero@example.com\r\n0r=Max im Büro\r\n"
                      "1name=Privat\r\n1e=max@example.org\r\n1r=Max Muster\r\n"
                      "2name=Verein\r\n2e=verein@example.net\r\n");
    const std::vector<SenderProfile> profiles = loadSenderProfiles(path("Mail.ini"));
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[1],
              (SenderProfile{QStringLiteral("Privat"), QStringLiteral("max@example.org"),
                             QStringLiteral("Max Muster")}));
    EXPECT_EQ(profiles[0].realName, QStringLiteral("Max im Büro"));
    EXPECT_EQ(profiles[2].realName, QString()) << "a missing 2r gives an empty name";
    EXPECT_EQ(loadSenderProfile(path("Mail.ini"), 2), profiles[2]);
    EXPECT_EQ(loadSenderProfile(path("Mail.ini"), 9), SenderProfile());
}

// Profiles of a large office: each carries its own keys, and the list still ends at the first
// star.
TEST_F(MailConfigTest, ThousandsOfProfilesLoadWhole) {
    // Writes 10000 full profiles, then "10000name=*" and one profile behind it. The samples check
    // that each index maps to its own keys and that the profile after the star is not loaded.
    constexpr int kProfiles = 10000;
    std::string file = "[Email-Profil]\r\n";
    for (int n = 0; n < kProfiles; ++n) {
        const std::string number = std::to_string(n);
        file += number + "name=Profil " + number + "\r\n" + number + "e=p" + number +
                "@example.com\r\n" + number + "r=Person " + number + "\r\n";
    }
    write("Mail.ini", file + std::to_string(kProfiles) + "name=*\r\n" +
                          std::to_string(kProfiles + 1) + "name=dahinter\r\n");
    const std::vector<SenderProfile> profiles = loadSenderProfiles(path("Mail.ini"));
    ASSERT_EQ(profiles.size(), static_cast<std::size_t>(kProfiles));
    for (int n : {0, 1, 4711, kProfiles - 1}) {
        const QString number = QString::number(n);
        EXPECT_EQ(
            profiles[static_cast<std::size_t>(n)],
            (SenderProfile{"Profil " + number, "p" + number + "@example.com", "Person " + number}));
    }
}

// The recipient list and body file are filled in so the tests can see that saving writes those
// keys empty.
MailConfiguration filledConfiguration(const char* sentObjects, int salutationIndex) {
    MailConfiguration config;
    config.senderEmail = QStringLiteral("anna@example.com");
    config.realName = QStringLiteral("Anna Müller");
    config.replyTo = QStringLiteral("antwort@example.com");
    config.subject = QStringLiteral("Einladung");
    config.sentObjectsDir = QString::fromUtf8(sentObjects);
    config.salutationEnabled = true;
    config.salutationIndex = salutationIndex;
    config.recipientListFile = QStringLiteral("/irgendwo/liste.csv");
    config.bodyFile = QStringLiteral("/irgendwo/text.txt");
    return config;
}

// A fresh file gets the sections Email, Optionen and Dateien in that order, separated by a blank
// line. Anrede precedes BenutzeAnrede, and the Dateien keys are written empty although the config
// holds paths.
TEST_F(MailConfigTest, SavedConfigurationWritesItsKeysInOrder) {
    saveMailConfiguration(path("konfig.txt"), filledConfiguration(".\\Gesendet", 2));
    EXPECT_EQ(read("konfig.txt"), "[Email]\r\nPersonalEmail=anna@example.com\r\n"
                                  "realname=Anna Müller\r\nreplyto=antwort@example.com\r\n"
                                  "Subject=Einladung\r\n\r\n"
                                  "[Optionen]\r\nAnrede=2\r\nBenutzeAnrede=1\r\n"
                                  "Sentobjects=.\\Gesendet\r\n\r\n"
                                  "[Dateien]\r\nEmpfaenger=\r\nNachricht=\r\n");
}

// After clearing the two paths, every other field survives a save and reload unchanged.
TEST_F(MailConfigTest, SavedConfigurationOpensAgainWithoutListOrBody) {
    MailConfiguration saved = filledConfiguration("Gesendet", 1);
    saveMailConfiguration(path("konfig.txt"), saved);
    saved.recipientListFile.clear();
    saved.bodyFile.clear();
    EXPECT_EQ(loadMailConfiguration(path("konfig.txt")), saved);
}

// Saving over a full Mail.ini keeps the Smtp and Email-Profil sections, but Empfaenger is
// overwritten with an empty value.
TEST_F(MailConfigTest, SavingOverMailIniKeepsSmtpAndProfiles) {
    write("Mail.ini", "[Smtp]\r\nServerName=smtp.firma.de\r\n[Email-Profil]\r\n0name=Büro\r\n"
                      "[Dateien]\r\nEmpfaenger=/x/list.csv\r\n");
    EXPECT_EQ(loadMailConfiguration(path("Mail.ini")).recipientListFile,
              QStringLiteral("/x/list.csv"));
    saveMailConfiguration(path("Mail.ini"), loadMailConfiguration(path("Mail.ini")));
    EXPECT_EQ(iniValue("Mail.ini", "Smtp", "ServerName"), "smtp.firma.de");
    EXPECT_EQ(iniValue("Mail.ini", "Email-Profil", "0name"), "Büro");
    EXPECT_EQ(iniValue("Mail.ini", "Dateien", "Empfaenger"), "");
    EXPECT_EQ(loadMailConfiguration(path("Mail.ini")).recipientListFile, QString());
}

// Holds a test name, the file content, and the expected salutation switch and index.
struct ConfigCase {
    const char* name;
    std::string content;
    bool salutationOn;
    int salutationIndex;
};

class ConfigValuesTest : public MailConfigTest, public ::testing::WithParamInterface<ConfigCase> {};

// A configuration missing a key puts the key's default into the field. The index is given as
// stored; the window shows the typed text with no entry (-1) for one outside its list.
TEST_P(ConfigValuesTest, OpeningSetsEveryField) {
    // BenutzeAnrede=2 turns the salutation on and "ja" leaves it off, so any nonzero number counts
    // as true and a word as false. Anrede is kept as stored, whether -1 or 7.
    const MailConfiguration config = loadMailConfiguration(write("conf.txt", GetParam().content));
    EXPECT_EQ(config.salutationEnabled, GetParam().salutationOn);
    EXPECT_EQ(config.salutationIndex, GetParam().salutationIndex);
    // An empty file must give exactly the default configuration in every field.
    if (GetParam().content.empty()) {
        EXPECT_EQ(config, MailConfiguration());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ConfigValuesTest,
    ::testing::Values(ConfigCase{"noKeys", "", false, 0},
                      ConfigCase{"twoIsOn", "[Optionen]\r\nBenutzeAnrede=2\r\nAnrede=2\r\n", true,
                                 2},
                      ConfigCase{"jaIsOff", "[Optionen]\r\nBenutzeAnrede=ja\r\n", false, 0},
                      ConfigCase{"noEntry", "[Optionen]\r\nAnrede=-1\r\n", false, -1},
                      ConfigCase{"beyondTheList", "[Optionen]\r\nAnrede=7\r\n", false, 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Key names such as "Realname" and "SentObjects" differ in case from what the saves write and are
// still read.
TEST_F(MailConfigTest, OpeningReadsEveryKey) {
    write("conf.txt", "[Email]\r\nPersonalEmail=alt@example.com\r\nRealname=Alt\r\n"
                      "replyto=r@x\r\nSubject=Betreff\r\n[Optionen]\r\nSentObjects=alt\r\n"
                      "BenutzeAnrede=1\r\nAnrede=1\r\n[Dateien]\r\nEmpfaenger=l.csv\r\n"
                      "Nachricht=n.txt\r\n");
    const MailConfiguration config = loadMailConfiguration(path("conf.txt"));
    EXPECT_EQ(config.senderEmail, QStringLiteral("alt@example.com"));
    EXPECT_EQ(config.realName, QStringLiteral("Alt"));
    EXPECT_EQ(config.replyTo, QStringLiteral("r@x"));
    EXPECT_EQ(config.subject, QStringLiteral("Betreff"));
    EXPECT_EQ(config.sentObjectsDir, QStringLiteral("alt"));
    EXPECT_TRUE(config.salutationEnabled);
    EXPECT_EQ(config.salutationIndex, 1);
    EXPECT_EQ(config.recipientListFile, QStringLiteral("l.csv"));
    EXPECT_EQ(config.bodyFile, QStringLiteral("n.txt"));
}

// The closing save writes only Optionen (Anrede, Sentobjects, BenutzeAnrede) and then Email
// (realname, Personalemail, replyto). Subject and Dateien are left out, and an index of -1 is
// written as is.
TEST_F(MailConfigTest, ClosingWritesTheWindowKeysInOrder) {
    MailConfiguration config = filledConfiguration(".\\Gesendet", -1);
    config.salutationEnabled = false;
    saveClosingSettings(path("Mail.ini"), config);
    EXPECT_EQ(read("Mail.ini"),
              "[Optionen]\r\nAnrede=-1\r\nSentobjects=.\\Gesendet\r\n"
              "BenutzeAnrede=0\r\n\r\n"
              "[Email]\r\nrealname=Anna Müller\r\nPersonalemail=anna@example.com\r\n"
              "replyto=antwort@example.com\r\n");
}

// Sections and keys the closing save does not own keep their values in an existing file.
TEST_F(MailConfigTest, ClosingKeepsSubjectFilesAndSmtp) {
    write("other.ini", "[Smtp]\r\nServerName=h\r\n[Email]\r\nSubject=Bleibt\r\n"
                       "[Dateien]\r\nEmpfaenger=l.csv\r\n");
    MailConfiguration config;
    config.salutationEnabled = true;
    saveClosingSettings(path("other.ini"), config);
    EXPECT_EQ(iniValue("other.ini", "Optionen", "BenutzeAnrede"), "1");
    EXPECT_EQ(iniValue("other.ini", "Email", "Subject"), "Bleibt");
    EXPECT_EQ(iniValue("other.ini", "Dateien", "Empfaenger"), "l.csv");
    EXPECT_EQ(iniValue("other.ini", "Smtp", "ServerName"), "h");
}

// The unsubscribe link is read with the other Email keys and written by both saves after them;
// a file that never had one gets no key, one that had it gets it emptied.
TEST_F(MailConfigTest, TheUnsubscribeLinkIsReadAndWrittenWithTheEmailKeys) {
    // The link is read from the Email section. A file that does not exist gives an empty link.
    const QString link = QStringLiteral("https://example.com/abmelden?liste=7");
    write("conf.txt", "[Email]\r\nListUnsubscribe=" + link.toStdString() + "\r\n");
    EXPECT_EQ(loadMailConfiguration(path("conf.txt")).listUnsubscribe, link);
    EXPECT_EQ(loadMailConfiguration(path("none.txt")).listUnsubscribe, QString());

    MailConfiguration config = filledConfiguration("Gesendet", 1);
    config.listUnsubscribe = link;
    saveMailConfiguration(path("konfig.txt"), config);
    EXPECT_EQ(read("konfig.txt"), "[Email]\r\nPersonalEmail=anna@example.com\r\n"
                                  "realname=Anna Müller\r\nreplyto=antwort@example.com\r\n"
                                  "Subject=Einladung\r\n"
                                  "ListUnsubscribe=https://example.com/abmelden?liste=7\r\n\r\n"
                                  "[Optionen]\r\nAnrede=1\r\nBenutzeAnrede=1\r\n"
                                  "Sentobjects=Gesendet\r\n\r\n"
                                  "[Dateien]\r\nEmpfaenger=\r\nNachricht=\r\n");
    // Both saves write ListUnsubscribe as the last key of their Email block.
    saveClosingSettings(path("Mail.ini"), config);
    EXPECT_EQ(read("Mail.ini"), "[Optionen]\r\nAnrede=1\r\nSentobjects=Gesendet\r\n"
                                "BenutzeAnrede=1\r\n\r\n"
                                "[Email]\r\nrealname=Anna Müller\r\n"
                                "Personalemail=anna@example.com\r\n"
                                "replyto=antwort@example.com\r\n"
                                "ListUnsubscribe=https://example.com/abmelden?liste=7\r\n");

    // With the link cleared, a file that already has the key gets it emptied, while a fresh file
    // gets no key. Both saves share one signature, so the loop runs the same checks through each
    // function pointer.
    config.listUnsubscribe.clear();
    for (const auto& save : {&saveClosingSettings, &saveMailConfiguration}) {
        save(path("Mail.ini"), config);
        EXPECT_EQ(iniValue("Mail.ini", "Email", "ListUnsubscribe"), "");
        save(path("fresh.ini"), config);
        EXPECT_EQ(iniValue("fresh.ini", "Email", "ListUnsubscribe"), "<missing>");
    }
}

// Holds the stored Fortfahren text and the expected continueOnRefusal value.
struct ContinueCase {
    const char* stored; // nullptr: no key
    bool expected;
};

// Off unless the file says otherwise; the store's boolean rules apply.
TEST_F(MailConfigTest, ContinueOnRefusalIsReadFromOptionen) {
    // 1, 2 and the hex 0x1 read as on, while 0, "ja", an empty value and a missing key read as
    // off.
    const ContinueCase cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"2", true},
                                  {"ja", false},    {"", false}, {"0x1", true}};
    for (const ContinueCase& c : cases) {
        const std::string line =
            c.stored ? "Fortfahren=" + std::string(c.stored) + "\r\n" : std::string();
        write("conf.txt", "[Optionen]\r\nBenutzeAnrede=1\r\n" + line);
        EXPECT_EQ(loadMailConfiguration(path("conf.txt")).continueOnRefusal, c.expected)
            << (c.stored ? c.stored : "no key");
    }
}

// The section is written here in lower case as "[ordner]". Verteiler fills listFolder, Text
// bodyFolder, Anhang attachmentFolder and Konfiguration configFolder.
TEST_F(MailConfigTest, FoldersAreReadFromOrdner) {
    write("conf.txt", "[ordner]\r\nVerteiler=/home/anna/Listen\r\nText=/home/anna/Texte\r\n"
                      "Anhang=/home/anna/Anhänge\r\nKonfiguration=/home/anna\r\n");
    const MailConfiguration config = loadMailConfiguration(path("conf.txt"));
    EXPECT_EQ(config.listFolder, QStringLiteral("/home/anna/Listen"));
    EXPECT_EQ(config.bodyFolder, QStringLiteral("/home/anna/Texte"));
    EXPECT_EQ(config.attachmentFolder, QStringLiteral("/home/anna/Anhänge"));
    EXPECT_EQ(config.configFolder, QStringLiteral("/home/anna"));
}

// Both saves write the option after the sent-objects folder when it is on or was in the file;
// only closing writes the folders, each when set or already there.
TEST_F(MailConfigTest, OptionAndFoldersAreWrittenWhenSetOrAlreadyThere) {
    // With the option on, both saves write Fortfahren=1 right after Sentobjects. Only the closing
    // save adds [Ordner], and it writes just the two folders that are set, so Text and
    // Konfiguration stay absent.
    MailConfiguration config = filledConfiguration("Gesendet", 1);
    config.continueOnRefusal = true;
    config.listFolder = QStringLiteral("/daten/listen");
    config.attachmentFolder = QStringLiteral("/daten/anhang");
    saveMailConfiguration(path("konfig.txt"), config);
    EXPECT_EQ(read("konfig.txt"), "[Email]\r\nPersonalEmail=anna@example.com\r\n"
                                  "realname=Anna Müller\r\nreplyto=antwort@example.com\r\n"
                                  "Subject=Einladung\r\n\r\n"
                                  "[Optionen]\r\nAnrede=1\r\nBenutzeAnrede=1\r\n"
                                  "Sentobjects=Gesendet\r\nFortfahren=1\r\n\r\n"
                                  "[Dateien]\r\nEmpfaenger=\r\nNachricht=\r\n");
    saveClosingSettings(path("Mail.ini"), config);
    EXPECT_EQ(read("Mail.ini"), "[Optionen]\r\nAnrede=1\r\nSentobjects=Gesendet\r\n"
                                "BenutzeAnrede=1\r\nFortfahren=1\r\n\r\n"
                                "[Email]\r\nrealname=Anna Müller\r\n"
                                "Personalemail=anna@example.com\r\n"
                                "replyto=antwort@example.com\r\n\r\n"
                                "[Ordner]\r\nVerteiler=/daten/listen\r\nAnhang=/daten/anhang\r\n");

    // Once the file holds the keys, switching the option off writes Fortfahren=0 and an emptied
    // list folder leaves an empty Verteiler. The attachment folder stays, Text never appears, and
    // a fresh file with the option off gets neither Fortfahren nor [Ordner].
    MailConfiguration cleared = config;
    cleared.continueOnRefusal = false;
    cleared.listFolder.clear();
    saveClosingSettings(path("Mail.ini"), cleared);
    EXPECT_EQ(iniValue("Mail.ini", "Optionen", "Fortfahren"), "0");
    EXPECT_EQ(iniValue("Mail.ini", "Ordner", "Verteiler"), "");
    EXPECT_EQ(iniValue("Mail.ini", "Ordner", "Anhang"), "/daten/anhang");
    EXPECT_EQ(iniValue("Mail.ini", "Ordner", "Text"), "<missing>");
    saveMailConfiguration(path("konfig.txt"), cleared);
    EXPECT_EQ(iniValue("konfig.txt", "Optionen", "Fortfahren"), "0");
    saveMailConfiguration(path("fresh.txt"), cleared);
    EXPECT_EQ(iniValue("fresh.txt", "Optionen", "Fortfahren"), "<missing>");
    EXPECT_EQ(iniValue("fresh.txt", "Ordner", "Anhang"), "<missing>");
}

// Closing with what was loaded rewrites no byte of a file: neither of one that never had the
// newer keys nor of one that has them.
TEST_F(MailConfigTest, ClosingWithTheLoadedValuesLeavesTheFileByteForByte) {
    // The head carries a comment line, an Smtp section and key names in their stored case. The
    // four variants cover files with and without the folder section and with Fortfahren 0 or 1.
    // Loading and then saving on close must reproduce each file byte for byte.
    const std::string head = "; von Hand\r\n[Smtp]\r\nServerName=smtp.firma.de\r\n\r\n"
                             "[Email]\r\nPersonalemail=anna@example.com\r\nrealname=Anna\r\n"
                             "replyto=\r\nSubject=Rundbrief\r\n\r\n"
                             "[Optionen]\r\nAnrede=2\r\nSentobjects=.\\Gesendet\r\n"
                             "BenutzeAnrede=1\r\n";
    const std::string tail = "\r\n[Email-Profil]\r\n0name=Büro\r\n0e=buero@example.com\r\n"
                             "\r\n[Dateien]\r\nEmpfaenger=\r\nNachricht=\r\n";
    const std::string folders = "[Ordner]\r\nVerteiler=/daten\r\nText=\r\n";
    for (const std::string& file :
         {head + tail, head + tail + folders, head + "Fortfahren=0\r\n" + tail + folders,
          head + "Fortfahren=1\r\n" + tail}) {
        write("Mail.ini", file);
        saveClosingSettings(path("Mail.ini"), loadMailConfiguration(path("Mail.ini")));
        EXPECT_EQ(read("Mail.ini"), file);
    }
}

// A link with a line break would end the key's line; the save refuses it.
TEST_F(MailConfigTest, AnUnsubscribeLinkWithALineBreakIsNotWritten) {
    // The CRLF would start a new line that reads as an [Smtp] section header.
    MailConfiguration config;
    config.listUnsubscribe = QStringLiteral("https://example.com/\r\n[Smtp]");
    for (const auto& save : {&saveClosingSettings, &saveMailConfiguration})
        EXPECT_THROW(save(path("Mail.ini"), config), IniWriteError);
    // Neither refused save leaves a ListUnsubscribe key behind in the file.
    EXPECT_EQ(iniValue("Mail.ini", "Email", "ListUnsubscribe"), "<missing>");
}

// The user must be able to end the program even when its settings cannot be written: the save
// reports the file, the window closes all the same.
TEST_F(MailConfigTest, UnwritableSettingsRaiseTheWriteError) {
    // Both saves report the same message naming the file they could not write.
    const QString file = mailIniPath(unwritableDir());
    for (const auto& save : {&saveClosingSettings, &saveMailConfiguration}) {
        try {
            save(file, MailConfiguration());
            FAIL() << "no error raised";
        } catch (const IniWriteError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("In %1 kann nicht geschrieben werden").arg(file));
        }
    }
}

} // namespace
} // namespace serienmail::merge
