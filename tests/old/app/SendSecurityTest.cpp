#include "MailCheck.h"
#include "SendTestData.h"
#include "TlsTestServer.h"
#include "WindowFixture.h"

#include <QPlainTextEdit>
#include <QToolButton>
#include <memory>

namespace {

const std::string TwoRecipients = "Müller;Anna;anna@example.com;w\r\n"
                                  "Schmidt;Bernd;bernd@example.com;m\r\n";

} // namespace

// A window whose Mail.ini asks for an encrypted connection to a TLS test server.
class SendSecurityTest : public WindowTest {
protected:
    static void SetUpTestSuite() { certificates = std::make_unique<TlsTestCertificates>(); }
    static void TearDownTestSuite() { certificates.reset(); }

    void startOn(int port, int security, const std::string& caFile) {
        sendtest::writeMailIni(path("Mail.ini"), port, 1, "");
        TIniFile ini(path("Mail.ini"));
        ini.WriteString("Smtp", "ServerName", "localhost");
        ini.WriteInteger("Smtp", "Security", security);
        ini.WriteString("Smtp", "CAFile", caFile);
        ini.WriteString("Email", "Subject", "Rundbrief");
        // The salutation by first name, so each mail shows whose it is.
        ini.WriteInteger("Optionen", "Anrede", 0);
        start({write("Liste.csv", TwoRecipients)});
        ui().Memo->setPlainText(QStringLiteral("Grüße aus Köln."));
    }

    void sendToList() {
        prompter.answerConfirm(true);
        ui().senden->click();
    }

    static std::unique_ptr<TlsTestCertificates> certificates;
};

std::unique_ptr<TlsTestCertificates> SendSecurityTest::certificates;

// Both ways of encrypting carry a personalised mailing through a server that demands TLS.
TEST_F(SendSecurityTest, ListGoesThroughAServerThatDemandsTls) {
    for (const int security : {1, 2}) {
        SCOPED_TRACE(security);
        TlsTestServer::Options options;
        options.implicitTls = true;
        TlsTestServer server(*certificates, options);
        startOn(security == 1 ? server.port() : server.implicitPort(), security,
                certificates->pem("ca"));
        sendToList();
        EXPECT_TRUE(prompter.errors.isEmpty()) << prompter.errors.join('|').toStdString();
        const auto mails = server.mails();
        ASSERT_EQ(mails.size(), 2u);
        for (std::size_t i = 0; i < mails.size(); ++i) {
            EXPECT_TRUE(mails[i].authenticated);
            const MailSummary summary = CheckMail(mails[i].raw);
            EXPECT_EQ(summary.defects, std::vector<std::string>{});
            EXPECT_NE(summary.body.find("Grüße aus Köln."), std::string::npos);
        }
        EXPECT_NE(CheckMail(mails[0].raw).body.find("Anna"), std::string::npos);
        EXPECT_NE(CheckMail(mails[1].raw).body.find("Bernd"), std::string::npos);
        window.reset();
    }
}

// A certificate that is not trusted stops the run at the first mail with a German error.
TEST_F(SendSecurityTest, UntrustedServerStopsTheRunWithItsError) {
    TlsTestServer server(*certificates, {});
    startOn(server.port(), 1, certificates->pem("otherca"));
    sendToList();
    ASSERT_EQ(prompter.errors.size(), 1);
    EXPECT_TRUE(prompter.errors[0].startsWith(
        QStringLiteral("Das Zertifikat des Servers ist nicht vertrauenswürdig: ")))
        << prompter.errors[0].toStdString();
    EXPECT_TRUE(server.mails().empty());
}
