// Sending N mails, one connection each, plain and over STARTTLS, to a local sink, to show
// what encryption costs per mail. Goal: TLS costs at most 3x the plain per-mail time.
//
// The sink runs in this process (a thread, OpenSSL on its side too) so that both figures
// measure the client and the wire rather than a slow server; it accepts every command and
// keeps nothing. Run through bench/smtp_tls.sh, which makes the certificates.
#include "Loopback.h"
#include "SendOneMail.h"

#include "mime/Message.h"
#include "smtp/SmtpClient.h"
#include "smtp/SmtpSettings.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using serienmail::smtp::TlsMode;

std::string caFile;
std::string certFile;
std::string keyFile;

// Body lines of the benchmark mail: about 2 KiB, as a short personal letter.
constexpr int kBodyLines = 30;
constexpr int kMailsPerRun = 1000;

// Reads CR LF lines from a plain socket or, after STARTTLS, through OpenSSL.
class SinkConnection {
public:
    SinkConnection(int fd, SSL_CTX* ctx) : fd_(fd), ctx_(ctx) {}
    ~SinkConnection() {
        if (ssl_ != nullptr) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        ::close(fd_);
    }

    // With implicit, TLS starts before the greeting.
    void serve(bool implicit) {
        if (implicit && !startTls())
            return;
        send("220 sink ESMTP\r\n");
        for (std::string line; readLine(line);) {
            const std::string verb = upper(line.substr(0, 4));
            if (verb == "EHLO")
                send(ssl_ ? "250-sink\r\n250 8BITMIME\r\n"
                          : "250-sink\r\n250-STARTTLS\r\n250 8BITMIME\r\n");
            else if (verb == "STAR") {
                send("220 go ahead\r\n");
                if (!startTls())
                    return;
            } else if (verb == "DATA") {
                send("354 go\r\n");
                while (readLine(line) && line != ".") {
                }
                send("250 ok\r\n");
            } else if (verb == "QUIT") {
                send("221 bye\r\n");
                return;
            } else
                send("250 ok\r\n");
        }
    }

private:
    static std::string upper(std::string text) {
        for (auto& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

    bool startTls() {
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        return SSL_accept(ssl_) == 1;
    }

    void send(const std::string& text) {
        if (ssl_ != nullptr)
            SSL_write(ssl_, text.data(), static_cast<int>(text.size()));
        else
            ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
    }

    bool readLine(std::string& line) {
        for (;;) {
            const auto end = buffer_.find('\n', start_);
            if (end != std::string::npos) {
                line.assign(buffer_, start_, end - start_);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                start_ = end + 1;
                return true;
            }
            buffer_.erase(0, start_);
            start_ = 0;
            char chunk[16384];
            const int got = ssl_ != nullptr ? SSL_read(ssl_, chunk, sizeof chunk)
                                            : static_cast<int>(::recv(fd_, chunk, sizeof chunk, 0));
            if (got <= 0)
                return false;
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }

    int fd_;
    SSL_CTX* ctx_;
    SSL* ssl_ = nullptr;
    std::string buffer_;
    size_t start_ = 0;
};

// Serves connections one after the other until stopped.
class Sink {
public:
    explicit Sink(bool implicit) : implicit_(implicit) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(ctx_, certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            std::abort();
        // Reads whole chunks from the socket, as a server's buffered input does.
        SSL_CTX_set_read_ahead(ctx_, 1);
        listener_ = listenOnLoopback(64, port_);
        thread_ = std::thread([this] { run(); });
    }
    ~Sink() {
        stopping_ = true;
        thread_.join();
        ::close(listener_);
        SSL_CTX_free(ctx_);
    }
    int port() const { return port_; }

private:
    void run() {
        while (!stopping_) {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            const int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            SinkConnection(client, ctx_).serve(implicit_);
        }
    }

    bool implicit_;
    SSL_CTX* ctx_ = nullptr;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

serienmail::mime::Message makeMessage() {
    serienmail::mime::Message message;
    message.from.address = "absender@example.org";
    message.recipients.add().address = "empfaenger@example.org";
    message.subject = "Rundschreiben";
    message.contentType = "text/plain";
    for (int i = 0; i < kBodyLines; ++i)
        message.body.push_back("Eine Zeile des Rundschreibens mit etwas Text, Nummer " +
                               std::to_string(i) + ".");
    return message;
}

void sendMails(benchmark::State& state, TlsMode tls) {
    Sink sink(tls == TlsMode::Implicit);
    serienmail::smtp::SmtpSettings settings;
    settings.host = "localhost";
    settings.port = sink.port();
    settings.tls = tls;
    settings.caFile = caFile;
    serienmail::smtp::SmtpClient client(settings);
    const serienmail::mime::Message message = makeMessage();
    for (auto _ : state) {
        for (int i = 0; i < kMailsPerRun; ++i) {
            sendOneMail(client, message);
        }
    }
    state.counters["mails_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kMailsPerRun, benchmark::Counter::kIsRate);
}

void plainMails(benchmark::State& state) {
    sendMails(state, TlsMode::None);
}
BENCHMARK(plainMails)->Unit(benchmark::kMillisecond)->UseRealTime();

void startTlsMails(benchmark::State& state) {
    sendMails(state, TlsMode::StartTls);
}
BENCHMARK(startTlsMails)->Unit(benchmark::kMillisecond)->UseRealTime();

void implicitTlsMails(benchmark::State& state) {
    sendMails(state, TlsMode::Implicit);
}
BENCHMARK(implicitTlsMails)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// bench_smtp_tls CA.pem SERVER.pem SERVER.key [benchmark options]
int main(int argc, char** argv) {
    if (argc < 4)
        return 2;
    // The sink writes its last reply after the client has gone, as servers do.
    std::signal(SIGPIPE, SIG_IGN);
    caFile = argv[1];
    certFile = argv[2];
    keyFile = argv[3];
    argv[3] = argv[0];
    argc -= 3;
    argv += 3;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
