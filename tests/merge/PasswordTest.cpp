/*
 * Checks how a password is kept in Mail.ini: scramblePassword changes the characters and undoes
 * itself, passwordToIniValue stores that scrambled form wherever a plain ini line carries it, and
 * passwordFromIniValue turns any stored value back into the password. The file round trip writes
 * through one IniStore and reads through a fresh one on the same path, so only what reached the
 * file counts.
 */
#include "merge/Password.h"

#include "TempDir.h"
#include "merge/IniStore.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace serienmail::merge {
namespace {

// Builds the 95 printable ASCII characters from blank (0x20) to tilde (0x7E); the loop stops when
// c steps to 0x7F, so a signed char never wraps.
std::string allPrintableAscii() {
    std::string text;
    for (char c = ' '; c <= '~'; ++c)
        text += c;
    return text;
}

TEST(ScramblePassword, IsItsOwnInverseAndChangesEveryCharacter) {
    const std::string password = "Geheim123!";
    const std::string stored = scramblePassword(password);
    // Scrambling keeps the length, so the comparison below can match position against position.
    ASSERT_EQ(stored.size(), password.size());
    for (std::size_t i = 0; i < password.size(); ++i)
        EXPECT_NE(stored[i], password[i]) << i;
    EXPECT_EQ(scramblePassword(stored), password);
    // The one-character case pins the scrambled byte: 'A' is 0x41, and 0x41 XOR 0x5A gives 0x1B.
    EXPECT_EQ(scramblePassword("A"), std::string(1, 'A' ^ 0x5A));
}

TEST(PasswordStorage, PasswordsAPlainLineCarriesAreStoredScrambledAsBefore) {
    // The list holds a two-byte UTF-8 umlaut and the empty string; for each, the ini value equals
    // the scrambled text, and reading that text gives the password back.
    for (const std::string& password : {std::string("geheim"), std::string("Herbst2007!"),
                                        std::string("M\xc3\xbcller"), std::string()}) {
        EXPECT_EQ(passwordToIniValue(password), scramblePassword(password)) << password;
        EXPECT_EQ(passwordFromIniValue(scramblePassword(password)), password) << password;
    }
    // The shipped default of ServerPassword reads as before.
    EXPECT_EQ(passwordFromIniValue("iiu_zazp_srvm"), scramblePassword("iiu_zazp_srvm"));
}

// W, P, Z, z, x and S scramble to CR, LF, NUL, a blank, a double quote and a tab.
TEST(PasswordStorage, EveryPasswordReadsBackUnchangedThroughARealFile) {
    // Besides the letters named above, the list holds blanks at either end, percent signs, quotes,
    // every printable character and three bytes outside ASCII, and each must come back exactly as
    // typed.
    const std::vector<std::string> passwords = {"Wasser",
                                                "Passwort",
                                                "Zebra",
                                                "zz",
                                                "xylophon",
                                                "Sommer",
                                                " leading",
                                                "trailing ",
                                                "WPZzx",
                                                "W",
                                                "P",
                                                "Z",
                                                "z",
                                                "x",
                                                "a%41b",
                                                "'quoted'",
                                                "\"x\"",
                                                "Z%41",
                                                "x" + allPrintableAscii(),
                                                std::string("\x80\xff\x01", 3)};
    TempDir dir;
    IniStore ini(QString::fromStdString(dir.file("Mail.ini")));
    for (const std::string& password : passwords) {
        // Each pass overwrites the same key, so the file only ever holds the current password.
        ini.writeString("Smtp", "ServerPassword", passwordToIniValue(password));
        // A new IniStore reads the file afresh, so the value comes from disk rather than from the
        // store that wrote it.
        IniStore reread(QString::fromStdString(dir.file("Mail.ini")));
        EXPECT_EQ(passwordFromIniValue(reread.readString("Smtp", "ServerPassword", "")), password)
            << "[" << password << "]";
    }
}

TEST(PasswordStorage, StoredValuesNeverHoldLineBreaks) {
    const std::string stored = passwordToIniValue("WPZzx");
    // The length 3 puts the NUL into the set; a plain literal would end the set before it.
    EXPECT_EQ(stored.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
    EXPECT_TRUE(IniStore::lineCarriesAsIs(stored));
}

} // namespace
} // namespace serienmail::merge
