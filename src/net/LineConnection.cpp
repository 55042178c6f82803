/*
 * Keeps received bytes in input_ and cuts lines from inputStart_ on, while output goes to the
 * stream directly or through writeBuffer_. receiveMore is the only wait for input, and it flushes
 * the write buffer first, so a request is on the wire before its reply is awaited. Failures of the
 * stream go through fail or abandon, which drop the stream before the error is raised.
 * readReplyLine keeps one Deadline in replyDeadline_ across all of a reply's lines.
 */
#include "net/LineConnection.h"

#include "net/ConnectionError.h"
#include "net/PlainStream.h"
#include "net/SocketError.h"
#include "net/TlsContext.h"
#include "net/TlsStream.h"

#include <algorithm>

namespace serienmail::net {

namespace {

// The most bytes one read from the stream asks for.
constexpr std::size_t kReceiveChunk = 32 * 1024;
// Consumed input is moved out of the buffer once it is this large and half of the buffer.
constexpr std::size_t kCompactThreshold = 64 * 1024;

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string trimControls(const std::string& text) {
    // Every byte up to and including space counts as blank, so CR, tab and other control bytes are
    // trimmed too.
    const auto isBlank = [](unsigned char c) { return c <= ' '; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    // On an all-blank line, first is at or past last, which yields the empty string.
    return first < last ? std::string(first, last) : std::string();
}

} // namespace

LineConnection::LineConnection(std::unique_ptr<Stream> stream, std::chrono::milliseconds timeout)
    : stream_(std::move(stream)), timeout_(timeout) {
    if (stream_)
        stream_->socket().setSendTimeout(timeout_);
}

LineConnection::~LineConnection() = default;
LineConnection::LineConnection(LineConnection&&) noexcept = default;
LineConnection& LineConnection::operator=(LineConnection&&) noexcept = default;

void LineConnection::connect(const std::string& host, std::uint16_t port) {
    if (isOpen())
        throw AlreadyConnected();
    input_.clear();
    inputStart_ = 0;
    writeBuffer_.clear();
    writeBuffering_ = false;
    TcpSocket socket = TcpSocket::connect(host, port, timeout_);
    socket.setSendTimeout(timeout_);
    stream_ = std::make_unique<PlainStream>(std::move(socket));
}

void LineConnection::startTls(const std::string& host, const std::string& caFile) {
    requireOpen();
    try {
        // The context is built anew only when caFile changes, so later connections with the same
        // file reuse it.
        if (!tlsContext_ || tlsContext_->caFile() != caFile)
            tlsContext_ = std::make_shared<TlsContext>(caFile);
        // The plain stream moves into the TLS stream; any failure here closes the connection
        // through fail and is rethrown.
        stream_ = std::make_unique<TlsStream>(std::move(stream_), tlsContext_, host, timeout_);
    } catch (...) {
        fail(std::current_exception());
    }
}

std::string LineConnection::tlsProtocolVersion() const {
    const TlsStream* tls = tlsStream();
    return tls ? tls->protocolVersion() : std::string();
}

bool LineConnection::tlsSessionResumed() const {
    const TlsStream* tls = tlsStream();
    return tls && tls->sessionResumed();
}

SocketAddress LineConnection::localAddress() const {
    requireOpen();
    return stream_->socket().localAddress();
}

SocketAddress LineConnection::peerAddress() const {
    requireOpen();
    return stream_->socket().peerAddress();
}

void LineConnection::setTimeout(std::chrono::milliseconds timeout) {
    timeout_ = timeout;
    if (stream_)
        stream_->socket().setSendTimeout(timeout_);
}

std::string LineConnection::readLine() {
    return readLineBy(Deadline(timeout_));
}

std::string LineConnection::readLineBy(const Deadline& deadline) {
    // Each pass searches only the newly received bytes, so a long partial line is not scanned
    // again for every chunk.
    std::size_t searchFrom = inputStart_;
    for (;;) {
        const auto lineEnd = input_.find('\n', searchFrom);
        if (lineEnd != std::string::npos) {
            // A complete line longer than kMaxLineLength is refused too, not only one that never
            // ends.
            if (lineEnd - inputStart_ > kMaxLineLength)
                break;
            return takeLine(lineEnd);
        }
        // There is no LF yet and more than the limit is already buffered, so reading stops before
        // receiving more.
        if (bufferedCount() > kMaxLineLength)
            break;
        searchFrom = input_.size();
        receiveMore(deadline);
    }
    abandon();
    throw LineTooLong();
}

std::string LineConnection::readReplyLine(std::size_t linesSoFar) {
    // Only the first line starts the reply's clock; later lines share what is left of it.
    if (linesSoFar == 0)
        replyDeadline_ = Deadline(timeout_);
    if (linesSoFar < kMaxReplyLines) {
        // blank runs from 0 to kMaxReplyLines inclusive, so kMaxReplyLines + 1 blank lines in a
        // row are read before the reply is refused.
        for (std::size_t blank = 0; blank <= kMaxReplyLines; ++blank) {
            std::string line = trimControls(readLineBy(replyDeadline_));
            if (!line.empty())
                return line;
        }
    }
    abandon();
    throw ReplyTooLong();
}

void LineConnection::write(std::string_view bytes) {
    if (bytes.empty())
        return;
    requireOpen();
    if (!writeBuffering_) {
        sendNow(bytes);
        return;
    }
    // What was collected goes first, so the last write stays back: a caller may still take it
    // back (drop()), as SMTP does with the "." that would end a mail.
    if (writeBuffer_.size() + bytes.size() >= kWriteBufferThreshold)
        flushWriteBuffer();
    if (bytes.size() >= kWriteBufferThreshold)
        sendNow(bytes);
    else
        writeBuffer_.append(bytes);
}

void LineConnection::writeLine(std::string_view line) {
    if (holdsLineBreak(line))
        throw CommandInjectionError();
    std::string text(line);
    text += "\r\n";
    write(text);
}

void LineConnection::writeLines(const std::vector<std::string>& lines) {
    if (std::any_of(lines.begin(), lines.end(),
                    [](const std::string& line) { return holdsLineBreak(line); }))
        throw CommandInjectionError();
    for (const auto& line : lines)
        writeLine(line);
}

void LineConnection::beginWriteBuffer() {
    writeBuffering_ = true;
}

void LineConnection::flushWriteBuffer() {
    if (writeBuffer_.empty())
        return;
    std::string sending;
    // The buffer is empty while sending, so a send that fails leaves nothing behind to go out
    // later.
    sending.swap(writeBuffer_);
    sendNow(sending);
    // Keep the buffer's capacity for the next request.
    sending.clear();
    writeBuffer_.swap(sending);
}

void LineConnection::endWriteBuffer() {
    flushWriteBuffer();
    writeBuffering_ = false;
}

void LineConnection::dropBufferedInput() {
    input_.clear();
    inputStart_ = 0;
}

void LineConnection::close() noexcept {
    if (stream_) {
        try {
            flushWriteBuffer();
        } catch (...) {
            // The connection goes away anyway; what could not be sent is lost with it.
        }
    }
    if (stream_)
        stream_->close();
    abandon();
}

TlsStream* LineConnection::tlsStream() const {
    return dynamic_cast<TlsStream*>(stream_.get());
}

void LineConnection::requireOpen() const {
    if (!isOpen())
        throw ConnectionClosed();
}

void LineConnection::abandon() noexcept {
    stream_.reset();
    writeBuffer_.clear();
    writeBuffering_ = false;
}

void LineConnection::fail(const std::exception_ptr& error) {
    // The stream is dropped first, so the caller sees the error only once the connection is
    // already closed.
    abandon();
    std::rethrow_exception(error);
}

void LineConnection::sendNow(std::string_view bytes) {
    requireOpen();
    try {
        stream_->write(bytes);
    } catch (...) {
        fail(std::current_exception());
    }
}

void LineConnection::receiveMore(const Deadline& deadline) {
    // Whatever is asked for has to be on the wire before its answer is looked for.
    flushWriteBuffer();
    requireOpen();
    std::size_t received = 0;
    try {
        stream_->flush();
        // The wait and the read both take the time left, so the read cannot outlast the deadline
        // either.
        if (!stream_->waitForInput(deadline.left()))
            throw SocketError(SocketError::kTimedOut);
        char chunk[kReceiveChunk];
        received = stream_->read(chunk, sizeof chunk, deadline.left());
        input_.append(chunk, received);
    } catch (const SocketError& error) {
        // A socket already shut down with input left over is a close like any other.
        if (error.number() != SocketError::kShutDown || bufferedCount() == 0)
            fail(std::current_exception());
    } catch (...) {
        fail(std::current_exception());
    }
    // Zero bytes means the peer closed; the connection is dropped, while input_ is left as it is.
    if (received == 0) {
        abandon();
        throw ConnectionClosed();
    }
}

std::string LineConnection::takeLine(std::size_t lineEnd) {
    std::size_t length = lineEnd - inputStart_;
    // A CR right before the LF is dropped, so both CR LF and a bare LF end a line.
    if (length > 0 && input_[lineEnd - 1] == '\r')
        --length;
    std::string line = input_.substr(inputStart_, length);
    inputStart_ = lineEnd + 1;
    if (inputStart_ == input_.size()) {
        input_.clear();
        inputStart_ = 0;
    } else if (inputStart_ >= kCompactThreshold && inputStart_ * 2 >= input_.size()) {
        input_.erase(0, inputStart_);
        inputStart_ = 0;
    }
    return line;
}

} // namespace serienmail::net
