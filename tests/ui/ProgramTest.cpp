#include "Loopback.h"
#include "MailCheck.h"
#include "ProgramCopy.h"
#include "SmtpTestServer.h"

#include "merge/IniStore.h"
#include "merge/Password.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace {

constexpr int kStartLimitMs = 30000;
constexpr int kRunLimitMs = 60000;
constexpr int kPollMs = 100;

std::string iniValue(const QString& file, const std::string& section, const std::string& key) {
    return serienmail::merge::IniStore(file).readString(section, key, "");
}

// The built program in a folder of its own, with its own Mail.ini beside it.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(program.copied()) << program.error(); }

    // Runs the program to its end; fails when it does not end by itself within the limit.
    void runToItsEnd(const QStringList& arguments) {
        ASSERT_TRUE(program.start(arguments, kRunLimitMs));
        ASSERT_TRUE(process.waitForFinished(kRunLimitMs)) << "the program did not end by itself";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    ProgramCopy program;
    QProcess& process = program.process();
};

} // namespace

// Start-up ends by creating the send log; the window then waits for its user.
TEST_F(ProgramTest, StartsAndStaysUp) {
    program.dir().write("Mail.ini", "[Smtp]\r\nServerName=127.0.0.1\r\nServerPort=25\r\n");
    ASSERT_TRUE(program.start({}, kStartLimitMs));
    QDeadlineTimer deadline(kStartLimitMs);
    while (!QFileInfo::exists(program.file("Email.log")) && !deadline.hasExpired() &&
           process.state() == QProcess::Running)
        process.waitForFinished(kPollMs);
    EXPECT_TRUE(QFileInfo::exists(program.file("Email.log")));
    EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
}

// With nothing to send, the automatic send closes the window at once, saving the settings.
TEST_F(ProgramTest, SofortWithoutListClosesAndSavesTheSettings) {
    program.dir().write("Mail.ini", "[Smtp]\r\nServerName=127.0.0.1\r\nServerPort=25\r\n"
                                    "[Email]\r\nPersonalEmail=test@example.com\r\n");
    runToItsEnd({QStringLiteral("/sofort"), QStringLiteral("/S:Test")});
    EXPECT_EQ(iniValue(program.file("Mail.ini"), "Email", "Personalemail"), "test@example.com");
    EXPECT_EQ(iniValue(program.file("Mail.ini"), "Optionen", "BenutzeAnrede"), "0");
    EXPECT_EQ(iniValue(program.file("Mail.ini"), "Smtp", "ServerName"), "127.0.0.1");
}

// Three rows sent at once from the command line against a real server that wants a login:
// three personalised mails in list order with the text and the attachment intact, three log
// lines, one sent copy, and the program ends.
TEST_F(ProgramTest, SofortSendsThePersonalisedMailingAndEnds) {
    SmtpTestServer server;
    {
        serienmail::merge::IniStore ini(program.file("Mail.ini"));
        ini.writeString("Smtp", "ServerName", "127.0.0.1");
        ini.writeInteger("Smtp", "ServerPort", server.port());
        ini.writeString("Smtp", "ServerUser", SmtpTestServer::kUser);
        ini.writeString("Smtp", "ServerPassword",
                        serienmail::merge::passwordToIniValue(SmtpTestServer::kPassword));
        ini.writeInteger("Smtp", "SMTPAuthenticationType", 1);
        ini.writeString("Email", "PersonalEmail", "absender@example.com");
        ini.writeString("Email", "Realname", "Max Absender");
        ini.writeString("Email", "replyto", "antwort@example.com");
        ini.writeBool("Optionen", "BenutzeAnrede", true);
        ini.writeInteger("Optionen", "Anrede", 2);
        ini.writeString("Optionen", "SentObjects", ".\\Gesendet");
    }
    const TempDir& dir = program.dir();
    dir.write("Liste.csv", "Müller;;anna@example.com;w\r\nSchmidt;Bernd;bernd@example.com;Herr\r\n"
                           "Kunz;Dieter;dieter@example.com;x\r\n");
    const std::string text = "wir laden Sie herzlich ein.\r\nGrüße\r\n.\r\nIhr Verein";
    dir.write("text.txt", text);
    std::mt19937 generator(4711);
    std::string pdf = "%PDF-1.4\n";
    for (int i = 0; i < 5000; ++i)
        pdf += static_cast<char>(generator() & 0xFF);
    dir.write("file.pdf", pdf);

    runToItsEnd({QStringLiteral("Liste.csv"), QStringLiteral("/S:Rundbrief"),
                 QStringLiteral("/B:text.txt"), QStringLiteral("/A:file.pdf"),
                 QStringLiteral("/sofort")});

    const struct {
        const char* address;
        const char* salutation;
    } expected[] = {{"anna@example.com", "Sehr geehrte Frau Müller,"},
                    {"bernd@example.com", "Sehr geehrter Herr Schmidt,"},
                    {"dieter@example.com", "Sehr geehrte Damen und Herren,"}};
    const std::vector<ReceivedMail> mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    for (std::size_t i = 0; i < mails.size(); ++i) {
        SCOPED_TRACE(expected[i].address);
        EXPECT_TRUE(mails[i].authenticated);
        EXPECT_EQ(mails[i].rcptTos, std::vector<std::string>{expected[i].address});
        const MailSummary mail = checkMail(mails[i].raw);
        EXPECT_TRUE(mail.defects.empty());
        EXPECT_EQ(mail.body, std::string(expected[i].salutation) +
                                 "\n\nwir laden Sie herzlich ein.\nGrüße\n.\nIhr Verein\n");
        EXPECT_EQ(mail.header("Subject"), "Rundbrief");
        EXPECT_EQ(mail.header("From"), "Max Absender <absender@example.com>");
        EXPECT_EQ(mail.header("Reply-To"), "antwort@example.com");
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].filename, "file.pdf");
        EXPECT_EQ(mail.attachments[0].sha256, sha256Hex(pdf));
    }

    std::istringstream log(TempDir::read(dir.file("Email.log")));
    int logLines = 0;
    for (std::string line; std::getline(log, line);)
        ++logLines;
    EXPECT_EQ(logLines, 3);
    const QStringList copies =
        QDir(QString::fromStdString(dir.file("Gesendet"))).entryList(QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Rundbrief-\\d{8}-\\d{1,4}\\.txt$"))
                    .match(copies[0])
                    .hasMatch())
        << copies[0].toStdString();
    EXPECT_EQ(TempDir::read(dir.file("Gesendet/" + copies[0].toStdString())), text);
}

namespace {

// How an unattended run ended: its exit code and the lines it wrote to standard error.
struct QuietResult {
    int exitCode = -1;
    QStringList lines;
    std::string text() const { return lines.join(QLatin1Char('\n')).toStdString(); }
};

// Every line a quiet run writes stands for a box it did not show.
bool isQuietLine(const QString& line) {
    static const QStringList kinds = {QStringLiteral("Fehler: "),
                                      QStringLiteral("Warnung: "),
                                      QStringLiteral("Frage, beantwortet mit Nein: "),
                                      QStringLiteral("Keine Datei gewählt: "),
                                      QStringLiteral("Kein Ordner gewählt: "),
                                      QStringLiteral("Dialog nicht gezeigt: "),
                                      QStringLiteral("Ergebnis: ")};
    return std::any_of(kinds.cbegin(), kinds.cend(),
                       [&line](const QString& kind) { return line.startsWith(kind); });
}

// The settings a mailing needs: the server on 127.0.0.1 and the port given, without login, a
// sender, and a list of the rows given.
void prepareMailing(ProgramCopy& program, int port, const std::string& rows,
                    bool continueOnRefusal = false) {
    serienmail::merge::IniStore ini(program.file("Mail.ini"));
    ini.writeString("Smtp", "ServerName", "127.0.0.1");
    ini.writeInteger("Smtp", "ServerPort", port);
    ini.writeString("Email", "PersonalEmail", "absender@example.com");
    ini.writeBool("Optionen", "Fortfahren", continueOnRefusal);
    program.dir().write("Liste.csv", rows);
}

QStringList quietSending(QStringList arguments) {
    return arguments << QStringLiteral("/sofort") << QStringLiteral("/still");
}

const QStringList kListAndSubject = {QStringLiteral("Liste.csv"), QStringLiteral("/S:Rundbrief")};

// Runs the program to its end. A box shown would keep it waiting for ever, so a run that ends
// by itself within the limit with nothing but quiet lines on standard error showed none.
QuietResult runQuietly(ProgramCopy& program, const QStringList& arguments) {
    QuietResult result;
    QProcess& process = program.process();
    if (!program.start(arguments, kRunLimitMs)) {
        ADD_FAILURE() << "the program did not start";
        return result;
    }
    if (!process.waitForFinished(kRunLimitMs)) {
        ADD_FAILURE() << "the program did not end by itself";
        return result;
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    result.exitCode = process.exitCode();
    result.lines = QString::fromUtf8(process.readAllStandardError())
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : std::as_const(result.lines))
        EXPECT_TRUE(isQuietLine(line)) << line.toStdString();
    return result;
}

// The recipients of every mail the server took, in order; each mail parses cleanly.
std::vector<std::string> recipientsOf(const SmtpTestServer& server) {
    std::vector<std::string> recipients;
    for (const ReceivedMail& mail : server.mails()) {
        EXPECT_TRUE(checkMail(mail.raw).defects.empty());
        recipients.insert(recipients.end(), mail.rcptTos.begin(), mail.rcptTos.end());
    }
    return recipients;
}

// A port on 127.0.0.1 that is bound but not listening: a connection to it is refused at once.
class RefusingPort {
public:
    RefusingPort() {
        sockaddr_in address;
        fd_ = bindLoopback(address);
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

const std::string kTwoRows =
    "Müller;Anna;anna@example.com;w\r\nSchmidt;Bernd;bernd@example.com;m\r\n";
const std::string kThreeRows = "Müller;Anna;anna@example.com;w\r\n"
                               "Schmidt;Bernd;bernd@example.com;m\r\n"
                               "Kunz;Dieter;dieter@example.com;m\r\n";

} // namespace

// Every row sent: exit code 0 and nothing on standard error, also with no display and no
// platform chosen.
TEST_F(ProgramTest, QuietRunOfEveryRowEndsWithZero) {
    SmtpTestServer server(SmtpTestServer::Options{false, {}});
    prepareMailing(program, server.port(), kTwoRows);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(env);

    const QuietResult result = runQuietly(program, quietSending(kListAndSubject));

    EXPECT_EQ(result.exitCode, 0) << result.text();
    EXPECT_TRUE(result.lines.isEmpty()) << result.text();
    EXPECT_EQ(recipientsOf(server),
              (std::vector<std::string>{"anna@example.com", "bernd@example.com"}));
}

// A row without a valid address is skipped: the others go out, the list's warning is one
// line, and the exit code says that not every row was sent.
TEST_F(ProgramTest, QuietRunWithASkippedRowEndsWithOne) {
    SmtpTestServer server(SmtpTestServer::Options{false, {}});
    prepareMailing(program, server.port(),
                   "Müller;Anna;anna@example.com;w\r\nKunz;Dieter;dieter(at)example.org;m\r\n"
                   "Schmidt;Bernd;bernd@example.com;m\r\n");

    const QuietResult result = runQuietly(program, quietSending(kListAndSubject));

    EXPECT_EQ(result.exitCode, 1) << result.text();
    EXPECT_EQ(recipientsOf(server),
              (std::vector<std::string>{"anna@example.com", "bernd@example.com"}));
    const QStringList warnings =
        result.lines.filter(QRegularExpression(QStringLiteral("^Warnung: ")));
    ASSERT_EQ(warnings.size(), 1) << result.text();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("dieter(at)example.org"))) << result.text();
}

// A recipient the server refuses: with "Fortfahren" the run goes on and reports its result in
// one line; without it the run stops at the refusal with the server's reply, after the first
// mail went out. Both end with 1.
TEST_F(ProgramTest, QuietRunWithARefusedRecipientEndsWithOne) {
    for (const bool goOn : {true, false}) {
        SCOPED_TRACE(goOn ? "going on" : "stopping");
        ProgramCopy copy;
        ASSERT_TRUE(copy.copied()) << copy.error();
        SmtpTestServer server(SmtpTestServer::Options{false, {"bernd@example.com"}});
        prepareMailing(copy, server.port(), kThreeRows, goOn);

        const QuietResult result = runQuietly(copy, quietSending(kListAndSubject));

        EXPECT_EQ(result.exitCode, 1) << result.text();
        const std::vector<std::string> sentTo =
            goOn ? std::vector<std::string>{"anna@example.com", "dieter@example.com"}
                 : std::vector<std::string>{"anna@example.com"};
        EXPECT_EQ(recipientsOf(server), sentTo);
        const QString expected =
            goOn ? QStringLiteral("Ergebnis: 2 von 3 gesendet, 1 fehlgeschlagen")
                 : QStringLiteral("Fehler: ");
        const QStringList lines = result.lines.filter(expected);
        ASSERT_EQ(lines.size(), 1) << result.text();
        if (!goOn) {
            EXPECT_TRUE(lines[0].contains(QStringLiteral("550"))) << result.text();
        }
    }
}

// Nothing could be sent: a server that refuses the connection, a body file that is not there,
// an empty subject (the question about it is answered "Nein"), or /still without /sofort.
// Each ends with 2 and says why; a run that started also gives its result.
TEST_F(ProgramTest, QuietRunThatSendsNothingEndsWithTwo) {
    const struct {
        const char* name;
        QStringList arguments;
        std::vector<const char*> lines;
    } cases[] = {
        {"server refuses",
         quietSending(kListAndSubject),
         {"Fehler: Socket-Fehler # 10061", "Ergebnis: 0 von 2 gesendet, 1 fehlgeschlagen"}},
        {"body file missing",
         quietSending(kListAndSubject + QStringList{"/B:fehlt.txt"}),
         {"Fehler: Datei fehlt.txt nicht gefunden."}},
        {"empty subject",
         quietSending({QStringLiteral("Liste.csv")}),
         {"Frage, beantwortet mit Nein: Wollen Sie wirklich keinen Betreff der E-mail eingeben?"}},
        {"without /sofort",
         kListAndSubject + QStringList{"/still"},
         {"Fehler: Der Schalter /still gilt nur zusammen mit /sofort"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramCopy copy;
        ASSERT_TRUE(copy.copied()) << copy.error();
        RefusingPort refusing;
        prepareMailing(copy, refusing.port(), kTwoRows);

        const QuietResult result = runQuietly(copy, c.arguments);

        EXPECT_EQ(result.exitCode, 2) << result.text();
        ASSERT_EQ(result.lines.size(), static_cast<int>(c.lines.size())) << result.text();
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_TRUE(result.lines[static_cast<int>(i)].startsWith(QString::fromUtf8(c.lines[i])))
                << result.text();
    }
}
