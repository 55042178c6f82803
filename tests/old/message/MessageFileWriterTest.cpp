/*
 * Checks that the text TIdMessageFileWriter produces for a message matches what an SMTP test
 * server on the loopback address stores after TIdSMTP sends the same message, apart from the
 * Message-ID. It also checks that this text parses without defects. SetUp builds one fixed message
 * for each test. The tests change its body and parts, then compare the writer's output with a
 * fresh send through Received.
 */
#include "HeaderTestSupport.h"
#include "IdGlobal.h"
#include "IdMessageFileWriter.h"
#include "IdSMTP.h"
#include "MailCheck.h"
#include "SmtpTestServer.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Messages written to a file and sent to a real server for comparison.
class MessageFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        message.From.SetText("Anna Absender <anna@example.org>");
        message.Recipients.Add("bert@example.org");
        message.Subject = "Vorschau";
        message.ContentType = "text/plain";
        message.Date = EncodeDateTime(2026, 12, 7, 10, 51, 43);
    }

    // What the server stores for the message, dots unstuffed by the server.
    std::string Received() {
        // Each call starts its own server, so the comparison sees only this send. The last stored
        // mail is taken, and an empty string stands for no mail arriving.
        SmtpTestServer server(SmtpTestServer::Options{false, {}});
        TIdSMTP smtp;
        smtp.Host = "127.0.0.1";
        smtp.Port = server.port();
        smtp.SetTimeout(10000);
        smtp.OpenConnection();
        smtp.SendMail(message);
        smtp.Close();
        const auto mails = server.mails();
        return mails.empty() ? std::string() : mails.back().raw;
    }

    ScopedHeaderEnvironment env;
    TempDir dir;
    TIdMessage message;
    TIdMessageFileWriter writer;
};

TEST_F(MessageFileWriterTest, TheFileHoldsWhatTheServerStores) {
    struct Case {
        const char* name;
        TStringList body;
        std::vector<std::string> attachments;
    };
    // Lone dots, dot-led lines and a 1200-character line go through both paths. The server
    // unstuffs dots, so the writer's file must hold the same unstuffed lines.
    const Case cases[] = {
        {"plain", {"Hallo Bert,", "", ".", "..zwei", ".x"}, {}},
        {"umlauts quoted", {"Grüße", ".Punkt am Anfang", std::string(1200, 'l')}, {}},
        {"attachments", {"Anbei", "."}, {"daten.bin", "Übersicht.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        message.Body = c.body;
        message.Parts.Clear();
        for (const std::string& name : c.attachments)
            message.Parts.AddAttachment(dir.write(name, ".\r\n." + name + std::string(300, '.')));
        const std::string file = writer.MessageText(message);
        // Message-ID is removed on both sides because every header build draws a new one.
        EXPECT_EQ(WithoutHeader(file, "Message-ID"), WithoutHeader(Received(), "Message-ID"));
        const MailSummary mail = CheckMail(file);
        EXPECT_EQ(mail.defects, std::vector<std::string>{});
        EXPECT_EQ(mail.header("Subject"), "Vorschau");
        EXPECT_EQ(mail.attachments.size(), c.attachments.size());
        EXPECT_EQ(mail.headerCount("Message-ID"), 1);
    }
}

TEST_F(MessageFileWriterTest, NoDataEndMarkerAndOnlyTheOneDotOfALoneDotLine) {
    message.Body = {"a", ".", "b"};
    const std::string file = writer.MessageText(message);
    // The last 11 characters are CR LF a CR LF . CR LF b CR LF. The lone dot line keeps a single
    // dot, and no terminating dot line follows the body.
    EXPECT_EQ(file.substr(file.size() - 11), "\r\na\r\n.\r\nb\r\n");
    // Writing twice gives two complete texts, not one grown text.
    EXPECT_EQ(WithoutHeader(writer.MessageText(message), "Message-ID"),
              WithoutHeader(file, "Message-ID"));
}

} // namespace
