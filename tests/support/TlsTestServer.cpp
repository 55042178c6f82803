#include "TlsTestServer.h"

#include "PythonRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kCertificateLimitSeconds = 60;
constexpr int kStartLimitMs = 15000;
constexpr int kStopLimitMs = 5000;

// Reads the first line the server prints (its ports), waiting at most the start limit.
std::string readFirstLine(int fd) {
    std::string line;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        char buf[64];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, static_cast<size_t>(n));
    }
    return line;
}

bool waitForExit(pid_t pid, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        ::poll(nullptr, 0, 20);
    }
    return false;
}

std::vector<std::string> serverArguments(const TlsTestCertificates& certificates,
                                         const TlsTestServer::Options& options,
                                         const std::string& outdir) {
    std::vector<std::string> argv{SERIENMAIL_TEST_PYTHON,
                                  TestScriptPath("smtp_tls_server.py"),
                                  outdir,
                                  "--cert",
                                  certificates.pem(options.certificate),
                                  "--key",
                                  certificates.key(options.certificate),
                                  "--auth",
                                  options.auth};
    if (options.noStartTls)
        argv.emplace_back("--no-starttls");
    if (options.implicitTls)
        argv.emplace_back("--implicit");
    if (options.dropHandshake)
        argv.emplace_back("--drop-handshake");
    return argv;
}

} // namespace

TlsTestCertificates::TlsTestCertificates() {
    const auto made =
        RunPythonScript("make_tls_certs.py", {}, {dir_.path()}, kCertificateLimitSeconds);
    if (made.exitCode != 0)
        throw std::runtime_error("making test certificates failed: " + made.err);
}

TlsTestServer::TlsTestServer(const TlsTestCertificates& certificates, const Options& options) {
    std::vector<std::string> argv = serverArguments(certificates, options, dir_.path());
    const std::string errorLog = dir_.file("server.log");
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        const int err = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err >= 0)
            ::dup2(err, 2);
        for (int fd : {in[0], in[1], out[0], out[1]})
            ::close(fd);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdinFd_ = in[1];
    const std::string line = readFirstLine(out[0]);
    ::close(out[0]);
    std::istringstream numbers(line);
    for (int port; numbers >> port;)
        ports_.push_back(port);
    if (ports_.size() != (options.implicitTls ? 2u : 1u)) {
        stop();
        throw std::runtime_error("TLS test server did not start: " + line);
    }
}

TlsTestServer::~TlsTestServer() {
    stop();
}

// Closing its standard input ends the server; a server that does not go is killed.
void TlsTestServer::stop() {
    if (stdinFd_ >= 0) {
        ::close(stdinFd_);
        stdinFd_ = -1;
    }
    if (pid_ > 0) {
        if (!waitForExit(pid_, kStopLimitMs)) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
}

std::vector<ReceivedMail> TlsTestServer::mails() const {
    std::vector<ReceivedMail> result;
    for (int n = 1;; ++n) {
        char base[16];
        std::snprintf(base, sizeof base, "%04d", n);
        const std::string sidecar = dir_.file(std::string(base) + ".json");
        if (!std::filesystem::exists(sidecar))
            break;
        const QJsonObject envelope =
            QJsonDocument::fromJson(QByteArray::fromStdString(TempDir::read(sidecar))).object();
        ReceivedMail mail;
        mail.raw = TempDir::read(dir_.file(std::string(base) + ".eml"));
        mail.mailFrom = envelope.value("mail_from").toString().toStdString();
        for (const auto& rcpt : envelope.value("rcpt_tos").toArray())
            mail.rcptTos.push_back(rcpt.toString().toStdString());
        mail.authenticated = envelope.value("authenticated").toBool();
        result.push_back(std::move(mail));
    }
    return result;
}
