#pragma once

#include "ServerProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>
#include <vector>

// One mail as the real test server received it: the bytes after DATA (dots unstuffed) and
// the envelope.
struct ReceivedMail {
    std::string raw;
    std::string mailFrom;
    std::vector<std::string> rcptTos;
    bool authenticated = false;
    // The name after "ehlo" or "Helo" on the connection that carried the mail.
    std::string greeting;
    // Numbers the connections that carried mails, 1, 2, ... in the order their first mail came.
    int connection = 0;
};

// The mails a test server script stored in folder (NNNN.eml with its NNNN.json sidecar),
// oldest first; a mail counts once its sidecar exists.
std::vector<ReceivedMail> readReceivedMails(const TempDir& folder);

// A real SMTP server (aiosmtpd, tests/scripts/smtp_server.py) on 127.0.0.1 and a port the
// kernel picks, running as long as the object lives. It offers AUTH LOGIN with kUser and
// kPassword unless told otherwise, and keeps every accepted mail in a folder of its own.
class SmtpTestServer {
public:
    struct Options {
        bool auth = true;
        // Recipients answered with 550.
        std::vector<std::string> rejectRcpt;
        // Answer a greeting name that is neither dotted nor an address literal with 504.
        bool fqdnGreeting = false;
        // Recipients answered with 451 every time, and only the first time.
        std::vector<std::string> deferRcpt = {};
        std::vector<std::string> deferRcptOnce = {};
    };

    static constexpr const char* kUser = "tester";
    static constexpr const char* kPassword = "Geheim!42";

    // Throws when the server does not report its port within the time limit.
    explicit SmtpTestServer(const Options& options);
    SmtpTestServer() : SmtpTestServer(Options{}) {}
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    int port() const { return port_; }
    // Every complete mail received so far, oldest first.
    std::vector<ReceivedMail> mails() const;

private:
    TempDir dir_;
    std::unique_ptr<ServerProcess> process_;
    int port_ = 0;
};
