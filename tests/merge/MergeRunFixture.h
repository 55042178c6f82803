#pragma once

#include "SmtpTestServer.h"
#include "TempDir.h"
#include "merge/MailMergeJob.h"
#include "merge/MailMergeRun.h"
#include "merge/RecipientListReader.h"
#include "merge/SendPacer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QObject>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// The mailing the run tests send: a sender with display name and reply address, the
// salutation "Sehr geehrte%m/w %Name," and three rows, one for each form of address.
namespace mergetest {

using serienmail::merge::MailMergeJob;
using serienmail::merge::MailMergeRun;
using serienmail::merge::RunSummary;
using serienmail::merge::SendPacer;

inline const char* const kSender = "absender@example.com";
inline const QString kBody = QStringLiteral("Liebe Grüße aus Köln.\n.Zeile mit Punkt\nEnde");
inline const QDateTime kMarchFifth(QDate(2007, 3, 5), QTime(9, 5, 0));

inline const std::string kThreeRecipients = "Müller;;anna@example.com;w\r\n"
                                            "Schmidt;Bernd;bernd@example.com;Herr\r\n"
                                            "Kunz;Dieter;dieter@example.com;x\r\n";

struct ExpectedMail {
    const char* address;
    const char* salutation;
    // The To line as a mail program shows it: the row's name with its address.
    const char* to;
};

inline const ExpectedMail kThreeMails[] = {
    {"anna@example.com", "Sehr geehrte Frau Müller,", "Müller <anna@example.com>"},
    {"bernd@example.com", "Sehr geehrter Herr Schmidt,", "Bernd Schmidt <bernd@example.com>"},
    {"dieter@example.com", "Sehr geehrte Damen und Herren,", "Dieter Kunz <dieter@example.com>"},
};

inline serienmail::merge::RecipientList recipients(const std::string& listFile) {
    return serienmail::merge::RecipientListReader().parse(QByteArray::fromStdString(listFile));
}

// The lines of a text such as Email.log, each without its CR LF.
inline std::vector<std::string> crLfLines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        result.push_back(line);
    }
    return result;
}

// The first recipient of every mail, in the order the server took them.
inline std::vector<std::string> firstRecipients(const std::vector<ReceivedMail>& mails) {
    std::vector<std::string> addresses;
    for (const ReceivedMail& mail : mails)
        addresses.push_back(mail.rcptTos.empty() ? std::string() : mail.rcptTos.front());
    return addresses;
}

// A data block as a server received it, with the transparency dots taken out again.
inline std::string unstuffed(const std::string& block) {
    std::string text;
    bool lineStart = true;
    for (const char c : block) {
        if (!(lineStart && c == '.'))
            text += c;
        lineStart = c == '\n';
    }
    return text;
}

inline std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// Every report of a run as a line of text, in the order the signals came:
// "started 0 anna@example.com", "sent 0 ...", "failed 1 ... | reason", "skipped 2 ... | reason",
// "waiting <text>".
// The connections are direct unless told otherwise; queued ones arrive on the thread that
// made the recorder.
class RunRecorder {
public:
    explicit RunRecorder(MailMergeRun& run, Qt::ConnectionType type = Qt::DirectConnection) {
        QObject::connect(
            &run, &MailMergeRun::mailStarted, &context_,
            [this](int row, const QString& address) { add("started", row, address); }, type);
        QObject::connect(
            &run, &MailMergeRun::mailSent, &context_,
            [this](int row, const QString& address) { add("sent", row, address); }, type);
        QObject::connect(
            &run, &MailMergeRun::mailFailed, &context_,
            [this](int row, const QString& address, const QString& reason) {
                add("failed", row, address + QStringLiteral(" | ") + reason);
            },
            type);
        QObject::connect(
            &run, &MailMergeRun::mailSkipped, &context_,
            [this](int row, const QString& address, const QString& reason) {
                add("skipped", row, address + QStringLiteral(" | ") + reason);
            },
            type);
        QObject::connect(
            &run, &MailMergeRun::waiting, &context_,
            [this](const QString& text) {
                waitingTexts.push_back(utf8(text));
                note("waiting " + utf8(text));
            },
            type);
        QObject::connect(
            &run, &MailMergeRun::finished, &context_,
            [this](const RunSummary& ended) {
                ++finishedCount;
                summary = ended;
            },
            type);
    }

    std::vector<std::string> events;
    std::vector<std::string> waitingTexts;
    std::optional<RunSummary> summary;
    int finishedCount = 0;
    // Called with every event as it is noted, on the thread that receives it.
    std::function<void(const std::string&)> onEvent;

private:
    void add(const char* what, int row, const QString& text) {
        note(std::string(what) + " " + std::to_string(row) + " " + utf8(text));
    }
    void note(const std::string& event) {
        events.push_back(event);
        if (onEvent)
            onEvent(event);
    }

    QObject context_;
};

// A temporary folder for Email.log and the sent copies, a pacer shared by the runs of a test,
// and a way to run a job to its end in this thread while acting on its reports.
class MergeRunTest : public testing::Test {
protected:
    // The mailing to three rows through a server on that port, logging in with the test
    // account, on a clock that stands on 5 March 2007, 9:05, without a sent copy.
    MailMergeJob listJob(int port) const {
        MailMergeJob job;
        job.smtp.host = "127.0.0.1";
        job.smtp.port = port;
        job.smtp.user = SmtpTestServer::kUser;
        job.smtp.password = SmtpTestServer::kPassword;
        job.smtp.auth = serienmail::smtp::AuthMethod::Login;
        job.smtp.timeout = std::chrono::seconds(20);
        job.senderAddress = QString::fromUtf8(kSender);
        job.senderName = QStringLiteral("Max Absender");
        job.replyTo = QStringLiteral("antwort@example.com");
        job.subject = QStringLiteral("Rundbrief");
        job.bodyText = kBody;
        job.salutationEnabled = true;
        job.salutationTemplate = QStringLiteral("Sehr geehrte%m/w %Name,");
        job.recipients = recipients(kThreeRecipients);
        job.logFile = QString::fromStdString(dir.file("Email.log"));
        job.clock = [] { return kMarchFifth; };
        return job;
    }

    // The same settings for one mail to a typed address.
    MailMergeJob singleJob(int port, const QString& address) const {
        MailMergeJob job = listJob(port);
        job.kind = MailMergeJob::Kind::SingleAddress;
        job.singleAddress = address;
        job.singleBody = kBody;
        return job;
    }

    // Runs the job in this thread; onEvent (when set) sees every report and the run.
    RunSummary run(const MailMergeJob& job) {
        MailMergeRun mergeRun(job, pacer);
        if (pause)
            mergeRun.setPause(pause);
        RunRecorder recorder(mergeRun);
        recorder.onEvent = [&](const std::string& event) {
            if (onEvent)
                onEvent(mergeRun, event);
        };
        if (beforeRun)
            beforeRun(mergeRun);
        mergeRun.run();
        events = recorder.events;
        waitingTexts = recorder.waitingTexts;
        EXPECT_EQ(recorder.finishedCount, 1);
        return recorder.summary.value_or(RunSummary{});
    }

    std::vector<std::string> logLines() const {
        const std::string path = dir.file("Email.log");
        return QFileInfo::exists(QString::fromStdString(path)) ? crLfLines(TempDir::read(path))
                                                               : std::vector<std::string>{};
    }

    TempDir dir;
    SendPacer pacer;
    MailMergeRun::Pause pause;
    std::function<void(MailMergeRun&)> beforeRun;
    std::function<void(MailMergeRun&, const std::string&)> onEvent;
    std::vector<std::string> events;
    std::vector<std::string> waitingTexts;
};

} // namespace mergetest
