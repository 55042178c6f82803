/*
 * Tests parseCommandLine, which turns the program's argument list into CommandLineOptions. It also
 * tests two helpers: requireReadableFile, which checks a named input file, and subjectWithStamp,
 * which adds a time or date to a subject. The switches start with '/' and match in any case. File
 * switches gather every value they get, while the other switches keep the last one. The first
 * argument is read twice, once as a possible list file and once as a switch. Most cases put a
 * dummy "x" first, so that only the later arguments are under test.
 */
#include "merge/CommandLine.h"

#include "TempDir.h"
#include "merge/FileError.h"

#include <gtest/gtest.h>
#include <tuple>
#include <utility>
#include <vector>

namespace serienmail::merge {
namespace {

TEST(CommandLine, NoArgumentsAskForNothing) {
    // subject is optional: EXPECT_FALSE checks that it holds no value, not that it is empty.
    const CommandLineOptions options = parseCommandLine({});
    EXPECT_FALSE(options.hasArguments);
    EXPECT_FALSE(options.sendAtOnce);
    EXPECT_FALSE(options.quiet);
    EXPECT_FALSE(options.subjectStamp);
    EXPECT_FALSE(options.subject);
    EXPECT_TRUE(options.firstArgument.isEmpty());
}

TEST(CommandLine, FirstArgumentIsTriedAsListAndStillReadAsSwitch) {
    const CommandLineOptions list = parseCommandLine({"liste.csv", "/sofort"});
    EXPECT_TRUE(list.hasArguments);
    EXPECT_EQ(list.firstArgument, "liste.csv");
    EXPECT_TRUE(list.sendAtOnce);
    // A switch in first place is still obeyed, here as the subject.
    const CommandLineOptions switchFirst = parseCommandLine({"/S:Rundbrief"});
    EXPECT_EQ(switchFirst.firstArgument, "/S:Rundbrief");
    EXPECT_EQ(switchFirst.subject, "Rundbrief");
}

TEST(CommandLine, SofortIsComparedOnItsSevenCharactersInAnyCase) {
    // Only the first seven characters are compared with "/sofort", so "/sofortjetzt" counts too.
    // Text without the slash does not count, and "/s:sofort" is a subject switch.
    const std::vector<std::pair<QString, bool>> cases = {
        {"/sofort", true}, {"/SOFORT", true}, {"/SoFoRt", true},   {"/sofortjetzt", true},
        {"/sofor", false}, {"sofort", false}, {"/s:sofort", false}};
    for (const auto& [argument, expected] : cases)
        EXPECT_EQ(parseCommandLine({"x", argument}).sendAtOnce, expected) << argument.toStdString();
}

// /still is a switch of its own beside /sofort; neither turns on the other, and the subject
// switch /S: is not mistaken for it.
TEST(CommandLine, StillIsASwitchInAnyCase) {
    // Each tuple holds the arguments after "x", the expected quiet flag and the expected
    // sendAtOnce. "/S:/still" shows that switch text inside a subject value is not read again as a
    // switch.
    const std::vector<std::tuple<QStringList, bool, bool>> cases = {
        {{"/still"}, true, false},           {{"/STILL", "/sofort"}, true, true},
        {{"/sofort", "/StIlL"}, true, true}, {{"/sofort"}, false, true},
        {{"/stil"}, false, false},           {{"still"}, false, false},
        {{"/S:still"}, false, false},        {{"/S:/still"}, false, false}};
    for (const auto& [arguments, quiet, sendAtOnce] : cases) {
        const CommandLineOptions options = parseCommandLine(QStringList{"x"} + arguments);
        EXPECT_EQ(options.quiet, quiet) << arguments.join(' ').toStdString();
        EXPECT_EQ(options.sendAtOnce, sendAtOnce) << arguments.join(' ').toStdString();
    }
    EXPECT_EQ(parseCommandLine({"/S:still"}).subject, "still");
}

TEST(CommandLine, StampTakesTheThirdCharacter) {
    // The third character picks the stamp: T, D or A, in either case. "/D" alone or another letter
    // gives no stamp and does not clear an earlier one ("/DT" then "/DX" keeps T), while a later
    // valid letter replaces it.
    const std::vector<std::pair<QStringList, std::optional<QChar>>> cases = {
        {{"/D"}, std::nullopt},      {{"/DT"}, QChar('T')},   {{"/dd"}, QChar('D')},
        {{"/DA"}, QChar('A')},       {{"/DX"}, std::nullopt}, {{"/DT", "/DX"}, QChar('T')},
        {{"/DT", "/DD"}, QChar('D')}};
    for (const auto& [arguments, expected] : cases)
        EXPECT_EQ(parseCommandLine(QStringList{"x"} + arguments).subjectStamp, expected)
            << arguments.join(' ').toStdString();
}

TEST(CommandLine, FileSwitchesKeepEveryValueInOrder) {
    // "/a:" and "/A:", and "/INI:" and "/ini:", are the same switch, and their values are kept in
    // the order given.
    const CommandLineOptions options = parseCommandLine(
        {"liste.csv", "/a:eins.pdf", "/B:text.txt", "/A:zwei.pdf", "/INI:a.ini", "/ini:b.ini"});
    EXPECT_EQ(options.attachmentFiles, (QStringList{"eins.pdf", "zwei.pdf"}));
    EXPECT_EQ(options.bodyFiles, QStringList{"text.txt"});
    EXPECT_EQ(options.configurationFiles, (QStringList{"a.ini", "b.ini"}));
}

TEST(CommandLine, HeldBackValuesAreTrimmedAndTheLastWins) {
    // Blanks and tabs around a value are trimmed. The final empty "/E:" still replaces the earlier
    // address, so the sender ends up empty.
    const CommandLineOptions options = parseCommandLine(
        {"x", "/e:  a@x.de ", "/S:erst", "/s: Rundbrief\t", "/R:r@x.de", "/n:Anna Schmidt", "/E:"});
    EXPECT_EQ(options.senderEmail, "");
    EXPECT_EQ(options.subject, "Rundbrief");
    EXPECT_EQ(options.replyTo, "r@x.de");
    EXPECT_EQ(options.displayName, "Anna Schmidt");
}

// The cut is noted when it took text; blanks the trimming drops anyway do not count, and the
// last /S: decides.
TEST(CommandLine, ACutSubjectIsNoted) {
    // One hundred characters is the limit. The cut comes before the trimming: "  " plus 100 x's is
    // 102 characters, the cut keeps the blanks and 98 x's, and since two x's are lost the cut is
    // noted. With 100 x's and three trailing blanks, only blanks are lost, so no cut is noted.
    const QString hundred(100, u'x');
    const std::vector<std::pair<QStringList, bool>> cases = {
        {{"/S:" + hundred}, false},
        {{"/S:" + hundred + "y"}, true},
        {{"/s:" + hundred + "   "}, false},
        {{"/S:  " + hundred}, true},
        {{"/S:" + hundred + "y", "/S:kurz"}, false},
        {{"/S:kurz", "/S:" + hundred + "y"}, true},
        {{"/A:" + hundred + "y"}, false}};
    for (const auto& [arguments, cut] : cases)
        EXPECT_EQ(parseCommandLine(QStringList{"x"} + arguments).subjectCut, cut)
            << arguments.join(' ').toStdString();
}

// Only the subject is cut; a cut file name would name another file or none.
TEST(CommandLine, OnlyTheSubjectIsCutToOneHundredCharacters) {
    const QString longValue(150, u'a');
    // Every value but the subject keeps all 150 characters.
    const CommandLineOptions options = parseCommandLine(
        {"x", "/S:" + longValue, "/A:" + longValue, "/B:" + longValue, "/INI:" + longValue,
         "/E:" + longValue, "/R:" + longValue, "/N:" + longValue});
    EXPECT_EQ(options.subject, QString(100, u'a'));
    EXPECT_EQ(options.attachmentFiles, QStringList{longValue});
    EXPECT_EQ(options.bodyFiles, QStringList{longValue});
    EXPECT_EQ(options.configurationFiles, QStringList{longValue});
    EXPECT_EQ(options.senderEmail, longValue);
    EXPECT_EQ(options.replyTo, longValue);
    EXPECT_EQ(options.displayName, longValue);
}

// A first argument that is no switch names a list, whether the file is there or not, so that a
// typo can be reported; an existing file is a list even when it looks like a switch.
TEST(CommandLine, FirstArgumentNamesAListUnlessItIsASwitch) {
    // The temporary path is absolute, so on this system it starts with '/' like a switch.
    // "/home/x.csv" is taken as a list even though it is missing. Every case passes "/sofort"
    // second, and an empty first argument names no list.
    TempDir dir;
    const QString existing = QString::fromStdString(dir.write("Liste.csv", ""));
    const QString missing = QString::fromStdString(dir.file("Lsite.csv"));
    const std::vector<std::pair<QString, QString>> cases = {
        {existing, existing}, {missing, missing}, {"liste.csv", "liste.csv"},
        {"/sofort", ""},      {"/Still", ""},     {"/S:Rundbrief", ""},
        {"/a:x.pdf", ""},     {"/INI:a.ini", ""}, {"/DT", ""},
        {"/n:Name", ""},      {"", ""},           {"/home/x.csv", "/home/x.csv"}};
    for (const auto& [first, list] : cases)
        EXPECT_EQ(parseCommandLine({first, "/sofort"}).listFile, list) << first.toStdString();
}

TEST(CommandLine, NamedFilesMustBeReadableRegularFiles) {
    TempDir dir;
    const QString file = QString::fromStdString(dir.write("text.txt", "x"));
    const QString folder = QString::fromStdString(dir.path());
    const QString missing = QString::fromStdString(dir.file("txet.txt"));
    EXPECT_NO_THROW(requireReadableFile(file));
    // A missing file and a folder give different messages. An empty path counts as not found,
    // which leaves two blanks where the name would go.
    const std::vector<std::pair<QString, QString>> cases = {
        {missing, "Datei " + missing + " nicht gefunden"},
        {folder, "Datei " + folder + " kann nicht geöffnet werden"},
        {"", "Datei  nicht gefunden"}};
    for (const auto& [path, message] : cases) {
        try {
            requireReadableFile(path);
            ADD_FAILURE() << "accepted " << path.toStdString();
        } catch (const InputFileError& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), message);
        }
    }
}

TEST(CommandLine, SubjectStampFormats) {
    // T appends the time as hh:mm:ss, D the date as dd.MM.yyyy and A both, always in parentheses
    // after one blank.
    const QDateTime now(QDate(2007, 3, 5), QTime(14, 5, 9));
    EXPECT_EQ(subjectWithStamp("Rundbrief", 'T', now), "Rundbrief (14:05:09)");
    EXPECT_EQ(subjectWithStamp("Rundbrief", 'D', now), "Rundbrief (05.03.2007)");
    EXPECT_EQ(subjectWithStamp("Rundbrief", 'A', now), "Rundbrief (05.03.2007 14:05:09)");
    // An empty subject still gets the blank before the stamp, and an unknown letter leaves the
    // subject unchanged.
    EXPECT_EQ(subjectWithStamp("", 'D', now), " (05.03.2007)");
    EXPECT_EQ(subjectWithStamp("Rundbrief", 'X', now), "Rundbrief");
}

} // namespace
} // namespace serienmail::merge
