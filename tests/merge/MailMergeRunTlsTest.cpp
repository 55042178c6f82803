#include "MailCheck.h"
#include "MergeRunFixture.h"
#include "TlsTestServer.h"

#include <map>
#include <memory>

namespace mergetest {
namespace {

using serienmail::smtp::TlsMode;

// A list run to a TLS test server, addressed by the name its certificate holds, each mail
// greeting its recipient by first name so that every mail shows whose it is.
class MailMergeRunTlsTest : public MergeRunTest {
protected:
    static void SetUpTestSuite() { certificates = std::make_unique<TlsTestCertificates>(); }
    static void TearDownTestSuite() { certificates.reset(); }

    MailMergeJob tlsJob(int port, TlsMode tls, const std::string& caFile) const {
        MailMergeJob job = listJob(port);
        job.smtp.host = "localhost";
        job.smtp.tls = tls;
        job.smtp.caFile = caFile;
        job.recipients = recipients("Müller;Anna;anna@example.com;w\r\n"
                                    "Schmidt;Bernd;bernd@example.com;m\r\n");
        job.salutationTemplate = QStringLiteral("Hallo %Vorname,");
        job.bodyText = QStringLiteral("Grüße aus Köln.");
        return job;
    }

    static std::unique_ptr<TlsTestCertificates> certificates;
};

std::unique_ptr<TlsTestCertificates> MailMergeRunTlsTest::certificates;

// Both ways of encrypting carry a personalised mailing through a server that demands TLS.
TEST_F(MailMergeRunTlsTest, ListGoesThroughAServerThatDemandsTls) {
    for (const TlsMode tls : {TlsMode::StartTls, TlsMode::Implicit}) {
        SCOPED_TRACE(static_cast<int>(tls));
        TlsTestServer::Options options;
        options.implicitTls = true;
        TlsTestServer server(*certificates, options);
        const int port = tls == TlsMode::StartTls ? server.port() : server.implicitPort();
        const RunSummary summary = run(tlsJob(port, tls, certificates->pem("ca")));

        EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
        EXPECT_EQ(summary.sent, 2);
        const std::vector<ReceivedMail> mails = server.mails();
        ASSERT_EQ(mails.size(), 2u);
        const char* const names[] = {"Anna", "Bernd"};
        for (std::size_t i = 0; i < mails.size(); ++i) {
            EXPECT_TRUE(mails[i].authenticated);
            const MailSummary parsed = checkMail(mails[i].raw);
            EXPECT_EQ(parsed.defects, std::vector<std::string>{});
            EXPECT_EQ(parsed.body, "Hallo " + std::string(names[i]) + ",\n\nGrüße aus Köln.\n");
        }
    }
}

// A certificate that is not trusted stops the run at the first mail with a German error.
TEST_F(MailMergeRunTlsTest, UntrustedServerStopsTheRunWithItsError) {
    TlsTestServer server(*certificates, {});
    const RunSummary summary =
        run(tlsJob(server.port(), TlsMode::StartTls, certificates->pem("otherca")));

    EXPECT_TRUE(summary.failed);
    EXPECT_TRUE(summary.errorText.startsWith(
        QStringLiteral("Das Zertifikat des Servers ist nicht vertrauenswürdig: ")))
        << utf8(summary.errorText);
    EXPECT_EQ(summary.failedRow, 0);
    EXPECT_EQ(summary.sent, 0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "started 0 anna@example.com");
    EXPECT_EQ(events[1], "failed 0 anna@example.com | " + utf8(summary.errorText));
    EXPECT_TRUE(server.mails().empty());
}

// Fifty mails, twenty per connection, through STARTTLS and a login: three connections, three
// logins, every mail whole and addressed to its own row.
TEST_F(MailMergeRunTlsTest, ManyMailsShareFewEncryptedConnections) {
    TlsTestServer::Options options;
    options.pipelining = true;
    TlsTestServer server(*certificates, options);
    MailMergeJob job = tlsJob(server.port(), TlsMode::StartTls, certificates->pem("ca"));
    std::string list;
    for (int row = 0; row < 50; ++row)
        list +=
            "Name;Person" + std::to_string(row) + ";p" + std::to_string(row) + "@example.com;m\r\n";
    job.recipients = recipients(list);
    job.mailsPerConnection = 20;
    const RunSummary summary = run(job);

    EXPECT_FALSE(summary.failed) << utf8(summary.errorText);
    EXPECT_EQ(summary.sent, 50);
    const std::vector<ReceivedMail> mails = server.mails();
    ASSERT_EQ(mails.size(), 50u);
    std::map<int, int> mailsPerConnection;
    for (std::size_t row = 0; row < mails.size(); ++row) {
        EXPECT_TRUE(mails[row].authenticated);
        ++mailsPerConnection[mails[row].connection];
        const MailSummary parsed = checkMail(mails[row].raw);
        EXPECT_EQ(parsed.defects, std::vector<std::string>{});
        EXPECT_EQ(parsed.body, "Hallo Person" + std::to_string(row) + ",\n\nGrüße aus Köln.\n");
    }
    EXPECT_EQ(mailsPerConnection, (std::map<int, int>{{1, 20}, {2, 20}, {3, 10}}));
}

} // namespace
} // namespace mergetest
