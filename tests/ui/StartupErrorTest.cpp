/*
 * Starts the main window with command lines, or a Mail.ini port, that must each fail, and checks
 * that a single error box is the only result. SetUp fills a program folder with the following: a
 * Mail.ini that points at a local SMTP test server, a three-row list, a body text, an attachment,
 * an oversized body file and a subfolder. Each parameter case swaps $DIR for that folder in both
 * its arguments and its expected message. The test copies Mail.ini before the start and compares
 * it byte for byte after the close. A last test shows that long file names given on the command
 * line are kept whole.
 */
#include "SmtpTestServer.h"
#include "WindowFixture.h"

#include <QDir>
#include <QPlainTextEdit>
#include <ostream>
#include <string>

namespace {

// Three CRLF-ended rows of four semicolon-separated fields, with the address third; the first row
// leaves its second field empty.
const std::string kThreeRecipients = "Müller;;anna@example.com;w\r\n"
                                     "Schmidt;Bernd;bernd@example.com;Herr\r\n"
                                     "Kunz;Dieter;dieter@example.com;x\r\n";

// One start-up that goes wrong: the command line ($DIR = the program folder), the port in
// Mail.ini (empty: the test server's) and the error box it gives ($DIR as well).
struct StartupErrorCase {
    // Used by PrintTo and by the name generator at the end of INSTANTIATE_TEST_SUITE_P, so it must
    // stay a valid gtest name made of letters, digits and underscores.
    const char* name;
    QStringList arguments;
    // Empty means SetUp writes the test server's real port. Any other text is written as it
    // stands, such as "abc" to provoke the integer error.
    std::string port;
    QString error;
};

// Makes gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const StartupErrorCase& c, std::ostream* out) {
    *out << c.name;
}

} // namespace

// Every start-up error is shown once, and then the window waits: no automatic send, no
// question, nothing on the wire, and closing leaves Mail.ini as it was, since its settings
// never reached the fields.
class StartupErrorTest : public WindowTest, public ::testing::WithParamInterface<StartupErrorCase> {
protected:
    void SetUp() override {
        // The port is picked per case. For example, an empty port with the server on 2525 writes
        // ServerPort=2525, while "abc" is written unchanged.
        const std::string port =
            GetParam().port.empty() ? std::to_string(server.port()) : GetParam().port;
        // Sets sender, subject and salutation options. The test later expects exactly this text
        // back, which shows that closing wrote no setting.
        write("Mail.ini",
              "[Smtp]\r\nServerName=127.0.0.1\r\nServerPort=" + port +
                  "\r\n[Email]\r\nPersonalEmail=absender@example.com\r\n"
                  "Realname=Max Absender\r\nSubject=Rundbrief\r\n"
                  "[Optionen]\r\nBenutzeAnrede=1\r\nAnrede=2\r\nSentObjects=Gesendet\r\n");
        write("Liste.csv", kThreeRecipients);
        write("text.txt", "Liebe Leute");
        write("a.pdf", "A");
        // One byte over 32 MiB (33554433 bytes); the bodyTooLarge case expects it to give the
        // "Memo-Kapazität" error.
        write("big.txt", std::string(32 * 1024 * 1024 + 1, 'x'));
        // A folder placed where a file is expected; the ASSERT stops SetUp if it cannot be made.
        ASSERT_TRUE(QDir(programDir()).mkdir(QStringLiteral("Ordner")));
    }

    // Takes the text by value, so the parameter's strings stay unchanged. Every $DIR is replaced,
    // so "/B:$DIR/big.txt" becomes the program folder followed by "/big.txt".
    QString withDir(QString text) const {
        return text.replace(QStringLiteral("$DIR"), programDir());
    }

    // Built with the fixture, so its port is known when SetUp writes Mail.ini; the test reads its
    // received mails at the end.
    SmtpTestServer server;
};

TEST_P(StartupErrorTest, NothingIsSentAndNothingOverwritten) {
    // Snapshot taken before the start, so any write during start, show or close shows up as a
    // difference.
    const std::string settings = read("Mail.ini");
    QStringList arguments;
    for (const QString& argument : GetParam().arguments)
        arguments << withDir(argument);
    start(arguments);
    // Exactly one error, with the folder filled in; no error, or a second one, fails the
    // comparison.
    EXPECT_EQ(prompter.errors, QStringList{withDir(GetParam().error)});
    EXPECT_FALSE(window->sendsAtStart());
    // Exit code 2 is the code every start-up error must leave behind.
    EXPECT_EQ(window->exitCode(), 2);

    window->show();
    QCoreApplication::processEvents(); // the automatic send would begin here
    // Any question the window asked would be recorded here; on failure the message lists them all.
    EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join('\n').toStdString();
    EXPECT_FALSE(window->isSending());
    EXPECT_TRUE(window->isVisible());

    // Closing must neither rewrite Mail.ini nor send anything; server.mails() holds whatever
    // reached the test server.
    window->close();
    EXPECT_EQ(read("Mail.ini"), settings);
    EXPECT_TRUE(server.mails().empty());
}

// The cases cover each kind of argument: /B and a second /b body, /A and /a attachments, the list
// as the first argument, /INI, and a bad port with and without arguments. Switches appear in both
// upper and lower case. bodyNamedEmpty expects two spaces in its message because the empty name
// sits between them. The lambda turns each case's name into the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Errors, StartupErrorTest,
    ::testing::Values(
        StartupErrorCase{"bodyTooLarge",
                         {"$DIR/Liste.csv", "/sofort", "/B:$DIR/big.txt"},
                         "",
                         QStringLiteral("Text überschreitet Memo-Kapazität.")},
        StartupErrorCase{"bodyMissing",
                         {"$DIR/Liste.csv", "/sofort", "/B:$DIR/txet.txt"},
                         "",
                         QStringLiteral("Datei $DIR/txet.txt nicht gefunden.")},
        StartupErrorCase{"bodyIsAFolder",
                         {"$DIR/Liste.csv", "/sofort", "/B:$DIR/Ordner"},
                         "",
                         QStringLiteral("Datei $DIR/Ordner kann nicht geöffnet werden.")},
        StartupErrorCase{"bodyNamedEmpty",
                         {"$DIR/Liste.csv", "/sofort", "/B:"},
                         "",
                         QStringLiteral("Datei  nicht gefunden.")},
        StartupErrorCase{"secondBodyMissing",
                         {"$DIR/Liste.csv", "/sofort", "/B:$DIR/text.txt", "/b:$DIR/txet.txt"},
                         "",
                         QStringLiteral("Datei $DIR/txet.txt nicht gefunden.")},
        StartupErrorCase{"attachmentMissing",
                         {"$DIR/Liste.csv", "/sofort", "/A:$DIR/a.pdf", "/A:$DIR/b.pdf"},
                         "",
                         QStringLiteral("Datei $DIR/b.pdf nicht gefunden.")},
        StartupErrorCase{"attachmentIsAFolder",
                         {"$DIR/Liste.csv", "/sofort", "/a:$DIR/Ordner"},
                         "",
                         QStringLiteral("Datei $DIR/Ordner kann nicht geöffnet werden.")},
        StartupErrorCase{"listMissing",
                         {"$DIR/Lsite.csv", "/sofort", "/S:Rundbrief"},
                         "",
                         QStringLiteral("Datei $DIR/Lsite.csv nicht gefunden.")},
        StartupErrorCase{"listIsAFolder",
                         {"$DIR/Ordner", "/sofort"},
                         "",
                         QStringLiteral("Datei $DIR/Ordner kann nicht geöffnet werden.")},
        StartupErrorCase{"configurationMissing",
                         {"$DIR/Liste.csv", "/sofort", "/INI:$DIR/none.ini"},
                         "",
                         QStringLiteral("Datei $DIR/none.ini nicht gefunden.")},
        StartupErrorCase{"portWithSofort",
                         {"$DIR/Liste.csv", "/sofort"},
                         "abc",
                         QStringLiteral("'abc' ist kein gültiger Integerwert.")},
        StartupErrorCase{"portWithoutArguments",
                         {},
                         "abc",
                         QStringLiteral("'abc' ist kein gültiger Integerwert.")}),
    [](const auto& info) { return std::string(info.param.name); });

// A file name longer than the subject's limit is used whole.
TEST_F(WindowTest, LongFileNamesOnTheCommandLineStayWhole) {
    // 120 'n' characters; the extension is added on top, so each file name runs past the subject
    // limit.
    const std::string longName = std::string(120, 'n');
    const QString body = write(longName + ".txt", "Langer Name");
    const QString attachment = write(longName + ".pdf", "A");
    // No list and no /sofort, only the body and attachment switches, each with its full path
    // directly after the colon.
    start({QStringLiteral("/B:") + body, QStringLiteral("/A:") + attachment});
    EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('\n').toStdString();
    // The body field holds the file's content, which shows the whole name was opened.
    EXPECT_EQ(the<QPlainTextEdit>("bodyEdit").toPlainText(), QStringLiteral("Langer Name"));
    // The attachment keeps the full path exactly as written.
    EXPECT_EQ(window->attachments(), QStringList{attachment});
}
