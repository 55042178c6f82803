/*
 * Tests loading and saving of mail body files. loadBodyFile turns bytes into text whose line
 * breaks are single '\n'. saveBodyFile writes the text as UTF-8 with CRLF. Failures raise error
 * types whose German message carries the path. The fixture keeps every file in a TempDir, and
 * loadBytes writes raw bytes to body.txt and loads them back.
 */
#include "merge/BodyFile.h"

#include "TempDir.h"
#include "merge/FileError.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace serienmail::merge {
namespace {

class BodyFileTest : public ::testing::Test {
protected:
    QString path(const std::string& name = "body.txt") {
        return QString::fromStdString(dir.file(name));
    }
    QString loadBytes(const std::string& bytes) {
        dir.write("body.txt", bytes);
        return loadBodyFile(path());
    }

    TempDir dir;
};

// Each CR LF, lone LF and lone CR counts as one break, so "\r\n\n" gives two breaks and so does
// "\r\r". Bytes that are not valid UTF-8 (the second umlaut case) still come through as the
// expected letters. A leading UTF-8 byte-order mark is kept as U+FEFF, not dropped.
TEST_F(BodyFileTest, EveryLineEndBecomesOneLineBreak) {
    const std::vector<std::pair<std::string, QString>> cases = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\nb", "a\nb"},
        {"a\rb\r", "a\nb\n"},
        {"a\r\n\nb\r\rc", "a\n\nb\n\nc"},
        {"", ""},
        {"\r\n", "\n"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "Grüße"},
        {"Gr\xFC\xDF"
         "e \x80",
         "Grüße €"},
        {"\xEF\xBB\xBFText", QString(QChar(0xFEFF)) + "Text"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(loadBytes(bytes), text) << bytes;
}

// The last case shows that a CR already before an LF in the text is not doubled: "a\r\nb" is
// written unchanged.
TEST_F(BodyFileTest, SavingWritesCrLfAndAFinalBreakOnlyWhenTheTextHasOne) {
    const std::vector<std::pair<QString, std::string>> cases = {{"a\nb", "a\r\nb"},
                                                                {"a\nb\n", "a\r\nb\r\n"},
                                                                {"", ""},
                                                                {"\n\n", "\r\n\r\n"},
                                                                {"Grüße", "Gr\xC3\xBC\xC3\x9F"
                                                                          "e"},
                                                                {"a\r\nb", "a\r\nb"}};
    for (const auto& [text, bytes] : cases) {
        saveBodyFile(path(), text);
        EXPECT_EQ(TempDir::read(dir.file("body.txt")), bytes) << text.toStdString();
    }
}

// Each text survives a save and a load, with or without a final break, because saving adds no
// break of its own.
TEST_F(BodyFileTest, SaveThenLoadGivesTheSameText) {
    for (const QString& text : {QString("Hallo,\n\nzweiter Absatz\n"), QString("ohne Ende"),
                                QString("\n"), QString("Umlaute äöüß €\n")}) {
        saveBodyFile(path(), text);
        EXPECT_EQ(loadBodyFile(path()), text);
    }
}

TEST_F(BodyFileTest, MissingFileRaisesTheOpenErrorWithItsPath) {
    try {
        loadBodyFile(path("fehlt.txt"));
        FAIL() << "no error raised";
    } catch (const FileOpenError& e) {
        // what() holds UTF-8, hence fromUtf8 for the "ö" in the message.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "Datei " + path("fehlt.txt") + " kann nicht geöffnet werden");
    }
}

TEST_F(BodyFileTest, UnwritablePathRaisesTheCreateErrorAndLeavesNothing) {
    // A regular file used as a folder makes creation fail; the last check shows that this file was
    // left as it was.
    dir.write("plainfile", "x");
    const QString target = path("plainfile/body.txt");
    try {
        saveBodyFile(target, "Text");
        FAIL() << "no error raised";
    } catch (const FileCreateError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Datei " + target + " kann nicht erstellt werden");
    }
    EXPECT_EQ(TempDir::read(dir.file("plainfile")), "x");
}

TEST_F(BodyFileTest, FileTooLargeForTheEditorIsRefused) {
    dir.write("big.txt", "");
    // truncate sets the exact size without writing data. One byte over kMaxBodyFileBytes is
    // refused, while exactly kMaxBodyFileBytes loads, so the limit is inclusive. The loaded size
    // equals the byte count because each zero byte becomes one character.
    ASSERT_EQ(::truncate(dir.file("big.txt").c_str(), kMaxBodyFileBytes + 1), 0);
    try {
        loadBodyFile(path("big.txt"));
        FAIL() << "no error raised";
    } catch (const BodyTooLargeError& e) {
        EXPECT_STREQ(e.what(), "Text überschreitet Memo-Kapazität");
    }
    ASSERT_EQ(::truncate(dir.file("big.txt").c_str(), kMaxBodyFileBytes), 0);
    EXPECT_EQ(loadBodyFile(path("big.txt")).size(), kMaxBodyFileBytes);
}

} // namespace
} // namespace serienmail::merge
