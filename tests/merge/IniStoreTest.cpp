/*
 * Tests IniStore, which reads and writes Mail.ini-style files. Reads match section and key in any
 * case and take only the first section and the first key of a name. They trim and unquote values
 * and fall back to the given default when the file, section or key is missing; a file that exists
 * but cannot be read raises instead. A store reads its file once, at the first read, and later
 * reads see that state. A write merges its change into the file as it now stands and leaves the
 * store seeing the result. The fixture helpers make a store over given bytes or over a bare path,
 * and read back a file's content and permission bits.
 */
#include "merge/IniStore.h"

#include "TempDir.h"
#include "merge/ConfigError.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace serienmail::merge {
namespace {

class IniStoreTest : public ::testing::Test {
protected:
    // storeWith writes the bytes first; storeAt only names a path, which may not exist.
    IniStore storeWith(const std::string& bytes) {
        return IniStore(QString::fromStdString(dir.write("Mail.ini", bytes)));
    }
    IniStore storeAt(const std::string& name) {
        return IniStore(QString::fromStdString(dir.file(name)));
    }
    std::string content(const std::string& name = "Mail.ini") {
        return TempDir::read(dir.file(name));
    }
    // The 07777 mask keeps the permission bits and the setuid, setgid and sticky bits, and drops
    // the file-type bits.
    mode_t permissions(const std::string& name = "Mail.ini") {
        struct stat info {};
        EXPECT_EQ(::stat(dir.file(name).c_str(), &info), 0);
        return info.st_mode & 07777;
    }

    TempDir dir;
};

// One lookup: a name to show on failure, the file's bytes, the section and key asked for, and the
// expected value. "DEFAULT" as expected value means the default came back.
struct ReadCase {
    const char* name;
    std::string file;
    std::string section;
    std::string key;
    std::string expected;
};

// The cases show the first-wins rule. A first [Email] section wins even when it is empty or when a
// later one differs only in case, so a key in a later section is never found. Values are byte
// strings that pass through unchanged, and only quotes that enclose the whole value are taken off.
const std::vector<ReadCase> kReadCases = {
    {"exact names", "[Smtp]\r\nServerName=mail.example.org\r\n", "Smtp", "ServerName",
     "mail.example.org"},
    {"section and key in other case", "[SMTP]\r\nservername=mail\r\n", "Smtp", "ServerName",
     "mail"},
    {"profile section spelled two ways", "[Email-Profil]\r\n0e=a@b.de\r\n", "Email-profil", "0E",
     "a@b.de"},
    {"missing key gives default", "[Smtp]\r\nServerUser=u\r\n", "Smtp", "ServerName", "DEFAULT"},
    {"missing section gives default", "[Email]\r\nServerName=x\r\n", "Smtp", "ServerName",
     "DEFAULT"},
    {"key of the same name in another section", "[Email]\r\nSubject=a\r\n[Optionen]\r\n",
     "Optionen", "Subject", "DEFAULT"},
    {"only the first section of a name counts", "[Email]\r\nA=1\r\n[Email]\r\nSubject=b\r\n",
     "Email", "Subject", "DEFAULT"},
    {"only the first key of a name counts", "[Email]\r\nSubject=a\r\nsubject=b\r\n", "Email",
     "Subject", "a"},
    {"present but empty is empty", "[Email]\r\nSubject=\r\n", "Email", "Subject", ""},
    {"blanks around key and value", "[Email]\r\n  Subject  =  Rundbrief  \r\n", "Email", "Subject",
     "Rundbrief"},
    {"blanks inside the value stay", "[Email]\r\nSubject=a  b\r\n", "Email", "Subject", "a  b"},
    {"enclosing double quotes are taken off", "[Email]\r\nSubject=\"  x  \"\r\n", "Email",
     "Subject", "  x  "},
    {"enclosing single quotes are taken off", "[Email]\r\nSubject='x'\r\n", "Email", "Subject",
     "x"},
    {"unpaired quote stays", "[Email]\r\nSubject=\"x\r\n", "Email", "Subject", "\"x"},
    {"equals sign inside the value", "[Email]\r\nSubject=a=b\r\n", "Email", "Subject", "a=b"},
    {"lines ended by LF alone", "[Email]\nA=1\nSubject=lf\n", "Email", "Subject", "lf"},
    {"lines ended by CR alone", "[Email]\rSubject=cr\r", "Email", "Subject", "cr"},
    {"last line without line end", "[Email]\r\nSubject=end", "Email", "Subject", "end"},
    {"comment line is no key", "[Email]\r\n;Subject=no\r\n", "Email", "Subject", "DEFAULT"},
    {"blanks around the section name", "[ Email ]\r\nSubject=s\r\n", "Email", "Subject", "s"},
    {"8-bit bytes pass unchanged", "[Email]\r\nRealname=M\xfcller \xc3\xa4\r\n", "Email",
     "Realname", "M\xfcller \xc3\xa4"},
    {"a later section of the name in other case does not count",
     "[email]\r\nA=1\r\n[Smtp]\r\n[EMAIL]\r\nSubject=b\r\n", "Email", "Subject", "DEFAULT"},
    {"the first section of the name may be empty", "[Email]\r\n[Email]\r\nSubject=b\r\n", "Email",
     "Subject", "DEFAULT"},
    {"lines before the first section belong to none", "Subject=x\r\n[Email]\r\n", "Email",
     "Subject", "DEFAULT"},
    {"a key and a section of the same name", "[Subject]\r\nEmail=s\r\n[Email]\r\nSubject=e\r\n",
     "Email", "Subject", "e"},
};

// Mixing the fixture with parameters runs each ReadCase as a test of its own, with a fresh
// TempDir.
class IniReadTest : public IniStoreTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, ReadsTheValueByTheStoreRules) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(storeWith(c.file).readString(c.section, c.key, "DEFAULT"), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, ::testing::ValuesIn(kReadCases));

TEST_F(IniStoreTest, MissingFileGivesEveryDefault) {
    IniStore ini = storeAt("none.ini");
    EXPECT_EQ(ini.readString("Smtp", "ServerUser", "your_login"), "your_login");
    EXPECT_EQ(ini.readInteger("Smtp", "SMTPAuthenticationType", 0), 0);
    EXPECT_TRUE(ini.readBool("Optionen", "BenutzeAnrede", true));
    // A read of a missing file must not create it.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("none.ini"))));
}

// A file that is there but cannot be read has unknown settings, not empty ones: every read
// raises, naming it. A folder of that name is unreadable whoever runs the test.
TEST_F(IniStoreTest, FileThatCannotBeReadIsAnErrorNotDefaults) {
    const struct {
        const char* name;
        bool folder;
    } cases[] = {{"folder", true}, {"no permission", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir place;
        const QString path = QString::fromStdString(place.file("Mail.ini"));
        if (c.folder) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else {
            place.write("Mail.ini", "[Smtp]\r\nServerName=h.de\r\n");
            ASSERT_EQ(::chmod(place.file("Mail.ini").c_str(), 0), 0);
            // A user who can still open a mode 000 file (root) makes this case meaningless, so it
            // is skipped rather than failed.
            if (QFile(path).open(QIODevice::ReadOnly))
                GTEST_SKIP() << "mode 000 does not keep this user (root) from reading";
        }
        const IniStore ini(path);
        try {
            ini.readString("Smtp", "ServerName", "mail.example.com");
            FAIL() << "no error";
        } catch (const IniReadError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), "Datei " + path + " kann nicht gelesen werden");
        }
        // The integer and boolean reads raise as well; the check asks only for the ConfigError
        // base.
        EXPECT_THROW(ini.readInteger("Smtp", "Timeout", 60), ConfigError);
        EXPECT_THROW(ini.readBool("Optionen", "BenutzeAnrede", false), ConfigError);
    }
}

// The file becoming readable later is read then: an error is not remembered as an empty file.
TEST_F(IniStoreTest, ReadAfterAnErrorTriesTheFileAgain) {
    const QString path = QString::fromStdString(dir.file("Mail.ini"));
    // A folder at the file's path makes the first read fail. The second read succeeds only because
    // the failure left no cached content behind.
    ASSERT_TRUE(QDir().mkdir(path));
    const IniStore ini(path);
    EXPECT_THROW(ini.readString("Smtp", "ServerName", ""), IniReadError);
    ASSERT_TRUE(QDir().rmdir(path));
    dir.write("Mail.ini", "[Smtp]\r\nServerName=h.de\r\n");
    EXPECT_EQ(ini.readString("Smtp", "ServerName", ""), "h.de");
}

// One store serves one command: its reads all see the file as it was at the first read, so a
// command never mixes two states of a file. Its own writes are seen at once.
TEST_F(IniStoreTest, ReadsSeeTheFileAsAtTheFirstReadAndTheStoresOwnWrites) {
    IniStore ini = storeWith("[Email-Profil]\r\n0name=Büro\r\n0e=alt@example.com\r\n");
    EXPECT_EQ(ini.readString("Email-Profil", "0name", "*"), "Büro");
    // The file changes after the first read, yet this store keeps returning the earlier values
    // "Büro" and "alt".
    dir.write("Mail.ini", "[Email-Profil]\r\n0name=*\r\n0e=neu@example.com\r\n");
    EXPECT_EQ(ini.readString("Email-Profil", "0name", "*"), "Büro");
    EXPECT_EQ(ini.readString("Email-Profil", "0e", ""), "alt@example.com");
    // A fresh store over the same file sees the new content, so the snapshot belongs to the store,
    // not to the file.
    EXPECT_EQ(storeAt("Mail.ini").readString("Email-Profil", "0e", ""), "neu@example.com");

    // After its own write the store sees the disk as it is now, so "0e", which went from "alt" to
    // "neu" under another writer, now reads "neu".
    ini.writeString("Email", "realname", "Anna");
    EXPECT_EQ(ini.readString("Email", "realname", ""), "Anna");
    EXPECT_EQ(ini.readString("Email-Profil", "0e", ""), "neu@example.com");
}

// Two copies of the program writing the same file: the last write of each key wins, and the
// keys the other copy wrote in between stay.
TEST_F(IniStoreTest, AWriteKeepsKeysWrittenByOthersSinceTheFirstRead) {
    IniStore ini = storeWith("[Optionen]\r\nAnrede=1\r\n");
    EXPECT_EQ(ini.readInteger("Optionen", "Anrede", 0), 1);
    // The other store writes between this store's first read and its write; a write from the old
    // snapshot would lose this key.
    storeAt("Mail.ini").writeString("Email", "Subject", "vom anderen");
    ini.writeInteger("Optionen", "Anrede", 2);
    // Only the Anrede line changes, from 1 to 2. The section the other store added stays, preceded
    // by the blank line that a new section gets.
    EXPECT_EQ(content(), "[Optionen]\r\nAnrede=2\r\n\r\n[Email]\r\nSubject=vom anderen\r\n");
    EXPECT_EQ(ini.readString("Email", "Subject", ""), "vom anderen");
}

TEST_F(IniStoreTest, ContainsTellsAPresentKeyFromAMissingOne) {
    const struct {
        const char* name;
        std::string file;
        bool present;
    } cases[] = {
        {"with a value", "[Email]\r\nListUnsubscribe=x\r\n", true},
        {"empty", "[Email]\r\nListUnsubscribe=\r\n", true},
        {"other case", "[EMAIL]\r\nlistunsubscribe=\r\n", true},
        {"missing", "[Email]\r\nSubject=x\r\n", false},
        {"in a later section of the name", "[Email]\r\n[Email]\r\nListUnsubscribe=x\r\n", false},
        {"commented out", "[Email]\r\n;ListUnsubscribe=x\r\n", false}};
    for (const auto& c : cases)
        EXPECT_EQ(storeWith(c.file).contains("Email", "ListUnsubscribe"), c.present) << c.name;
    // A missing file answers false and raises nothing.
    EXPECT_FALSE(storeAt("none.ini").contains("Email", "ListUnsubscribe"));
}

// Profiles of a large office: every key of a big file is found by the rules of a small one.
TEST_F(IniStoreTest, EveryKeyOfALargeFileIsFound) {
    constexpr int kKeys = 10000;
    std::string file = "[Email-Profil]\r\n";
    for (int n = 0; n < kKeys; ++n)
        file += std::to_string(n) + "name=Profil " + std::to_string(n) + "\r\n" +
                std::to_string(n) + "E=p" + std::to_string(n) + "@example.com\r\n";
    // A second "0name" and a later [email-profil] section are appended. The checks below show the
    // first key and the first section still win in a big file.
    file += "0name=doppelt\r\n[email-profil]\r\n" + std::to_string(kKeys) + "name=später\r\n";
    const IniStore ini = storeWith(file);
    for (int n : {0, 1, 4711, kKeys - 1}) {
        EXPECT_EQ(ini.readString("Email-Profil", std::to_string(n) + "name", "*"),
                  "Profil " + std::to_string(n));
        EXPECT_EQ(ini.readString("Email-profil", std::to_string(n) + "e", ""),
                  "p" + std::to_string(n) + "@example.com");
    }
    // That key exists only in the later section, so the default comes back.
    EXPECT_EQ(ini.readString("Email-Profil", std::to_string(kKeys) + "name", "*"), "*");
}

TEST_F(IniStoreTest, LongValuesAreCutTo2047Characters) {
    const std::string longValue(3000, 'a');
    IniStore ini = storeWith("[Email]\r\nSubject=" + longValue + "\r\n");
    // A 3000-character value reads back as its first 2047 characters.
    EXPECT_EQ(ini.readString("Email", "Subject", ""), std::string(2047, 'a'));
}

struct IntegerCase {
    std::string text;
    int expected;
};

TEST_F(IniStoreTest, ReadIntegerAcceptsDecimalAndHexadecimalForms) {
    // Leading blanks and a sign are allowed. The prefixes 0x, 0X, '$' and a lone x or X mark
    // hexadecimal. Empty text, trailing characters, a bare prefix, a fraction or a decimal outside
    // int's range give the default. Hexadecimal is read as a 32-bit pattern, so $FFFFFFFF is -1,
    // while more than 32 bits ($123456789) gives the default.
    const std::vector<IntegerCase> cases = {{"0", 0},
                                            {"1", 1},
                                            {"-1", -1},
                                            {"+7", 7},
                                            {"  42", 42},
                                            {"0x1", 1},
                                            {"0x1A", 26},
                                            {"0X1a", 26},
                                            {"$1F", 31},
                                            {"x10", 16},
                                            {"X10", 16},
                                            {"-$10", -16},
                                            {"", 99},
                                            {"ja", 99},
                                            {"12abc", 99},
                                            {"0x", 99},
                                            {"$", 99},
                                            {"1 2", 99},
                                            {"3000000000", 99},
                                            {"2147483647", 2147483647},
                                            {"-2147483648", -2147483647 - 1},
                                            {"2147483648", 99},
                                            {"$FFFFFFFF", -1},
                                            {"$123456789", 99},
                                            {"1.5", 99}};
    for (const IntegerCase& c : cases) {
        IniStore ini = storeWith("[Optionen]\r\nAnrede=" + c.text + "\r\n");
        EXPECT_EQ(ini.readInteger("Optionen", "Anrede", 99), c.expected) << "'" << c.text << "'";
    }
}

TEST_F(IniStoreTest, ReadBoolTakesEveryIntegerButZeroAsTrue) {
    // Any integer but zero is true, including 0x0's sibling forms like -1. Text that is no integer
    // gives false, but false is also the default passed here, so these cases cannot tell the two
    // apart. The last line shows a missing key returning the default, true.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1", true},   {"0", false}, {"2", true},   {"-1", true},
        {"ja", false}, {"", false},  {"0x0", false}};
    for (const auto& [text, expected] : cases) {
        IniStore ini = storeWith("[Optionen]\r\nBenutzeAnrede=" + text + "\r\n");
        EXPECT_EQ(ini.readBool("Optionen", "BenutzeAnrede", false), expected) << text;
    }
    EXPECT_TRUE(storeWith("[Optionen]\r\n").readBool("Optionen", "BenutzeAnrede", true));
}

TEST(IniStoreInteger, StrictConversionRaisesTheGermanConversionError) {
    // parseIntegerOrThrow accepts the same forms ($19 is 25). Where readInteger would give the
    // default, it raises IntegerValueError quoting the text.
    EXPECT_EQ(IniStore::parseIntegerOrThrow("25"), 25);
    EXPECT_EQ(IniStore::parseIntegerOrThrow(" 587"), 587);
    EXPECT_EQ(IniStore::parseIntegerOrThrow("$19"), 25);
    for (const std::string& text :
         {std::string(""), std::string("25a"), std::string("abc"), std::string("99999999999")}) {
        try {
            IniStore::parseIntegerOrThrow(text);
            FAIL() << "no error for '" << text << "'";
        } catch (const IntegerValueError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + text + "' ist kein gültiger Integerwert");
        }
    }
}

TEST_F(IniStoreTest, FirstWriteCreatesFileSectionAndKeyOwnerOnly) {
    IniStore ini = storeAt("Mail.ini");
    ini.writeString("Email", "realname", "Anna");
    EXPECT_EQ(content(), "[Email]\r\nrealname=Anna\r\n");
    // A newly created file gets mode 0600, readable and writable by its owner only.
    EXPECT_EQ(permissions(), 0600u);
}

TEST_F(IniStoreTest, WritesKeepEveryOtherLineByteForByte) {
    const std::string original = "; hand-made\n"
                                 "[Smtp]\r\n"
                                 "ServerName = mail.example.org \r\n"
                                 "odd line without equals\r\n"
                                 "\r\n"
                                 "[Email]\n"
                                 "PersonalEmail=old@example.org\n"
                                 "Subject=\"quoted\"\n"
                                 "\r\n"
                                 "[Extra]\r\n"
                                 "x=1";
    // Each write finds its section and key in any case. It replaces just that line, using the
    // key's spelling from the write and CRLF. A new key goes after the section's last key and
    // before its trailing blank line. Every other line keeps its own bytes and line end. The
    // unterminated "x=1" gets CRLF before the new section is appended.
    IniStore ini = storeWith(original);
    ini.writeString("EMAIL", "Personalemail", "new@example.org");
    ini.writeString("email", "realname", "Anna");
    ini.writeString("Optionen", "Sentobjects", ".\\Gesendet");
    EXPECT_EQ(content(), "; hand-made\n"
                         "[Smtp]\r\n"
                         "ServerName = mail.example.org \r\n"
                         "odd line without equals\r\n"
                         "\r\n"
                         "[Email]\n"
                         "Personalemail=new@example.org\r\n"
                         "Subject=\"quoted\"\n"
                         "realname=Anna\r\n"
                         "\r\n"
                         "[Extra]\r\n"
                         "x=1\r\n"
                         "\r\n"
                         "[Optionen]\r\n"
                         "Sentobjects=.\\Gesendet\r\n");
    EXPECT_EQ(ini.readString("Email", "PersonalEmail", ""), "new@example.org");
}

TEST_F(IniStoreTest, IntegersAndBooleansAreWrittenAsDecimalText) {
    IniStore ini = storeAt("Mail.ini");
    ini.writeInteger("Optionen", "Anrede", -1);
    ini.writeBool("Optionen", "BenutzeAnrede", true);
    ini.writeBool("Optionen", "Other", false);
    // Booleans go out as 1 and 0, integers in decimal with their sign.
    EXPECT_EQ(content(), "[Optionen]\r\nAnrede=-1\r\nBenutzeAnrede=1\r\nOther=0\r\n");
    EXPECT_EQ(ini.readInteger("Optionen", "Anrede", 0), -1);
}

TEST_F(IniStoreTest, EmptyValueLeavesTheKeyPresent) {
    IniStore ini = storeWith("[Dateien]\r\nEmpfaenger=C:\\liste.csv\r\n");
    ini.writeString("Dateien", "Empfaenger", "");
    ini.writeString("Dateien", "Nachricht", "");
    // Writing an empty value to a missing key still adds the key, so a later read gives "" rather
    // than the default.
    EXPECT_EQ(content(), "[Dateien]\r\nEmpfaenger=\r\nNachricht=\r\n");
    EXPECT_EQ(ini.readString("Dateien", "Nachricht", "DEFAULT"), "");
}

TEST_F(IniStoreTest, ValuesAPlainLineWouldAlterReadBackUnchanged) {
    // Blanks at either end and enclosing quotes would be changed by the read's trimming and
    // unquoting, yet each value must read back exactly. lineCarriesAsIs tells which values can be
    // written as they are: " lead" cannot, while "a\"b" can, because its quote encloses nothing.
    const std::vector<std::string> values = {" lead", "trail ", "\"quoted\"", "'single'", "\"",
                                             "a\"b",  "''",     "\t",         "  "};
    IniStore ini = storeAt("Mail.ini");
    for (const std::string& value : values) {
        ini.writeString("Email", "Subject", value);
        EXPECT_EQ(ini.readString("Email", "Subject", "DEFAULT"), value) << "[" << value << "]";
    }
    EXPECT_FALSE(IniStore::lineCarriesAsIs(" lead"));
    EXPECT_TRUE(IniStore::lineCarriesAsIs("a\"b"));
}

TEST_F(IniStoreTest, LineBreaksCannotBeWrittenIntoTheFile) {
    IniStore ini = storeWith("[Email]\r\nrealname=Anna\r\n");
    // A CR, LF or NUL in a value, a line break or ']' in a section name, or '=' in a key would
    // change the file's structure. Each such write raises, and the last check shows the file
    // unchanged.
    for (const std::string& value :
         {std::string("a\r\n[Smtp]\r\nServerName=evil"), std::string("a\nb"), std::string("a\rb"),
          std::string("a\0b", 3)}) {
        EXPECT_THROW(ini.writeString("Email", "realname", value), IniWriteError);
    }
    EXPECT_THROW(ini.writeString("Email\n[Smtp", "realname", "x"), IniWriteError);
    EXPECT_THROW(ini.writeString("Email]", "realname", "x"), IniWriteError);
    EXPECT_THROW(ini.writeString("Email", "a=b", "x"), IniWriteError);
    EXPECT_EQ(content(), "[Email]\r\nrealname=Anna\r\n");
}

TEST_F(IniStoreTest, FailedWriteRaisesWithThePathAndLeavesNoFile) {
    dir.write("plainfile", "x");
    // A path through a regular file cannot be written. The message names that path, and the
    // regular file stays as it was.
    const QString path = QString::fromStdString(dir.file("plainfile/Mail.ini"));
    IniStore ini(path);
    try {
        ini.writeString("Email", "Subject", "x");
        FAIL() << "no error raised";
    } catch (const ConfigError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "In " + path.toStdString() + " kann nicht geschrieben werden");
    }
    EXPECT_EQ(TempDir::read(dir.file("plainfile")), "x");
}

TEST_F(IniStoreTest, ExistingPermissionsAreKeptAndNoTemporaryFileRemains) {
    // This store only writes the file and is dropped. The later write keeps mode 0640, and the
    // folder holds no other file, hidden ones included.
    storeWith("[Email]\r\n");
    ASSERT_EQ(::chmod(dir.file("Mail.ini").c_str(), 0640), 0);
    storeAt("Mail.ini").writeString("Email", "Subject", "s");
    EXPECT_EQ(permissions(), 0640u);
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Mail.ini"});
}

TEST_F(IniStoreTest, WritingThroughALinkKeepsTheLink) {
    storeWith("[Email]\r\n");
    const std::string link = dir.file("link.ini");
    ASSERT_EQ(::symlink(dir.file("Mail.ini").c_str(), link.c_str()), 0);
    // Writing through the link changes its target, while the link itself stays a symbolic link.
    storeAt("link.ini").writeString("Email", "Subject", "s");
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(content(), "[Email]\r\nSubject=s\r\n");
}

} // namespace
} // namespace serienmail::merge
