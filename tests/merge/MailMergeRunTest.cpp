#include "merge/MailMergeRun.h"
#include "MailCheck.h"
#include "MergeRunFixture.h"
#include "ScriptedServer.h"
#include "SmtpTestServer.h"
#include "mime/Base64.h"
#include "smtp/HelloName.h"
#include "smtp/SmtpClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <functional>

namespace mergetest {
namespace {

using serienmail::merge::MailPriority;
using serienmail::smtp::AuthMethod;

const std::string kFiveRecipients = "Eins;Anna;a1@example.com;w\r\n"
                                    "Zwei;Bernd;b2@example.com;m\r\n"
                                    "Drei;Clara;c3@example.com;w\r\n"
                                    "Vier;Dora;d4@example.com;w\r\n"
                                    "Fuenf;Emil;e5@example.com;m\r\n";

const std::vector<std::string> kFiveAddresses = {
    "a1@example.com", "b2@example.com", "c3@example.com", "d4@example.com", "e5@example.com"};

std::vector<std::string> fiveAddresses(std::size_t first, std::size_t end) {
    return {kFiveAddresses.begin() + first, kFiveAddresses.begin() + end};
}

std::string lineBreakText(const char* field) {
    return "Das Feld \"" + std::string(field) +
           "\" enthält einen Zeilenumbruch. Die Mail wird nicht versendet.";
}

// The reports of a row that went out.
std::vector<std::string> sentEvents(int row, const std::string& address) {
    const std::string tail = std::to_string(row) + " " + address;
    return {"started " + tail, "sent " + tail};
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> groups) {
    std::vector<std::string> all;
    for (const auto& group : groups)
        all.insert(all.end(), group.begin(), group.end());
    return all;
}

// A server for the test on 127.0.0.1; the run tests share the job of the fixture.
class MailMergeRunTest : public MergeRunTest {
protected:
    QString sentFolder() const { return QString::fromStdString(dir.file("Gesendet")); }
    QString sentCopy(const QString& name) const { return QDir(sentFolder()).filePath(name); }
};

// Three rows: three mails in list order, each with its own salutation, the typed text, the
// job's fields, the blind copy only in the envelope; three log lines, one sent copy, and
// the reports row by row.
TEST_F(MailMergeRunTest, ListRunSendsOneMailPerRowInListOrder) {
    SmtpTestServer server;
    MailMergeJob job = listJob(server.port());
    job.priority = MailPriority::High;
    job.cc = QStringLiteral("kopie@example.com");
    job.bcc = QStringLiteral("blind@example.com");
    job.sentCopyFolder = sentFolder();
    const RunSummary summary = run(job);

    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_FALSE(summary.cancelled);
    EXPECT_EQ(summary.sent, 3);
    EXPECT_EQ(summary.failedRow, -1);
    EXPECT_EQ(events, joined({sentEvents(0, "anna@example.com"), sentEvents(1, "bernd@example.com"),
                              sentEvents(2, "dieter@example.com")}));
    const std::vector<ReceivedMail> mails = server.mails();
    ASSERT_EQ(mails.size(), 3u);
    for (std::size_t i = 0; i < mails.size(); ++i) {
        const char* const address = kThreeMails[i].address;
        SCOPED_TRACE(address);
        const ReceivedMail& mail = mails[i];
        EXPECT_TRUE(mail.authenticated);
        EXPECT_EQ(mail.mailFrom, kSender);
        EXPECT_EQ(mail.rcptTos,
                  (std::vector<std::string>{address, "kopie@example.com", "blind@example.com"}));
        const MailSummary parsed = checkMail(mail.raw);
        EXPECT_EQ(parsed.defects, std::vector<std::string>{});
        EXPECT_EQ(parsed.body,
                  std::string(kThreeMails[i].salutation) + "\n\n" + utf8(kBody) + "\n");
        EXPECT_EQ(parsed.header("To"), kThreeMails[i].to);
        EXPECT_EQ(parsed.header("From"), "Max Absender <absender@example.com>");
        EXPECT_EQ(parsed.header("Subject"), "Rundbrief");
        EXPECT_EQ(parsed.header("Cc"), "kopie@example.com");
        EXPECT_EQ(parsed.header("Reply-To"), "antwort@example.com");
        EXPECT_EQ(parsed.headerCount("Bcc"), 0);
        EXPECT_EQ(parsed.header("X-Priority"), "2");
        EXPECT_EQ(parsed.headerCount("Disposition-Notification-To"), 0);
        EXPECT_EQ(parsed.contentType, "text/plain");
        EXPECT_NE(parsed.header("Content-Type").find("charset="), std::string::npos)
            << parsed.header("Content-Type");
    }
    EXPECT_EQ(logLines(), (std::vector<std::string>{
                              "05.03.2007 09:05:00\tanna@example.com\tRundbrief\tgesendet",
                              "05.03.2007 09:05:00\tbernd@example.com\tRundbrief\tgesendet",
                              "05.03.2007 09:05:00\tdieter@example.com\tRundbrief\tgesendet",
                          }));
    EXPECT_EQ(TempDir::read(utf8(sentCopy(QStringLiteral("Rundbrief-20070305-95.txt")))),
              "Liebe Grüße aus Köln.\r\n.Zeile mit Punkt\r\nEnde");
    EXPECT_EQ(QDir(sentFolder()).entryList(QDir::Files),
              QStringList{QStringLiteral("Rundbrief-20070305-95.txt")});
}

// The conversation of one mail of the fixture's job up to the server's 250 to ".", then end.
ConnectionScript mailConversation(const std::string& address, ScriptStep end) {
    const std::string host =
        serienmail::smtp::helloName(serienmail::smtp::systemHostName(), "127.0.0.1");
    return {
        "220 hier\r\n",
        {expectLine("ehlo " + host, "250-hier\r\n250 AUTH LOGIN\r\n"),
         expectLine("Rset", "250 ok\r\n"), expectLine("auth LOGIN", "334 VXNlcm5hbWU6\r\n"),
         expectLine(serienmail::mime::encodeBase64Line(SmtpTestServer::kUser),
                    "334 UGFzc3dvcmQ6\r\n"),
         expectLine(serienmail::mime::encodeBase64Line(SmtpTestServer::kPassword), "235 ok\r\n"),
         expectLine("Mail from:<absender@example.com>", "250 ok\r\n"),
         expectLine("RCPT to:<" + address + ">", "250 ok\r\n"), expectLine("Data", "354 los\r\n"),
         dataBlock("250 angenommen\r\n"), std::move(end)}};
}

// Each mail is one connection: greeting, extended greeting, reset, LOGIN with the account,
// envelope, data, quit; three rows make three such conversations, the data dot-stuffed.
TEST_F(MailMergeRunTest, EveryMailIsAConnectionOfItsOwn) {
    std::vector<ConnectionScript> scripts;
    for (const ExpectedMail& expected : kThreeMails)
        scripts.push_back(mailConversation(expected.address, expectLine("Quit", "")));
    ScriptedServer fake(std::move(scripts));
    MailMergeJob job = listJob(fake.port());
    job.bodyText = QStringLiteral(".Punkt");
    const RunSummary summary = run(job);

    EXPECT_EQ(fake.finish(), "");
    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.sent, 3);
    const std::vector<std::string> blocks = fake.dataBlocks();
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_NE(blocks[1].find("\r\n\r\nSehr geehrter Herr Schmidt,\r\n\r\n..Punkt\r\n"),
              std::string::npos)
        << blocks[1];
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const MailSummary parsed = checkMail(unstuffed(blocks[i]));
        EXPECT_EQ(parsed.defects, std::vector<std::string>{});
        EXPECT_EQ(parsed.body, std::string(kThreeMails[i].salutation) + "\n\n.Punkt\n");
    }
}

// The server took the mail (250 to ".") and dropped the connection before "Quit": the mail
// is sent, the row reported as sent and the run goes on with the next one.
TEST_F(MailMergeRunTest, MailTakenBeforeTheConnectionDropsCountsAsSent) {
    ScriptedServer fake({mailConversation(kThreeMails[0].address, resetNow()),
                         mailConversation(kThreeMails[1].address, closeNow()),
                         mailConversation(kThreeMails[2].address, expectLine("Quit", ""))});
    const RunSummary summary = run(listJob(fake.port()));

    EXPECT_EQ(fake.finish(), "");
    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.failedRow, -1);
    EXPECT_EQ(summary.sent, 3);
    EXPECT_EQ(events, joined({sentEvents(0, "anna@example.com"), sentEvents(1, "bernd@example.com"),
                              sentEvents(2, "dieter@example.com")}));
    EXPECT_EQ(fake.dataBlocks().size(), 3u);
    EXPECT_EQ(logLines().size(), 3u);
}

// LOGIN uses the job's account; no authentication sends without logging in.
TEST_F(MailMergeRunTest, TheAuthenticationMethodDecidesTheLogin) {
    SmtpTestServer server;
    for (const AuthMethod auth : {AuthMethod::None, AuthMethod::Login}) {
        SCOPED_TRACE(static_cast<int>(auth));
        MailMergeJob job = singleJob(server.port(), QStringLiteral("einzel@example.com"));
        job.smtp.auth = auth;
        const RunSummary summary = run(job);
        EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
        ASSERT_FALSE(server.mails().empty());
        EXPECT_EQ(server.mails().back().authenticated, auth == AuthMethod::Login);
    }
    EXPECT_EQ(server.mails().size(), 2u);
}

// A typed address gets the single body alone: no salutation, no copy; its reports name no row.
TEST_F(MailMergeRunTest, SingleAddressGetsTheTextAlone) {
    SmtpTestServer server;
    MailMergeJob job = singleJob(server.port(), QStringLiteral("einzel@example.com"));
    job.sentCopyFolder = sentFolder();
    const RunSummary summary = run(job);

    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.sent, 1);
    EXPECT_EQ(events, sentEvents(-1, "einzel@example.com"));
    const std::vector<ReceivedMail> mails = server.mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcptTos, std::vector<std::string>{"einzel@example.com"});
    const MailSummary parsed = checkMail(mails[0].raw);
    EXPECT_EQ(parsed.defects, std::vector<std::string>{});
    EXPECT_EQ(parsed.body, utf8(kBody) + "\n");
    EXPECT_FALSE(QFileInfo::exists(sentFolder()));
    EXPECT_EQ(logLines(), std::vector<std::string>{
                              "05.03.2007 09:05:00\teinzel@example.com\tRundbrief\tgesendet"});
}

// A blank typed address sends nothing and logs nothing; it is no error either.
TEST_F(MailMergeRunTest, BlankSingleAddressSendsNothing) {
    SmtpTestServer server;
    for (const QString& address : {QString(), QStringLiteral(" \t ")}) {
        const RunSummary summary = run(singleJob(server.port(), address));
        EXPECT_FALSE(summary.failed);
        EXPECT_FALSE(summary.cancelled);
        EXPECT_EQ(summary.sent, 0);
        EXPECT_TRUE(events.empty());
    }
    EXPECT_TRUE(server.mails().empty());
    EXPECT_TRUE(logLines().empty());
}

// A blank row is passed over without a report and without a log line; a row with a name but
// no address is skipped with its reason, as the window marks and counts it.
TEST_F(MailMergeRunTest, BlankRowsAreSilentRowsWithoutAddressAreSkipped) {
    SmtpTestServer server;
    MailMergeJob job = listJob(server.port());
    job.recipients = recipients("Müller;;anna@example.com;w\r\n ; ;\t; \r\nLeer;Zeile; ;m\r\n"
                                "Kunz;;dieter@example.com;x\r\n");
    const RunSummary summary = run(job);

    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.sent, 2);
    EXPECT_EQ(summary.total, 3);
    EXPECT_EQ(summary.skippedRows, std::vector<int>{2});
    EXPECT_EQ(events, joined({sentEvents(0, "anna@example.com"),
                              {"skipped 2  | keine Mailadresse"},
                              sentEvents(3, "dieter@example.com")}));
    EXPECT_EQ(firstRecipients(server.mails()),
              (std::vector<std::string>{"anna@example.com", "dieter@example.com"}));
    ASSERT_EQ(logLines().size(), 3u);
    EXPECT_NE(logLines()[1].find("\tübersprungen: keine Mailadresse"), std::string::npos)
        << logLines()[1];
}

// The server refuses the second of five: the run ends there with the server's text, the
// failed mail keeps its log line, later rows get nothing.
TEST_F(MailMergeRunTest, FirstErrorEndsTheRun) {
    SmtpTestServer server({true, {"bernd@example.com"}});
    MailMergeJob job = listJob(server.port());
    job.recipients =
        recipients(kThreeRecipients + "Vier;;vier@example.com;m\r\nFuenf;;fuenf@example.com;w\r\n");
    const RunSummary summary = run(job);

    EXPECT_TRUE(summary.failed);
    EXPECT_FALSE(summary.cancelled);
    // The error box adds the full stop.
    EXPECT_EQ(utf8(summary.errorText), "550 5.1.1 Mailbox unavailable");
    EXPECT_EQ(summary.failedRow, 1);
    EXPECT_EQ(summary.sent, 1);
    EXPECT_EQ(events, joined({sentEvents(0, "anna@example.com"),
                              {"started 1 bernd@example.com",
                               "failed 1 bernd@example.com | 550 5.1.1 Mailbox unavailable"}}));
    EXPECT_EQ(firstRecipients(server.mails()), std::vector<std::string>{"anna@example.com"});
    const std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "05.03.2007 09:05:00\tbernd@example.com\tRundbrief\tFehler: 550 5.1.1 "
                      "Mailbox unavailable");
}

// Row 3 of 5 is refused; the run from that row sends rows 3 to 5 once the server takes them.
TEST_F(MailMergeRunTest, ARunResumesFromTheRowThatFailed) {
    SmtpTestServer refusing({false, {"c3@example.com"}});
    MailMergeJob job = listJob(refusing.port());
    job.smtp.auth = AuthMethod::None;
    job.recipients = recipients(kFiveRecipients);
    job.bodyText = QStringLiteral("Text der Mail.\n.Punkt");
    const RunSummary failed = run(job);
    EXPECT_EQ(firstRecipients(refusing.mails()), fiveAddresses(0, 2));
    EXPECT_TRUE(failed.failed);
    EXPECT_TRUE(failed.errorText.startsWith(QStringLiteral("550"))) << utf8(failed.errorText);
    EXPECT_EQ(failed.failedRow, 2);

    SmtpTestServer accepting({false, {}});
    job.smtp.port = accepting.port();
    job.firstRow = failed.failedRow;
    const RunSummary resumed = run(job);
    EXPECT_FALSE(resumed.failed) << utf8(resumed.errorText);
    EXPECT_EQ(resumed.sent, 3);
    EXPECT_EQ(events, joined({sentEvents(2, "c3@example.com"), sentEvents(3, "d4@example.com"),
                              sentEvents(4, "e5@example.com")}));
    EXPECT_EQ(firstRecipients(accepting.mails()), fiveAddresses(2, 5));
    ASSERT_FALSE(accepting.mails().empty());
    EXPECT_EQ(checkMail(accepting.mails().front().raw).body,
              "Sehr geehrte Frau Drei,\n\nText der Mail.\n.Punkt\n");
}

// A subject with a path separator is an ordinary one: the run keeps its copy inside the
// folder, under a name with "_" for the separator, and sends every mail.
TEST_F(MailMergeRunTest, SubjectWithPathSeparatorIsAnOrdinaryOne) {
    SmtpTestServer server;
    const struct {
        const char* subject;
        bool keepCopy;
    } cases[] = {{"Bericht Q3/2024", true}, {"..\\Brief", true}, {"Brief/Teil", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject + std::string(c.keepCopy ? " with copy" : " without copy"));
        const std::size_t mailsBefore = server.mails().size();
        MailMergeJob job = listJob(server.port());
        job.subject = QString::fromUtf8(c.subject);
        job.sentCopyFolder = c.keepCopy ? sentFolder() : QString();
        const RunSummary summary = run(job);
        EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
        EXPECT_EQ(server.mails().size(), mailsBefore + 3);
    }
    EXPECT_EQ(QDir(sentFolder()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".._Brief-20070305-95.txt"),
                           QStringLiteral("Bericht Q3_2024-20070305-95.txt")}));
}

// The read receipt goes to the sender as the From header shows it.
TEST_F(MailMergeRunTest, ReadReceiptGoesToTheSender) {
    SmtpTestServer server;
    const struct {
        const char* displayName;
        const char* header;
    } cases[] = {{"", "absender@example.com"}, {"Max", "\"Max\" <absender@example.com>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displayName);
        MailMergeJob job = singleJob(server.port(), QStringLiteral("einzel@example.com"));
        job.senderName = QString::fromUtf8(c.displayName);
        job.readReceipt = true;
        run(job);
        ASSERT_FALSE(server.mails().empty());
        const MailSummary parsed = checkMail(server.mails().back().raw);
        EXPECT_EQ(parsed.defects, std::vector<std::string>{});
        EXPECT_EQ(parsed.header("Disposition-Notification-To"), c.header);
    }
}

// A line break in any field that ends up in a header or a command refuses the mail before
// its log line; the field is named in the text.
TEST_F(MailMergeRunTest, LineBreakInAFieldRefusesTheMail) {
    SmtpTestServer server;
    const struct {
        const char* field;
        std::function<void(MailMergeJob&)> set;
    } cases[] = {
        {"Betreff",
         [](MailMergeJob& j) { j.subject = QStringLiteral("Hallo\r\nBcc: x@example.com"); }},
        {"CC", [](MailMergeJob& j) { j.cc = QStringLiteral("a@b.de\nX: y"); }},
        {"BCC", [](MailMergeJob& j) { j.bcc = QStringLiteral("a@b.de\r"); }},
        {"Antwort-Adresse", [](MailMergeJob& j) { j.replyTo = QStringLiteral("a@b.de\n"); }},
        {"Angezeigter Name", [](MailMergeJob& j) { j.senderName = QStringLiteral("Max\nMuster"); }},
        {"Email-Adresse",
         [](MailMergeJob& j) { j.senderAddress = QStringLiteral("a@b.de\r\nRCPT to:<c>"); }},
        {"Empfänger",
         [](MailMergeJob& j) { j.singleAddress = QStringLiteral("a@b.de>\r\nRCPT to:<c@d.de"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        MailMergeJob job = singleJob(server.port(), QStringLiteral("einzel@example.com"));
        c.set(job);
        const RunSummary summary = run(job);
        EXPECT_TRUE(summary.failed);
        EXPECT_EQ(utf8(summary.errorText), lineBreakText(c.field));
        EXPECT_EQ(summary.sent, 0);
        EXPECT_EQ(events, std::vector<std::string>{"failed -1 " + utf8(job.singleAddress) + " | " +
                                                   lineBreakText(c.field)});
    }
    EXPECT_TRUE(server.mails().empty());
    EXPECT_TRUE(logLines().empty());
}

// In a list run a field with a line break stops the run before its copy and before any mail.
TEST_F(MailMergeRunTest, LineBreakInAFieldStopsTheListRunBeforeTheCopy) {
    SmtpTestServer server;
    MailMergeJob job = listJob(server.port());
    job.subject = QStringLiteral("Rundbrief\nBcc: alle@example.com");
    job.sentCopyFolder = sentFolder();
    const RunSummary summary = run(job);

    EXPECT_TRUE(summary.failed);
    EXPECT_EQ(utf8(summary.errorText), lineBreakText("Betreff"));
    EXPECT_EQ(summary.failedRow, -1);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(QFileInfo::exists(sentFolder()));
    EXPECT_TRUE(server.mails().empty());
    EXPECT_TRUE(logLines().empty());
}

// A row whose address holds a line break is no address: the row is passed over with its
// reason in the log, and the run goes on with the next row.
TEST_F(MailMergeRunTest, LineBreakInARowAddressSkipsThatRow) {
    SmtpTestServer server;
    MailMergeJob job = listJob(server.port());
    job.recipients.at(1).address = QStringLiteral("bernd@example.com\r\nDATA");
    const RunSummary summary = run(job);

    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.sent, 2);
    EXPECT_EQ(summary.skippedRows, std::vector<int>{1});
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2].rfind("skipped 1 bernd@example.com\r\nDATA | ", 0), 0u) << events[2];
    EXPECT_EQ(firstRecipients(server.mails()),
              (std::vector<std::string>{"anna@example.com", "dieter@example.com"}));
    const std::vector<std::string> log = logLines();
    ASSERT_EQ(log.size(), 3u);
    // The line breaks of the cell become blanks: the log keeps one line per mail.
    EXPECT_EQ(log[1].rfind("05.03.2007 09:05:00\tbernd@example.com  DATA\tRundbrief\t"
                           "übersprungen: ",
                           0),
              0u)
        << log[1];
}

// An attachment that has gone missing fails the first mail during its data: the server
// stores no part of it and the run ends there with the file's error.
TEST_F(MailMergeRunTest, AMissingAttachmentEndsTheRunAtTheFirstMail) {
    SmtpTestServer server;
    MailMergeJob job = listJob(server.port());
    const QString missing = QString::fromStdString(dir.file("weg.pdf"));
    job.attachments = {missing};
    const RunSummary summary = run(job);

    EXPECT_TRUE(summary.failed);
    EXPECT_EQ(summary.errorText,
              QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(missing));
    EXPECT_EQ(summary.failedRow, 0);
    EXPECT_EQ(summary.sent, 0);
    EXPECT_TRUE(server.mails().empty());
    EXPECT_EQ(logLines().size(), 1u);
}

// The job's time limit reaches the client: a server that never greets ends the run with the
// time-out error instead of a hang; the mail keeps its log line.
TEST_F(MailMergeRunTest, SilentServerEndsTheRunAfterTheTimeLimit) {
    ScriptedServer silent({{"", {pauseFor(4000)}}}, 8000);
    MailMergeJob job = singleJob(silent.port(), QStringLiteral("einzel@example.com"));
    job.smtp.timeout = std::chrono::seconds(1);
    const RunSummary summary = run(job);
    silent.finish();

    EXPECT_TRUE(summary.failed);
    const std::string timeOut = "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung.";
    EXPECT_EQ(utf8(summary.errorText), timeOut);
    EXPECT_EQ(events, (std::vector<std::string>{"started -1 einzel@example.com",
                                                "failed -1 einzel@example.com | " + timeOut}));
    EXPECT_EQ(logLines().size(), 1u);
}

// Each body follows the salutation rule: off gives the text alone, an empty template two empty
// lines before it, a template without placeholders stands as it is.
TEST_F(MailMergeRunTest, ListRunBodyFollowsTheSalutationSwitchAndTemplate) {
    SmtpTestServer server;
    const struct {
        bool enabled;
        QString salutation;
        std::string start;
    } cases[] = {{false, QStringLiteral("Hallo %Vorname,"), ""},
                 {true, QString(), "\n\n"},
                 {true, QStringLiteral("Liebe Freunde,"), "Liebe Freunde,\n\n"},
                 {true, QStringLiteral("Hallo %Vorname %Name,"), "Hallo Bernd Schmidt,\n\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.salutation));
        MailMergeJob job = listJob(server.port());
        job.recipients = recipients("Schmidt;Bernd;bernd@example.com;m\r\n");
        job.salutationEnabled = c.enabled;
        job.salutationTemplate = c.salutation;
        const RunSummary summary = run(job);
        EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
        ASSERT_FALSE(server.mails().empty());
        EXPECT_EQ(checkMail(server.mails().back().raw).body, c.start + utf8(kBody) + "\n");
    }
    // Without a folder for it no copy is kept anywhere.
    EXPECT_EQ(
        QDir(QString::fromStdString(dir.path())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("Email.log")});
}

// Cancelled before it began, a run sends, logs and keeps nothing.
TEST_F(MailMergeRunTest, CancelBeforeTheRunSendsNothing) {
    SmtpTestServer server;
    for (const bool list : {true, false}) {
        SCOPED_TRACE(list ? "list" : "single address");
        MailMergeJob job = list ? listJob(server.port())
                                : singleJob(server.port(), QStringLiteral("einzel@example.com"));
        job.sentCopyFolder = sentFolder();
        beforeRun = [](MailMergeRun& mergeRun) { mergeRun.requestCancel(); };
        const RunSummary summary = run(job);
        EXPECT_TRUE(summary.cancelled);
        EXPECT_FALSE(summary.failed);
        EXPECT_EQ(summary.sent, 0);
        EXPECT_TRUE(events.empty());
    }
    EXPECT_TRUE(server.mails().empty());
    EXPECT_TRUE(logLines().empty());
    EXPECT_FALSE(QFileInfo::exists(sentFolder()));
}

// Cancelled while the second of five mails is on its way: that mail is finished, the three
// after it are neither sent nor logged.
TEST_F(MailMergeRunTest, CancelDuringTheSecondMailLeavesThreeRowsUnsent) {
    SmtpTestServer server({false, {}});
    MailMergeJob job = listJob(server.port());
    job.smtp.auth = AuthMethod::None;
    job.recipients = recipients(kFiveRecipients);
    onEvent = [](MailMergeRun& mergeRun, const std::string& event) {
        if (event == "started 1 b2@example.com")
            mergeRun.requestCancel();
    };
    const RunSummary summary = run(job);

    EXPECT_TRUE(summary.cancelled);
    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.sent, 2);
    EXPECT_EQ(events, joined({sentEvents(0, "a1@example.com"), sentEvents(1, "b2@example.com")}));
    EXPECT_EQ(firstRecipients(server.mails()), fiveAddresses(0, 2));
    EXPECT_EQ(logLines().size(), 2u);
}

// On a worker thread the run's reports reach this thread queued, all of them, in order.
TEST_F(MailMergeRunTest, ARunOnAWorkerThreadReportsThroughQueuedSignals) {
    SmtpTestServer server;
    QThread worker;
    worker.start();
    auto* mergeRun = new MailMergeRun(listJob(server.port()), pacer);
    mergeRun->moveToThread(&worker);
    RunRecorder recorder(*mergeRun, Qt::AutoConnection);
    bool onlyThisThread = true;
    recorder.onEvent = [&](const std::string&) {
        onlyThisThread =
            onlyThisThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    QEventLoop loop;
    QObject::connect(mergeRun, &MailMergeRun::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    QTimer::singleShot(std::chrono::seconds(60), &loop, &QEventLoop::quit);
    QMetaObject::invokeMethod(
        mergeRun, [mergeRun] { mergeRun->run(); }, Qt::QueuedConnection);
    loop.exec();
    QCoreApplication::processEvents();
    worker.quit();
    worker.wait();
    delete mergeRun;

    ASSERT_TRUE(recorder.summary.has_value()) << "no finished() within a minute";
    EXPECT_EQ(recorder.finishedCount, 1);
    EXPECT_FALSE(recorder.summary->failed) << utf8(recorder.summary->errorText);
    EXPECT_EQ(recorder.summary->sent, 3);
    EXPECT_TRUE(onlyThisThread);
    EXPECT_EQ(recorder.events,
              joined({sentEvents(0, "anna@example.com"), sentEvents(1, "bernd@example.com"),
                      sentEvents(2, "dieter@example.com")}));
    EXPECT_EQ(server.mails().size(), 3u);
}

} // namespace
} // namespace mergetest
