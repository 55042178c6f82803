#pragma once

#include "IdComponent.h"
#include "IdException.h"
#include "IdSocketHandle.h"
#include "IdStrings.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

class TIdConnectionIntercept;

// Accepted reply codes; the empty set accepts every code.
using TIdReplyCodes = std::set<int>;

// Default time limit of connecting and of every wait for data, in milliseconds.
constexpr int IdDefaultTimeout = 60000;
// A time-out argument meaning "the connection's ReadTimeout".
constexpr int IdTimeoutDefault = -1;
// The most bytes one line may hold before reading gives up (a mail reply line is 512).
constexpr size_t IdMaxLineLength = 1024 * 1024;
// The most lines one reply may hold, blank ones included.
constexpr int IdMaxReplyLines = 1000;
// Bytes collected by an open write buffer before they go out on their own.
constexpr size_t IdWriteBufferThreshold = 64 * 1024;

// A blocking TCP connection: buffered line input, numbered replies, text and stream output.
//
// Writes go to the socket at once unless a write buffer is open (BeginWriteBuffer): then they
// collect in memory and go out in large sends when IdWriteBufferThreshold is reached, on
// FlushWriteBuffer/EndWriteBuffer, before any line is read or input awaited (so a request is
// complete on the wire before its reply is looked for) and, as far as possible, when the
// connection is dropped. The bytes sent are the same either way.
class TIdTCPConnection : public TIdComponent {
public:
    TIdTCPConnection();
    ~TIdTCPConnection() override;

    // Chunk size of WriteFromStream.
    int SendBufferSize = 32768;
    // Clears bit 7 of every received byte.
    bool ASCIIFilter = false;
    // Time limit of every wait for data and of every send, in ms; 0 means none. Running out
    // raises EIdSocketError 10060 and closes the connection.
    int ReadTimeout = IdDefaultTimeout;
    std::function<void(TIdTCPConnection& sender)> OnDisconnected;

    // The most bytes one receive call asks for.
    int RecvBufferSize() const;
    void SetRecvBufferSize(int size);
    TIdConnectionIntercept* Intercept() const { return intercept_; }
    void SetIntercept(TIdConnectionIntercept* intercept);
    bool InterceptEnabled() const { return interceptEnabled_; }
    void SetInterceptEnabled(bool enabled);

    TIdSocketHandle& SocketHandle() { return socketHandle_; }
    const TStringList& ReplyLines() const { return replyLines_; }
    int LastReplyCode() const { return lastReplyCode_; }
    // The last line of the last reply, empty when there is none.
    std::string LastReplyLine() const;
    bool PeerClosed() const { return peerClosed_; }
    // The last ReadLine with an explicit time-out ended because that time ran out.
    bool LineTimedOut() const { return lineTimedOut_; }

    // Ends the connection; here the same as DropConnection.
    virtual void Close();
    // False once the peer's close has been seen (which also closes the socket).
    virtual bool IsConnected();
    // Closes the socket with status events and OnDisconnected.
    virtual void DropConnection();
    virtual void CheckClosed(bool raiseIfClosed, bool ignoreBuffered);

    // Writes line (refused with EIdCommandInjection when it holds CR or LF) unless it is the
    // single byte 0, then reads the reply. With a single code, -1 accepts any code.
    int SendCommand(const std::string& line, const TIdReplyCodes& accepted);
    int SendCommand(const std::string& line, int accepted = -1);
    virtual int ReadReply(const TIdReplyCodes& accepted);
    int ReadReply(int accepted = -1);
    virtual int CheckReplyCode(int code, const TIdReplyCodes& accepted);
    [[noreturn]] virtual void RaiseReplyError();

    // Reads up to the terminator (LF, with a CR before it dropped, when none is given).
    // With IdTimeoutDefault, running out of ReadTimeout raises 10060; with an explicit
    // time-out it returns an empty line and sets LineTimedOut.
    virtual std::string ReadLine(const std::string& terminator = {},
                                 int timeoutMs = IdTimeoutDefault);
    // The next line that is not blank, trimmed of bytes up to 32 at both ends.
    std::string ReadNonEmptyLine();

    // Raw bytes, unchanged.
    virtual void WriteText(const std::string& text);
    // One protocol line: text plus CR LF; text holding CR or LF raises EIdCommandInjection
    // before anything is written.
    virtual void WriteLine(const std::string& text = {});
    // Every line checked first, then each written as by WriteLine.
    void WriteLines(const TStringList& lines);
    void WriteBytes(const std::string& bytes);
    void WriteBytes(const char* bytes, std::ptrdiff_t count);
    virtual void WriteFromStream(std::istream& stream, bool fromStart = true,
                                 bool prefixWithCount = false);

    void BeginWriteBuffer();
    // Sends what has collected; buffering stays on.
    void FlushWriteBuffer();
    // Sends what has collected and writes directly again.
    void EndWriteBuffer();
    // Forgets what has collected and writes directly again.
    void CancelWriteBuffer();
    bool WriteBuffering() const { return writeBuffering_; }

    std::string TakeFromInput(size_t count);
    void DropFromInput(size_t count);
    size_t BufferedCount() const { return pendingInput_.size() - pendingStart_; }
    // Waits for data and receives one chunk into the input (or, with append false, counts
    // it as read). Returns the bytes received, 0 when the wait ended without data.
    virtual size_t FillPendingInput(bool raiseIfClosed = true, int timeoutMs = IdTimeoutDefault,
                                    bool append = true);

protected:
    virtual void FireDisconnected();
    // Forgets socket addresses, input, write buffer and the peer's close before a new
    // connection.
    virtual void ResetState();
    // Called by the client once the socket is connected.
    void ConnectionOpened();
    // Called by the client when opening failed: the socket, connected or not, is done with,
    // so IsConnected answers false and nothing more is written to it.
    void ConnectionFailed() { peerClosed_ = true; }

private:
    int EffectiveTimeout(int timeoutMs) const;
    [[noreturn]] void RaiseTimeout();
    void ApplySendTimeout();
    int ReceiveChunk(char* buffer, int length);
    int SendChunk(const char* bytes, int length);
    void SendNow(const char* bytes, size_t count);
    void AppendInput(const char* bytes, size_t count);
    void CompactInput();

    TIdSocketHandle socketHandle_;
    TStringList replyLines_;
    std::vector<char> receiveChunk_;
    // Received bytes not yet consumed start at pendingStart_.
    std::string pendingInput_;
    size_t pendingStart_ = 0;
    std::string writeBuffer_;
    bool writeBuffering_ = false;
    int appliedSendTimeout_ = IdTimeoutInfinite;
    int lastReplyCode_ = 0;
    bool peerClosed_ = false;
    bool lineTimedOut_ = false;
    TIdConnectionIntercept* intercept_ = nullptr;
    bool interceptEnabled_ = false;
};
