#pragma once

#include "net/Deadline.h"
#include "net/Stream.h"
#include "net/TcpSocket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace serienmail::net {

class TlsContext;
class TlsStream;

// A blocking line-oriented client connection over a Stream: buffered line input with limits,
// line and byte output with optional write buffering, and the switch to TLS.
//
// Connecting, reading a line, reading a whole reply and the TLS handshake must each be done
// within timeout() (zero meaning no limit), however the peer spreads its bytes; so must each
// blocked send. Running out raises SocketError 10060. Any error of the
// connection itself (time out, socket error, the peer's close, a TLS failure, a line or reply
// too long) closes it before it is raised: isOpen() is false afterwards and nothing more is
// written. Errors about what the caller asked to send (CommandInjectionError) leave it open.
//
// Writes go to the stream at once unless a write buffer is open (beginWriteBuffer): then they
// collect and go out when the next write would reach kWriteBufferThreshold, on
// flushWriteBuffer() or endWriteBuffer(), and before any wait for input, so a request is
// complete on the wire before its reply is looked for. A write below the threshold always stays
// in the buffer until one of these. The bytes sent are the same either way.
class LineConnection {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{60000};
    // The most bytes one line may hold (a mail reply line is 512).
    static constexpr std::size_t kMaxLineLength = 1024 * 1024;
    // The most lines one reply may hold, blank ones included.
    static constexpr std::size_t kMaxReplyLines = 1000;
    // Bytes collected by an open write buffer before they go out on their own.
    static constexpr std::size_t kWriteBufferThreshold = 64 * 1024;

    // Not connected.
    LineConnection() = default;
    // Talks through a stream already connected.
    explicit LineConnection(std::unique_ptr<Stream> stream,
                            std::chrono::milliseconds timeout = kDefaultTimeout);
    ~LineConnection();
    LineConnection(LineConnection&&) noexcept;
    LineConnection& operator=(LineConnection&&) noexcept;
    LineConnection(const LineConnection&) = delete;
    LineConnection& operator=(const LineConnection&) = delete;

    // Connects in clear to host:port (TcpSocket::connect). Raises AlreadyConnected while open,
    // SocketError when connecting fails.
    void connect(const std::string& host, std::uint16_t port);
    // Runs the TLS handshake on the open connection (TlsStream): right after connect() for TLS
    // from the first byte, after the server agreed for STARTTLS. caFile is a PEM file of
    // trusted certificates, empty for the system's store. The trust anchors are kept for the
    // next connections with the same caFile, and with them the session to resume. Input
    // already buffered stays (see dropBufferedInput). Failures close the connection and raise
    // the TLS errors, SocketError, or ConnectionClosed when it was not open.
    void startTls(const std::string& host, const std::string& caFile);

    bool isOpen() const { return stream_ != nullptr; }
    bool tlsActive() const { return tlsStream() != nullptr; }
    // The TLS protocol negotiated ("TLSv1.3"), empty without TLS.
    std::string tlsProtocolVersion() const;
    // The TLS handshake resumed an earlier session to the same host and address.
    bool tlsSessionResumed() const;
    SocketAddress localAddress() const;
    SocketAddress peerAddress() const;

    std::chrono::milliseconds timeout() const { return timeout_; }
    void setTimeout(std::chrono::milliseconds timeout);

    // The next line without its LF (and a CR before it). Raises ConnectionClosed when the peer
    // closes before a whole line came, LineTooLong beyond kMaxLineLength, SocketError 10060
    // when the line is not complete within timeout().
    std::string readLine();
    // The next line of a reply that is not blank, trimmed of bytes up to 32 at both ends.
    // linesSoFar is the number of lines the reply already has: reaching kMaxReplyLines, or
    // more than kMaxReplyLines blank lines in a row, raises ReplyTooLong. The reply's time
    // limit starts with its first line (linesSoFar 0) and covers all of its lines.
    std::string readReplyLine(std::size_t linesSoFar = 0);

    // Raw bytes, unchanged. The target of a byte sink.
    void write(std::string_view bytes);
    // One protocol line: line plus CR LF. A line holding CR or LF raises CommandInjectionError
    // before anything is written.
    void writeLine(std::string_view line = {});
    // Every line checked first, then each written as by writeLine().
    void writeLines(const std::vector<std::string>& lines);

    void beginWriteBuffer();
    // Sends what has collected; buffering stays on.
    void flushWriteBuffer();
    // Sends what has collected and writes directly again.
    void endWriteBuffer();
    bool writeBuffering() const { return writeBuffering_; }

    // Bytes received and not yet read as lines.
    std::size_t bufferedCount() const { return input_.size() - inputStart_; }
    // Forgets them: after STARTTLS whatever came in clear must not pass for an encrypted answer.
    void dropBufferedInput();

    // Sends what the write buffer holds, says goodbye (TLS close_notify) and closes. Never
    // raises; safe when not open. The next connect() may follow.
    void close() noexcept;
    // Closes at once: what the write buffer holds is never sent, and there is no goodbye.
    void drop() noexcept { abandon(); }

private:
    // The stream when it is a TLS stream, else null.
    TlsStream* tlsStream() const;
    void requireOpen() const;
    // Closes without sending anything more.
    void abandon() noexcept;
    [[noreturn]] void fail(const std::exception_ptr& error);
    void sendNow(std::string_view bytes);
    std::string readLineBy(const Deadline& deadline);
    // Waits for input and appends one chunk to it.
    void receiveMore(const Deadline& deadline);
    std::string takeLine(std::size_t lineEnd);

    std::unique_ptr<Stream> stream_;
    std::shared_ptr<TlsContext> tlsContext_;
    std::chrono::milliseconds timeout_ = kDefaultTimeout;
    // Received bytes not yet consumed start at inputStart_.
    std::string input_;
    std::size_t inputStart_ = 0;
    // When the reply being read must be complete.
    Deadline replyDeadline_{kDefaultTimeout};
    std::string writeBuffer_;
    bool writeBuffering_ = false;
};

} // namespace serienmail::net
