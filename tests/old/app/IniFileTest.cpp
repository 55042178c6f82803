/*
 * Pins down TIniFile's read and write rules on real files in a TempDir: case-blind matching of
 * sections and keys, trimming and quote removal on read, the integer forms ReadInteger accepts,
 * and writes that replace or add one line while keeping every other byte. Writes create a missing
 * file owner-only, keep the permissions and symlink of an existing one, leave no extra file
 * behind, and refuse text that would break the line structure. Reads of an absent file, section or
 * key return the caller's default.
 */
#include "IniFile.h"
#include "AppErrors.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Writes the bytes to Mail.ini first and opens it; iniAt opens a path that may not exist.
    TIniFile iniWith(const std::string& bytes) {
        return TIniFile(QString::fromStdString(dir.write("Mail.ini", bytes)));
    }
    TIniFile iniAt(const std::string& name) {
        return TIniFile(QString::fromStdString(dir.file(name)));
    }
    std::string content(const std::string& name = "Mail.ini") {
        return TempDir::read(dir.file(name));
    }
    mode_t permissions(const std::string& name = "Mail.ini") {
        struct stat info {};
        EXPECT_EQ(::stat(dir.file(name).c_str(), &info), 0);
        // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file
        // type.
        return info.st_mode & 07777;
    }

    TempDir dir;
};

struct ReadCase {
    const char* name;
    std::string file;
    std::string section;
    std::string key;
    std::string expected;
};

// "DEFAULT" as the expected value marks a key not found; a key that is present but empty reads as
// "". Quotes are removed only when they enclose the whole value, and lines may end in CR, LF or
// CRLF or not at all.
const std::vector<ReadCase> readCases = {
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
};

class IniReadTest : public IniFileTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, ReadsTheValueByTheStoreRules) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(iniWith(c.file).ReadString(c.section, c.key, "DEFAULT"), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, ::testing::ValuesIn(readCases));

// Reading an absent file returns every default and does not create the file.
TEST_F(IniFileTest, MissingFileGivesEveryDefault) {
    TIniFile ini = iniAt("none.ini");
    EXPECT_EQ(ini.ReadString("Smtp", "ServerUser", "your_login"), "your_login");
    EXPECT_EQ(ini.ReadInteger("Smtp", "SMTPAuthenticationType", 0), 0);
    EXPECT_TRUE(ini.ReadBool("Optionen", "BenutzeAnrede", true));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("none.ini"))));
}

TEST_F(IniFileTest, LongValuesAreCutTo2047Characters) {
    const std::string longValue(3000, 'a');
    TIniFile ini = iniWith("[Email]\r\nSubject=" + longValue + "\r\n");
    // A 3000-character value is cut to its first 2047 characters on read.
    EXPECT_EQ(ini.ReadString("Email", "Subject", ""), std::string(2047, 'a'));
}

struct IntegerCase {
    std::string text;
    int expected;
};

TEST_F(IniFileTest, ReadIntegerAcceptsDecimalAndHexadecimalForms) {
    // An optional sign, leading blanks, decimal digits, or a hex prefix of 0x, 0X, $ or a bare x
    // or X are accepted; leftover text, an empty digit part, a fraction or an out-of-range decimal
    // such as 3000000000 give the default 99. Hex is read as 32 bits, so $FFFFFFFF comes out as
    // -1.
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
                                            {"$FFFFFFFF", -1},
                                            {"1.5", 99}};
    for (const IntegerCase& c : cases) {
        TIniFile ini = iniWith("[Optionen]\r\nAnrede=" + c.text + "\r\n");
        EXPECT_EQ(ini.ReadInteger("Optionen", "Anrede", 99), c.expected) << "'" << c.text << "'";
    }
}

TEST_F(IniFileTest, ReadBoolTakesEveryIntegerButZeroAsTrue) {
    // Every integer but zero is true; the default here is false, so "ja" and "" land on false
    // either way.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1", true},   {"0", false}, {"2", true},   {"-1", true},
        {"ja", false}, {"", false},  {"0x0", false}};
    for (const auto& [text, expected] : cases) {
        TIniFile ini = iniWith("[Optionen]\r\nBenutzeAnrede=" + text + "\r\n");
        EXPECT_EQ(ini.ReadBool("Optionen", "BenutzeAnrede", false), expected) << text;
    }
    // A missing key returns the default, here true.
    EXPECT_TRUE(iniWith("[Optionen]\r\n").ReadBool("Optionen", "BenutzeAnrede", true));
}

TEST_F(IniFileTest, FirstWriteCreatesFileSectionAndKeyOwnerOnly) {
    TIniFile ini = iniAt("Mail.ini");
    ini.WriteString("Email", "realname", "Anna");
    // The new file gets the section, then the key, each line ending in CRLF, with mode 0600.
    EXPECT_EQ(content(), "[Email]\r\nrealname=Anna\r\n");
    EXPECT_EQ(permissions(), 0600u);
}

TEST_F(IniFileTest, WritesKeepEveryOtherLineByteForByte) {
    // Mixes LF and CRLF ends, a comment, a line without "=", blank lines and a last line without
    // an end.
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
    TIniFile ini = iniWith(original);
    // Section and key match in any case; the replaced line takes the key spelling of this write
    // and a CRLF end.
    ini.WriteString("EMAIL", "Personalemail", "new@example.org");
    ini.WriteString("email", "realname", "Anna");
    ini.WriteString("Optionen", "Sentobjects", ".\\Gesendet");
    // The new key goes after the section's last key line, before its blank line; the new section
    // is appended after a blank line, and the unterminated last line gets CRLF first.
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
    EXPECT_EQ(ini.ReadString("Email", "PersonalEmail", ""), "new@example.org");
}

TEST_F(IniFileTest, IntegersAndBooleansAreWrittenAsDecimalText) {
    TIniFile ini = iniAt("Mail.ini");
    ini.WriteInteger("Optionen", "Anrede", -1);
    ini.WriteBool("Optionen", "BenutzeAnrede", true);
    ini.WriteBool("Optionen", "Other", false);
    // Integers are written as signed decimal and booleans as 1 and 0.
    EXPECT_EQ(content(), "[Optionen]\r\nAnrede=-1\r\nBenutzeAnrede=1\r\nOther=0\r\n");
    EXPECT_EQ(ini.ReadInteger("Optionen", "Anrede", 0), -1);
}

TEST_F(IniFileTest, EmptyValueLeavesTheKeyPresent) {
    TIniFile ini = iniWith("[Dateien]\r\nEmpfaenger=C:\\liste.csv\r\n");
    ini.WriteString("Dateien", "Empfaenger", "");
    ini.WriteString("Dateien", "Nachricht", "");
    // Writing "" keeps an existing key as "Empfaenger=" and adds a new one as "Nachricht=".
    EXPECT_EQ(content(), "[Dateien]\r\nEmpfaenger=\r\nNachricht=\r\n");
    EXPECT_EQ(ini.ReadString("Dateien", "Nachricht", "DEFAULT"), "");
}

TEST_F(IniFileTest, ValuesAPlainLineWouldAlterReadBackUnchanged) {
    // Each value would change if read back from a plain key=value line, through trimming or quote
    // removal, yet ReadString must return it exactly.
    const std::vector<std::string> values = {" lead", "trail ", "\"quoted\"", "'single'", "\"",
                                             "a\"b",  "''",     "\t",         "  "};
    TIniFile ini = iniAt("Mail.ini");
    for (const std::string& value : values) {
        ini.WriteString("Email", "Subject", value);
        EXPECT_EQ(ini.ReadString("Email", "Subject", "DEFAULT"), value) << "[" << value << "]";
    }
}

TEST_F(IniFileTest, LineBreaksCannotBeWrittenIntoTheFile) {
    TIniFile ini = iniWith("[Email]\r\nrealname=Anna\r\n");
    // CR, LF or NUL in a value raise EIniFileError, as does a line break in a section name or "="
    // in a key; the file stays as it was.
    for (const std::string& value :
         {std::string("a\r\n[Smtp]\r\nServerName=evil"), std::string("a\nb"), std::string("a\rb"),
          std::string("a\0b", 3)}) {
        EXPECT_THROW(ini.WriteString("Email", "realname", value), EIniFileError);
    }
    EXPECT_THROW(ini.WriteString("Email\n[Smtp", "realname", "x"), EIniFileError);
    EXPECT_THROW(ini.WriteString("Email", "a=b", "x"), EIniFileError);
    EXPECT_EQ(content(), "[Email]\r\nrealname=Anna\r\n");
}

TEST_F(IniFileTest, FailedWriteRaisesWithThePathAndLeavesNoFile) {
    // plainfile is a regular file, so plainfile/Mail.ini cannot be created; the error names the
    // full path.
    dir.write("plainfile", "x");
    const QString path = QString::fromStdString(dir.file("plainfile/Mail.ini"));
    TIniFile ini(path);
    try {
        ini.WriteString("Email", "Subject", "x");
        FAIL() << "no error raised";
    } catch (const EIniFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "In " + path.toStdString() + " kann nicht geschrieben werden");
    }
}

TEST_F(IniFileTest, ExistingPermissionsAreKeptAndNoTemporaryFileRemains) {
    // Called only to write the file; the returned object is not used.
    iniWith("[Email]\r\n");
    ASSERT_EQ(::chmod(dir.file("Mail.ini").c_str(), 0640), 0);
    iniAt("Mail.ini").WriteString("Email", "Subject", "s");
    EXPECT_EQ(permissions(), 0640u);
    // Only Mail.ini remains, hidden files included.
    EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Mail.ini"});
}

TEST_F(IniFileTest, WritingThroughALinkKeepsTheLink) {
    iniWith("[Email]\r\n");
    const std::string link = dir.file("link.ini");
    ASSERT_EQ(::symlink(dir.file("Mail.ini").c_str(), link.c_str()), 0);
    iniAt("link.ini").WriteString("Email", "Subject", "s");
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    // The link stays a link while the file it points to gets the new content.
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(content(), "[Email]\r\nSubject=s\r\n");
}

} // namespace
