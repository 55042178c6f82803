/*
 * Starts the Python SMTP script with one flag per option and reads its port from the first line it
 * prints. Each address becomes its own flag and value pair, so rejectRcpt {"a","b"} gives
 * "--reject-rcpt a --reject-rcpt b". Mails are read back from the files the script leaves in the
 * same temporary folder, so mails() sees each mail whose sidecar already exists when it is called.
 */
#include "SmtpTestServer.h"

#include "PythonRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

SmtpTestServer::SmtpTestServer(const Options& options) {
    std::vector<std::string> argv{SERIENMAIL_TEST_PYTHON, testScriptPath("smtp_server.py"),
                                  dir_.path()};
    if (!options.auth)
        argv.emplace_back("--no-auth");
    for (const auto& address : options.rejectRcpt) {
        argv.emplace_back("--reject-rcpt");
        argv.push_back(address);
    }
    if (options.fqdnGreeting)
        argv.emplace_back("--fqdn-greeting");
    for (const auto& address : options.deferRcpt) {
        argv.emplace_back("--defer-rcpt");
        argv.push_back(address);
    }
    for (const auto& address : options.deferRcptOnce) {
        argv.emplace_back("--defer-rcpt-once");
        argv.push_back(address);
    }
    process_ = std::make_unique<ServerProcess>(argv, dir_.file("server.log"));
    try {
        // stoi throws on a line without leading digits, the empty line included, and the rethrow
        // carries that line and the server log.
        port_ = std::stoi(process_->readyLine());
    } catch (const std::exception&) {
        throw std::runtime_error("SMTP test server did not start: " + process_->readyLine() + " " +
                                 TempDir::read(dir_.file("server.log")));
    }
}

std::vector<ReceivedMail> SmtpTestServer::mails() const {
    return readReceivedMails(dir_);
}

std::vector<ReceivedMail> readReceivedMails(const TempDir& folder) {
    std::vector<ReceivedMail> result;
    // Names run 0001, 0002 and so on (12345 keeps its five digits), and the loop stops at the
    // first missing sidecar, so a gap ends the list.
    for (int n = 1;; ++n) {
        char base[16];
        std::snprintf(base, sizeof base, "%04d", n);
        const std::string sidecar = folder.file(std::string(base) + ".json");
        if (!std::filesystem::exists(sidecar))
            break;
        const std::string json = TempDir::read(sidecar);
        // Malformed JSON gives an empty object, and absent keys read as "", false or 0.
        const QJsonObject envelope =
            QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
        ReceivedMail mail;
        mail.raw = TempDir::read(folder.file(std::string(base) + ".eml"));
        mail.mailFrom = envelope.value("mail_from").toString().toStdString();
        for (const auto& rcpt : envelope.value("rcpt_tos").toArray())
            mail.rcptTos.push_back(rcpt.toString().toStdString());
        mail.authenticated = envelope.value("authenticated").toBool();
        mail.greeting = envelope.value("greeting").toString().toStdString();
        mail.connection = envelope.value("connection").toInt();
        result.push_back(std::move(mail));
    }
    return result;
}
