/*
 * Implements a blocking connection whose received bytes collect in pendingInput_ from
 * pendingStart_ on. FillPendingInput adds one receive chunk at a time, and ReadLine, TakeFromInput
 * and DropFromInput consume them, compacting the string as they go. Output goes through
 * WriteBytes, either straight to SendNow or into writeBuffer_, which is flushed at a threshold,
 * before reads and on close. Replies are read as lines; the code of the last line is checked
 * against an accepted set. peerClosed_ is the shared closed flag: once it is set, CheckClosed
 * drops the socket and raises as asked, and an enabled intercept may take over sends and receives.
 */
#include "IdTCPConnection.h"

#include "IdAntiFreezeBase.h"
#include "IdIntercept.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <limits>
#include <vector>

namespace {

// Starting size of receiveChunk_, and so of the most bytes one receive call asks for.
constexpr int DefaultRecvBufferSize = 32768;
// Consumed input is moved out of the buffer once it is this large and half of the buffer.
constexpr size_t CompactThreshold = 64 * 1024;
// The most bytes handed to one platform send call.
constexpr size_t MaxSendCall = 1024 * 1024 * 1024;
// The most bytes handed to one send call while a hook is active: after a wait for room, a
// piece of this size goes out without blocking for long.
constexpr int HookedSendPiece = 16 * 1024;

// Case-insensitive prefix test; toupper gets unsigned char values, so bytes above 127 are valid
// arguments. Example: "+ok ready" starts with "+OK".
bool StartsWithIgnoringCase(const std::string& text, const std::string& head) {
    return text.size() >= head.size() &&
           std::equal(head.begin(), head.end(), text.begin(), [](unsigned char a, unsigned char b) {
               return std::toupper(a) == std::toupper(b);
           });
}

// Drops every byte up to 32 (controls and space) at both ends. For an all-blank text, first is the
// end and last is the beginning, so the check yields an empty string.
std::string TrimControls(const std::string& text) {
    const auto isBlank = [](unsigned char c) { return c <= ' '; };
    const auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    return first < last ? std::string(first, last) : std::string();
}

// +OK is 1, -ERR is 0, otherwise the number of the first three characters or 0.
int ReplyCodeOf(const std::string& line) {
    if (StartsWithIgnoringCase(line, "+OK"))
        return 1;
    if (StartsWithIgnoringCase(line, "-ERR"))
        return 0;
    // Examples: "250 OK" gives 250; "25x" parses only two characters and gives 0; " 25" is refused
    // for its leading space; "abc" and "" make stoi throw and give 0; a two-character "25" gives
    // 25.
    const std::string digits = line.substr(0, 3);
    size_t used = 0;
    try {
        const int code = std::stoi(digits, &used);
        return used == digits.size() && !std::isspace(static_cast<unsigned char>(digits[0])) ? code
                                                                                             : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// WriteLine and WriteLines refuse any text in which this finds CR or LF.
bool HoldsLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

} // namespace

TIdTCPConnection::TIdTCPConnection() : receiveChunk_(DefaultRecvBufferSize) {}

// Detaches the intercept so that it no longer refers to this connection.
TIdTCPConnection::~TIdTCPConnection() {
    if (intercept_ != nullptr)
        intercept_->attachedTo_ = nullptr;
}

int TIdTCPConnection::RecvBufferSize() const {
    return static_cast<int>(receiveChunk_.size());
}

void TIdTCPConnection::SetRecvBufferSize(int size) {
    // A size of 0 or below becomes 1.
    receiveChunk_.resize(static_cast<size_t>(std::max(1, size)));
}

// An intercept is attached to at most one connection: the current one is released, and the new one
// is taken from its previous owner first. Clearing it also disables interception, so
// interceptEnabled_ always implies a non-null intercept_, which DropConnection and the send and
// receive paths rely on when they use it unchecked.
void TIdTCPConnection::SetIntercept(TIdConnectionIntercept* intercept) {
    if (intercept_ != nullptr)
        intercept_->attachedTo_ = nullptr;
    if (intercept != nullptr && intercept->attachedTo_ != nullptr && intercept->attachedTo_ != this)
        intercept->attachedTo_->SetIntercept(nullptr);
    intercept_ = intercept;
    if (intercept_ != nullptr)
        intercept_->attachedTo_ = this;
    else
        interceptEnabled_ = false;
}

void TIdTCPConnection::SetInterceptEnabled(bool enabled) {
    if (enabled && intercept_ == nullptr)
        throw EIdInterceptPropIsNil();
    interceptEnabled_ = enabled;
}

std::string TIdTCPConnection::LastReplyLine() const {
    return replyLines_.empty() ? std::string() : replyLines_.back();
}

void TIdTCPConnection::Close() {
    DropConnection();
}

bool TIdTCPConnection::IsConnected() {
    // Drops the socket if the peer's close was seen, without raising, so IsOpen then answers
    // false.
    CheckClosed(false, false);
    return socketHandle_.IsOpen();
}

void TIdTCPConnection::DropConnection() {
    // Collected output is sent before closing unless the peer has closed; a send error here is
    // swallowed.
    if (socketHandle_.IsOpen() && !peerClosed_ && !writeBuffer_.empty()) {
        try {
            FlushWriteBuffer();
        } catch (const EIdException&) {
            // The connection goes away anyway; what could not be sent is lost with it.
        }
    }
    writeBuffer_.clear();
    writeBuffering_ = false;
    if (socketHandle_.IsOpen()) {
        ReportStatus(StatusDisconnecting, socketHandle_.RemoteIP);
        // Setting peerClosed_ makes later CheckClosed calls treat the connection as closed. Status
        // events and OnDisconnected happen only when a socket was open, but an enabled intercept
        // is told of every drop.
        socketHandle_.ReleaseSocket(true);
        peerClosed_ = true;
        ReportStatus(StatusDisconnected, socketHandle_.RemoteIP);
        FireDisconnected();
    }
    if (interceptEnabled_)
        intercept_->Disconnect();
}

// Returns quietly while the socket is open and no close was seen. Otherwise it drops the socket
// and raises only if asked and no input is buffered, unless ignoreBuffered. Example: the peer
// closed with 10 bytes buffered; CheckClosed(true, false) returns so they can be read.
void TIdTCPConnection::CheckClosed(bool raiseIfClosed, bool ignoreBuffered) {
    if (!peerClosed_ && socketHandle_.IsOpen())
        return;
    if (socketHandle_.IsOpen())
        DropConnection();
    if ((BufferedCount() == 0 || ignoreBuffered) && raiseIfClosed)
        throw EIdConnClosedGracefully();
}

int TIdTCPConnection::SendCommand(const std::string& line, const TIdReplyCodes& accepted) {
    // A line of the single byte 0 sends nothing and only reads the reply.
    if (line != std::string(1, '\0'))
        WriteLine(line);
    return ReadReply(accepted);
}

int TIdTCPConnection::SendCommand(const std::string& line, int accepted) {
    return SendCommand(line, accepted == -1 ? TIdReplyCodes{} : TIdReplyCodes{accepted});
}

int TIdTCPConnection::ReadReply(const TIdReplyCodes& accepted) {
    replyLines_.clear();
    replyLines_.push_back(ReadNonEmptyLine());
    const std::string first = replyLines_.front();
    // A multi-line reply starts "250-" and ends at a line starting "250 " (in any case) or shorter
    // than 4 bytes. Example: "250-a", "250-b", "250 c" gives three lines and the code of "250 c".
    // Reaching IdMaxReplyLines lines drops the connection.
    if (first.size() > 3 && first[3] == '-') {
        const std::string endMarker = first.substr(0, 3) + " ";
        for (;;) {
            if (replyLines_.size() >= static_cast<size_t>(IdMaxReplyLines)) {
                DropConnection();
                throw EIdReplyTooLong();
            }
            replyLines_.push_back(ReadNonEmptyLine());
            const auto& line = replyLines_.back();
            if (line.size() < 4 || StartsWithIgnoringCase(line, endMarker))
                break;
        }
    }
    lastReplyCode_ = ReplyCodeOf(replyLines_.back());
    return CheckReplyCode(lastReplyCode_, accepted);
}

int TIdTCPConnection::ReadReply(int accepted) {
    return ReadReply(accepted == -1 ? TIdReplyCodes{} : TIdReplyCodes{accepted});
}

int TIdTCPConnection::CheckReplyCode(int code, const TIdReplyCodes& accepted) {
    // An empty set accepts any code; a refused code raises with the last reply line.
    if (!accepted.empty() && accepted.count(code) == 0)
        RaiseReplyError();
    return code;
}

void TIdTCPConnection::RaiseReplyError() {
    throw EIdProtocolReplyError(lastReplyCode_, LastReplyLine());
}

std::string TIdTCPConnection::ReadLine(const std::string& terminator, int timeoutMs) {
    // Only the default terminator also strips a CR before the LF.
    const std::string wanted = terminator.empty() ? std::string("\n") : terminator;
    lineTimedOut_ = false;
    // Whatever is asked for has to be on the wire before its answer is looked for.
    if (socketHandle_.IsOpen() && !peerClosed_)
        FlushWriteBuffer();
    // Offset past pendingStart_ from which the next search starts, so bytes already searched are
    // not scanned again.
    size_t searchFrom = 0;
    for (;;) {
        const auto found = pendingInput_.find(wanted, pendingStart_ + searchFrom);
        if (found != std::string::npos) {
            const size_t length = found - pendingStart_;
            // A terminator found too far in still counts as an over-long line.
            if (length > IdMaxLineLength)
                break;
            // Consumes the line and its terminator, then cuts the terminator off.
            std::string line = TakeFromInput(length + wanted.size());
            line.resize(length);
            if (terminator.empty() && !line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        if (BufferedCount() > IdMaxLineLength)
            break;
        // Example: with terminator "\r\n" and 100 bytes buffered, the next search starts at 99, so
        // a CR at 99 followed by an LF in the next chunk is still found.
        searchFrom = BufferedCount() >= wanted.size() ? BufferedCount() - wanted.size() + 1 : 0;
        // With ignoreBuffered true, a closed peer raises here even if a partial line is buffered,
        // because it holds no terminator.
        CheckClosed(true, true);
        // A 0 return ends the read with an empty line and LineTimedOut set.
        if (FillPendingInput(true, timeoutMs) == 0) {
            lineTimedOut_ = true;
            return {};
        }
    }
    DropConnection();
    throw EIdLineTooLong();
}

std::string TIdTCPConnection::ReadNonEmptyLine() {
    // Allows up to IdMaxReplyLines + 1 blank lines before giving up.
    for (int blank = 0; blank <= IdMaxReplyLines; ++blank) {
        std::string line = TrimControls(ReadLine());
        if (!line.empty())
            return line;
    }
    DropConnection();
    throw EIdReplyTooLong();
}

void TIdTCPConnection::WriteText(const std::string& text) {
    // Empty text writes nothing and does not check for a close.
    if (!text.empty())
        WriteBytes(text.data(), static_cast<std::ptrdiff_t>(text.size()));
}

void TIdTCPConnection::WriteLine(const std::string& text) {
    if (HoldsLineBreak(text))
        throw EIdCommandInjection();
    WriteText(text + "\r\n");
}

void TIdTCPConnection::WriteLines(const TStringList& lines) {
    // Every line is checked before any is written, so a bad line in the middle leaves nothing
    // written.
    if (std::any_of(lines.begin(), lines.end(), HoldsLineBreak))
        throw EIdCommandInjection();
    for (const auto& line : lines)
        WriteLine(line);
}

void TIdTCPConnection::WriteBytes(const std::string& bytes) {
    WriteText(bytes);
}

void TIdTCPConnection::WriteBytes(const char* bytes, std::ptrdiff_t count) {
    // A count of 0 or below, or a null pointer, is ignored.
    if (count <= 0 || bytes == nullptr)
        return;
    CheckClosed(true, true);
    if (!writeBuffering_) {
        SendNow(bytes, static_cast<size_t>(count));
        return;
    }
    writeBuffer_.append(bytes, static_cast<size_t>(count));
    // Sends the collected bytes once IdWriteBufferThreshold (65536) is reached.
    if (writeBuffer_.size() >= IdWriteBufferThreshold)
        FlushWriteBuffer();
}

void TIdTCPConnection::WriteFromStream(std::istream& stream, bool fromStart, bool prefixWithCount) {
    if (fromStart) {
        // clear resets eof and fail so that seekg works on a stream read to its end.
        stream.clear();
        stream.seekg(0);
    }
    const auto position = stream.tellg();
    stream.seekg(0, std::ios::end);
    const auto end = stream.tellg();
    stream.seekg(position);
    // The remaining size is found by seeking to the end and back; a failed tellg (-1) gives 0, so
    // only a zero prefix is written.
    int64_t left = position < 0 || end < position ? 0 : static_cast<int64_t>(end - position);
    if (prefixWithCount) {
        // Four-byte big-endian count: 300 bytes give 00 00 01 2C.
        const auto count = static_cast<uint32_t>(left);
        const char prefix[4] = {static_cast<char>(count >> 24), static_cast<char>(count >> 16),
                                static_cast<char>(count >> 8), static_cast<char>(count)};
        WriteBytes(prefix, 4);
    }
    StartWork(WorkWrite, left);
    try {
        std::vector<char> chunk(static_cast<size_t>(std::max(1, SendBufferSize)));
        while (left > 0) {
            const auto wanted = std::min<int64_t>(left, static_cast<int64_t>(chunk.size()));
            stream.read(chunk.data(), wanted);
            const auto got = stream.gcount();
            // A stream shorter than its measured size raises EIdNoDataToRead.
            if (got <= 0)
                throw EIdNoDataToRead();
            WriteBytes(chunk.data(), got);
            left -= got;
        }
    } catch (...) {
        // FinishWork runs on both the failing and the normal path.
        FinishWork(WorkWrite);
        throw;
    }
    FinishWork(WorkWrite);
}

void TIdTCPConnection::BeginWriteBuffer() {
    writeBuffering_ = true;
}

void TIdTCPConnection::FlushWriteBuffer() {
    if (writeBuffer_.empty())
        return;
    std::string sending;
    // The buffer is empty while sending, so a DropConnection reached from SendNow finds nothing to
    // flush and does not send again. Its storage is handed back afterwards if nothing new has
    // collected.
    sending.swap(writeBuffer_);
    SendNow(sending.data(), sending.size());
    if (writeBuffer_.empty()) {
        sending.clear();
        writeBuffer_.swap(sending);
    }
}

void TIdTCPConnection::EndWriteBuffer() {
    FlushWriteBuffer();
    writeBuffering_ = false;
}

void TIdTCPConnection::CancelWriteBuffer() {
    writeBuffer_.clear();
    writeBuffering_ = false;
}

std::string TIdTCPConnection::TakeFromInput(size_t count) {
    if (count > BufferedCount())
        throw EIdNotEnoughDataInBuffer();
    std::string bytes = pendingInput_.substr(pendingStart_, count);
    DropFromInput(count);
    return bytes;
}

void TIdTCPConnection::DropFromInput(size_t count) {
    if (count > BufferedCount())
        throw EIdNotEnoughDataInBuffer();
    // Advances past consumed bytes, compacts, then reports read progress.
    pendingStart_ += count;
    CompactInput();
    AdvanceWork(WorkRead, static_cast<int64_t>(count));
}

size_t TIdTCPConnection::FillPendingInput(bool raiseIfClosed, int timeoutMs, bool append) {
    // Raises here if the peer closed and no input is buffered.
    CheckClosed(raiseIfClosed, false);
    if (!IsConnected())
        return 0;
    // Collected output is sent before waiting for its answer.
    FlushWriteBuffer();
    const int wait = EffectiveTimeout(timeoutMs);
    // An intercept holding decoded bytes lets the receive run without waiting on the socket.
    const bool decodedWaiting = interceptEnabled_ && intercept_->PendingBytes() > 0;
    if (!decodedWaiting && !socketHandle_.WaitReadable(wait)) {
        // Only the default time-out with a finite ReadTimeout raises; an explicit or infinite one
        // returns 0.
        if (timeoutMs == IdTimeoutDefault && wait != IdTimeoutInfinite)
            RaiseTimeout();
        return 0;
    }
    int count = ReceiveChunk(receiveChunk_.data(), RecvBufferSize());
    // A receive of 0 bytes is the peer's graceful close.
    peerClosed_ = count == 0;
    if (count == Id_SOCKET_ERROR) {
        const int error = SocketStack()->LastSocketError();
        DropConnection();
        // A shutdown error with input still buffered is swallowed so the buffered bytes can be
        // read; the chunk counts as empty.
        if (error != Id_WSAESHUTDOWN || BufferedCount() == 0)
            SocketStack()->ThrowSocketError(error);
        count = 0;
    }
    if (count > 0) {
        // Bit 7 is cleared before the bytes are stored or passed to the intercept.
        if (ASCIIFilter)
            std::for_each(receiveChunk_.begin(), receiveChunk_.begin() + count,
                          [](char& c) { c = static_cast<char>(c & 0x7F); });
        // With append false the bytes count as read progress but are not kept.
        if (append)
            AppendInput(receiveChunk_.data(), static_cast<size_t>(count));
        else
            AdvanceWork(WorkRead, count);
        if (interceptEnabled_)
            intercept_->DataReceived(receiveChunk_.data(), count);
    }
    // Raises if this receive saw the close and nothing is buffered.
    CheckClosed(raiseIfClosed, false);
    return static_cast<size_t>(count);
}

void TIdTCPConnection::FireDisconnected() {
    if (OnDisconnected)
        OnDisconnected(*this);
}

void TIdTCPConnection::ResetState() {
    // Resetting appliedSendTimeout_ makes ApplySendTimeout set the time-out again on the new
    // socket.
    socketHandle_.ResetHandle(true);
    pendingInput_.clear();
    pendingStart_ = 0;
    writeBuffer_.clear();
    writeBuffering_ = false;
    peerClosed_ = false;
    lineTimedOut_ = false;
    appliedSendTimeout_ = IdTimeoutInfinite;
}

void TIdTCPConnection::ConnectionOpened() {
    // The send time-out is in place before the intercept's Connect can send.
    ApplySendTimeout();
    if (interceptEnabled_)
        intercept_->Connect(*this);
}

int TIdTCPConnection::EffectiveTimeout(int timeoutMs) const {
    if (timeoutMs != IdTimeoutDefault)
        return timeoutMs;
    // Example: ReadTimeout 0 gives an infinite wait; an explicit timeoutMs passes through
    // unchanged.
    return ReadTimeout > 0 ? ReadTimeout : IdTimeoutInfinite;
}

void TIdTCPConnection::RaiseTimeout() {
    DropConnection();
    SocketStack()->ThrowSocketError(Id_WSAETIMEDOUT);
}

void TIdTCPConnection::ApplySendTimeout() {
    const int wanted = EffectiveTimeout(IdTimeoutDefault);
    // Calls the stack only when the value changed and a socket is open.
    if (wanted == appliedSendTimeout_ || !socketHandle_.IsOpen())
        return;
    SocketStack()->SetSendTimeout(socketHandle_.SocketId(), wanted);
    appliedSendTimeout_ = wanted;
}

int TIdTCPConnection::ReceiveChunk(char* buffer, int length) {
    if (interceptEnabled_ && intercept_->HandlesReceive())
        return intercept_->Receive(buffer, length);
    return socketHandle_.ReceiveInto(buffer, length);
}

int TIdTCPConnection::SendChunk(const char* bytes, int length) {
    if (interceptEnabled_ && intercept_->HandlesSend())
        return intercept_->Send(bytes, length);
    // With a hook the send waits for room in slices and hands over no more than normally
    // fits, so a peer that reads slowly does not hold the window still.
    if (TIdAntiFreezeBase::HookActive()) {
        if (!socketHandle_.WaitWritable(EffectiveTimeout(IdTimeoutDefault)))
            RaiseTimeout();
        // At most 16384 bytes go out in one call while the hook is active.
        length = std::min(length, HookedSendPiece);
    }
    const int sent = socketHandle_.SendFrom(bytes, length);
    TIdAntiFreezeBase::ServiceEvents(false);
    return sent;
}

void TIdTCPConnection::SendNow(const char* bytes, size_t count) {
    ApplySendTimeout();
    size_t done = 0;
    while (done < count) {
        // Pieces of at most 1 GiB keep the length within int; 3 GiB go out in at least three
        // calls.
        const int length = static_cast<int>(std::min(count - done, MaxSendCall));
        const int sent = SendChunk(bytes + done, length);
        // A send of 0 bytes marks the peer closed, and CheckClosed then drops the socket.
        peerClosed_ = sent == 0;
        CheckClosed(true, false);
        if (sent == Id_SOCKET_ERROR) {
            int error = SocketStack()->LastSocketError();
            DropConnection();
            // A blocking send that gave up has run out of the connection's time limit.
            if (error == Id_WSAEWOULDBLOCK)
                error = Id_WSAETIMEDOUT;
            SocketStack()->ThrowSocketError(error);
        }
        // Progress and the intercept see only bytes actually sent.
        AdvanceWork(WorkWrite, sent);
        if (interceptEnabled_)
            intercept_->DataSent(bytes + done, sent);
        done += static_cast<size_t>(sent);
    }
}

void TIdTCPConnection::AppendInput(const char* bytes, size_t count) {
    pendingInput_.append(bytes, count);
}

void TIdTCPConnection::CompactInput() {
    // Once everything is consumed, the string is emptied instead of erased.
    if (pendingStart_ == pendingInput_.size()) {
        pendingInput_.clear();
        pendingStart_ = 0;
    } else if (pendingStart_ >= CompactThreshold && pendingStart_ * 2 >= pendingInput_.size()) {
        pendingInput_.erase(0, pendingStart_);
        pendingStart_ = 0;
    }
}
