/*
 * Makes the test certificates by running a Python script, then starts the TLS server script with a
 * certificate and key picked by name, the auth mode and one flag per option that is set. The
 * server's first line lists its ports separated by blanks. That is one port, or two with
 * implicitTls, where the second is the one implicitPort returns.
 */
#include "TlsTestServer.h"

#include "PythonRunner.h"

#include <sstream>
#include <stdexcept>

namespace {

constexpr int kCertificateLimitSeconds = 60;

std::vector<std::string> serverArguments(const TlsTestCertificates& certificates,
                                         const TlsTestServer::Options& options,
                                         const std::string& outdir) {
    std::vector<std::string> argv{SERIENMAIL_TEST_PYTHON,
                                  testScriptPath("smtp_tls_server.py"),
                                  outdir,
                                  "--cert",
                                  certificates.pem(options.certificate),
                                  "--key",
                                  certificates.key(options.certificate),
                                  "--auth",
                                  options.auth};
    if (options.implicitTls)
        argv.emplace_back("--implicit");
    if (options.dropHandshake)
        argv.emplace_back("--drop-handshake");
    if (options.injectAfterStartTls)
        argv.emplace_back("--inject-after-starttls");
    if (options.pipelining)
        argv.emplace_back("--pipelining");
    return argv;
}

} // namespace

TlsTestCertificates::TlsTestCertificates() {
    const auto made =
        runPythonScript("make_tls_certs.py", {}, {dir_.path()}, kCertificateLimitSeconds);
    // A non-zero exit code throws with the script's error output.
    if (made.exitCode != 0)
        throw std::runtime_error("making test certificates failed: " + made.err);
}

TlsTestServer::TlsTestServer(const TlsTestCertificates& certificates, const Options& options)
    : process_(serverArguments(certificates, options, dir_.path()), dir_.file("server.log")) {
    std::istringstream numbers(process_.readyLine());
    // Numbers are read up to the first non-number, so "25001 25002" gives two ports and "25001 x
    // 25002" only one.
    for (int port; numbers >> port;)
        ports_.push_back(port);
    if (ports_.size() != (options.implicitTls ? 2u : 1u))
        throw std::runtime_error("TLS test server did not start: " + process_.readyLine() + " " +
                                 TempDir::read(dir_.file("server.log")));
}

std::vector<ReceivedMail> TlsTestServer::mails() const {
    return readReceivedMails(dir_);
}
