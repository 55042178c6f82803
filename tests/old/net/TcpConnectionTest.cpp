/*
 * Tests TIdTCPClient against a ScriptedServer on the loopback interface. They cover how replies
 * are split into lines and codes, which reply codes are accepted, writing lines, raw text, bytes
 * and streams, and the refusal of CR or LF in command lines. They also cover status and work
 * events, closing by the peer, time-outs, limits on line length and reply size, write buffering
 * and connection intercepts. A ScriptedServer takes one script per connection it accepts, in
 * order: an optional greeting, then steps such as Expect, Data and CloseNow. Each test expects
 * finish() to return an empty string once the scripts have run.
 */
#include "ExpectSocketError.h"
#include "IdException.h"
#include "IdIntercept.h"
#include "IdTCPClient.h"
#include "Loopback.h"
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A client connected to a scripted server, with its status reports recorded.
class ConnectionTest : public ::testing::Test {
protected:
    // Limits of 3000 ms keep a server that stops answering from hanging a test.
    ConnectionTest() {
        client.ReadTimeout = 3000;
        client.ConnectTimeout = 3000;
        // Status values and texts are recorded in arrival order, for the tests that compare the
        // whole sequence.
        client.OnStatus = [this](TIdComponent&, TIdStatus status, const std::string& text) {
            statuses.push_back(status);
            statusTexts.push_back(text);
        };
    }

    // The default is a literal address, so no host-name resolution status is reported.
    void connectTo(const ScriptedServer& server, const std::string& host = "127.0.0.1") {
        client.Host = host;
        client.Port = server.port();
        client.OpenConnection();
    }

    TIdTCPClient client;
    std::vector<TIdStatus> statuses;
    std::vector<std::string> statusTexts;
};

// A socket bound to a loopback port the kernel chose. Never listening, it refuses every
// connection.
class LoopbackSocket {
public:
    // BindLoopback fills address_ with the port the kernel chose.
    LoopbackSocket() { fd_ = BindLoopback(address_); }
    ~LoopbackSocket() { ::close(fd_); }
    // sin_port is stored in network byte order.
    int port() const { return ntohs(address_.sin_port); }

private:
    int fd_;
    sockaddr_in address_{};
};

// name labels the case, reply is the raw bytes the server sends, lines is what ReplyLines should
// hold, and code is the expected result.
struct ReplyCase {
    const char* name;
    std::string reply;
    TStringList lines;
    int code;
};

// A reply keeps going while a line has "-" after its code. It ends at a line with the same code
// followed by a space or nothing, compared in any letter case, so "550 y" does not end a 250 reply
// and "next" is never read. "+OK" gives 1; "-ERR" and non-numeric starts give 0. Blank lines are
// skipped, lines are trimmed, LF alone ends a line, and a lone CR is kept.
TEST_F(ConnectionTest, RepliesOfOneAndSeveralLines) {
    const std::vector<ReplyCase> cases = {
        {"three lines",
         "250-first\r\n250-second\r\n250 last\r\n",
         {"250-first", "250-second", "250 last"},
         250},
        {"short last line", "250-first\r\n250\r\nnext\r\n", {"250-first", "250"}, 250},
        {"other code inside", "250-x\r\n550 y\r\n250 z\r\n", {"250-x", "550 y", "250 z"}, 250},
        {"end marker any case", "abc-x\r\nABC done\r\n", {"abc-x", "ABC done"}, 0},
        {"one line", "220 ready\r\n", {"220 ready"}, 220},
        {"code alone", "220\r\n", {"220"}, 220},
        {"+OK", "+OK da\r\n", {"+OK da"}, 1},
        {"+ok", "+ok\r\n", {"+ok"}, 1},
        {"-ERR", "-ERR nein\r\n", {"-ERR nein"}, 0},
        {"letters", "hello\r\n", {"hello"}, 0},
        {"blank lines skipped", "\r\n   \r\n\t\r\n250 ok\r\n", {"250 ok"}, 250},
        {"blank inside", "250-a\r\n\r\n 250 b \r\n", {"250-a", "250 b"}, 250},
        {"trimmed", "  250 padded \t\r\n", {"250 padded"}, 250},
        {"LF only", "250-a\n250 b\n", {"250-a", "250 b"}, 250},
        {"CR inside kept", "250 a\rb\r\n", {"250 a\rb"}, 250},
    };
    // One script per case, because each case opens and closes its own connection.
    std::vector<ConnectionScript> scripts;
    for (const auto& c : cases)
        scripts.push_back({"", {Expect("NOOP", c.reply)}});
    ScriptedServer server(scripts);
    for (const auto& c : cases) {
        connectTo(server);
        // -1 accepts any code, so the returned number is always the reply's own code.
        EXPECT_EQ(client.SendCommand("NOOP", -1), c.code) << c.name;
        EXPECT_EQ(client.ReplyLines(), c.lines) << c.name;
        EXPECT_EQ(client.LastReplyCode(), c.code) << c.name;
        EXPECT_EQ(client.LastReplyLine(), c.lines.back()) << c.name;
        client.Close();
    }
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ConnectionTest, AcceptedCodes) {
    ScriptedServer server({{"220 hier\r\n",
                            {Expect("A", "554 nein danke\r\n"), Expect("B", "251 weiter\r\n"),
                             Expect("C", "251 weiter\r\n"), Expect("D", "550-x\r\n550 y\r\n"),
                             Expect("E", "250 gut\r\n")}}});
    connectTo(server);
    // A command of one NUL character returns 220, the code of the greeting the script has the
    // server send on connect.
    EXPECT_EQ(client.SendCommand(std::string(1, '\0'), 220), 220);
    EXPECT_EQ(client.SendCommand("A", -1), 554);
    // A list accepts any of its codes: 251 is in {250, 251}.
    EXPECT_EQ(client.SendCommand("B", {250, 251}), 251);
    try {
        // A code outside the accepted ones throws EIdProtocolReplyError, carrying the code and the
        // reply's last line as its message.
        client.SendCommand("C", 250);
        FAIL() << "251 accepted";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 251);
        EXPECT_EQ(e.Message(), "251 weiter");
    }
    try {
        // For a multi-line reply the message is only the last line, "550 y".
        client.SendCommand("D", TIdReplyCodes{250});
        FAIL() << "550 accepted";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 550);
        EXPECT_EQ(e.Message(), "550 y");
    }
    // An empty code list accepts whatever code comes back.
    EXPECT_EQ(client.SendCommand("E", TIdReplyCodes{}), 250);
    client.Close();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ConnectionTest, WritingLinesAndText) {
    ScriptedServer server({{"", {Expect("", "250 leer\r\n"), Data("250 ok\r\n")}}});
    connectTo(server);
    // With no argument, WriteLine sends just CR LF, which matches Expect("").
    client.WriteLine();
    EXPECT_EQ(client.ReadReply(250), 250);
    // The lines go out unchanged: "..zwei" keeps both dots. WriteText and WriteBytes add nothing,
    // and NUL and high bytes pass through.
    client.WriteLines({"eins", "", "..zwei"});
    client.WriteText("roh\r\n");
    client.WriteBytes(std::string("\0\xFF\r\n", 4));
    // The Data step collects everything up to this lone "." as one block and then answers "250
    // ok".
    client.WriteLine(".");
    EXPECT_EQ(client.ReadReply(250), 250);
    client.Close();
    EXPECT_EQ(server.finish(), "");
    ASSERT_EQ(server.dataBlocks().size(), 1u);
    EXPECT_EQ(server.dataBlocks()[0],
              "eins\r\n\r\n..zwei\r\nroh\r\n" + std::string("\0\xFF\r\n", 4));
}

// No caller text may put a second command on the wire.
TEST_F(ConnectionTest, LineBreaksInLinesAreRefusedBeforeAnythingIsSent) {
    ScriptedServer server({{"", {}}});
    connectTo(server);
    // Each line holds a CR or LF somewhere. All are refused before any byte is written, which the
    // empty received()[0] confirms.
    const std::string attacks[] = {"RCPT to:<a@b.de>\r\nDATA", "x\n", "\r", "Mail from:<a\rb>"};
    for (const auto& line : attacks) {
        try {
            client.SendCommand(line, 250);
            FAIL() << "sent " << line;
        } catch (const EIdCommandInjection& e) {
            EXPECT_EQ(e.Message(), "Die Zeile enthält einen Zeilenumbruch (CR oder LF) und darf "
                                   "so nicht an den Server gesendet werden.");
        }
        // WriteLine refuses the same lines, with an error of type EIdTCPConnectionError.
        EXPECT_THROW(client.WriteLine(line), EIdTCPConnectionError);
    }
    // Every line is checked before any is sent, so even "gut" never reaches the server.
    EXPECT_THROW(client.WriteLines({"gut", "schlecht\r\nQUIT"}), EIdCommandInjection);
    // A refused line leaves the connection open.
    EXPECT_TRUE(client.IsConnected());
    client.Close();
    EXPECT_EQ(server.finish(), "");
    EXPECT_EQ(server.received()[0], "");
}

// "LocalHost" is not a dotted quad, so the resolving status comes first. The second Close does
// nothing: one disconnect event and one pair of closing texts.
TEST_F(ConnectionTest, StatusEventsOfOpenAndClose) {
    ScriptedServer server({{"", {}}});
    int connected = 0, disconnected = 0;
    client.OnConnected = [&](TIdTCPClient&) { ++connected; };
    client.OnDisconnected = [&](TIdTCPConnection&) { ++disconnected; };
    connectTo(server, "LocalHost");
    // Opening an open connection throws EIdAlreadyConnected and leaves the existing connection in
    // place.
    EXPECT_THROW(client.OpenConnection(), EIdAlreadyConnected);
    EXPECT_EQ(client.SocketHandle().RemoteIP, "127.0.0.1");
    client.Close();
    client.Close();
    EXPECT_EQ(server.finish(), "");
    EXPECT_EQ(statusTexts, (std::vector<std::string>{"Host-Name LocalHost wird aufgelöst.",
                                                     "Verbinden mit 127.0.0.1.", "Verbunden.",
                                                     "Verbindung zu 127.0.0.1 wird getrennt.",
                                                     "Nicht verbunden."}));
    EXPECT_EQ(statuses.front(), StatusResolving);
    EXPECT_EQ(statuses.back(), StatusDisconnected);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(disconnected, 1);
}

// BoundIP sets the local address to bind, and UseNagle false sets TCP_NODELAY, which getsockopt
// reads back as 1.
TEST_F(ConnectionTest, BoundAddressAndNoDelay) {
    ScriptedServer server({{"", {}}});
    client.BoundIP = "127.0.0.1";
    client.UseNagle = false;
    connectTo(server);
    EXPECT_EQ(client.SocketHandle().IP, "127.0.0.1");
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ::getsockopt(client.SocketHandle().SocketId(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
    EXPECT_EQ(noDelay, 1);
    client.Close();
    EXPECT_EQ(server.finish(), "");
}

// The server closes right after its greeting. The client still counts as connected until a read
// finds end of file. That read reports Disconnecting then Disconnected, closes the socket, and
// later writes throw EIdConnClosedGracefully.
TEST_F(ConnectionTest, PeerCloseIsSeenByTheNextReceive) {
    ScriptedServer server({{"220 hier\r\n", {CloseNow()}}});
    connectTo(server);
    EXPECT_EQ(client.ReadReply(220), 220);
    EXPECT_EQ(server.finish(), "");
    statuses.clear();
    EXPECT_TRUE(client.IsConnected());
    EXPECT_THROW(client.ReadReply(250), EIdConnClosedGracefully);
    EXPECT_EQ(statuses, (std::vector<TIdStatus>{StatusDisconnecting, StatusDisconnected}));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.SocketHandle().IsOpen());
    EXPECT_THROW(client.WriteLine("Quit"), EIdConnClosedGracefully);
}

// A server going away at any point ends in an error, never a hang or a crash.
TEST_F(ConnectionTest, ServerGoingAwayMidReply) {
    // Cut inside the first line, after a complete continuation line, and inside a second
    // continuation line.
    const std::string cutReplies[] = {"250 halb", "250-erste\r\n", "250-erste\r\n250-zwei"};
    std::vector<ConnectionScript> scripts;
    for (const auto& reply : cutReplies)
        scripts.push_back({"", {Expect("NOOP", reply), CloseNow()}});
    ScriptedServer server(scripts);
    for (const auto& reply : cutReplies) {
        connectTo(server);
        EXPECT_THROW(client.SendCommand("NOOP", 250), EIdConnClosedGracefully) << reply;
        EXPECT_FALSE(client.IsConnected());
    }
    EXPECT_EQ(server.finish(), "");
}

// A line the server cuts off by closing stays in the input: ReadLine hands back an empty
// line as after a wait without data, and only the next read raises.
TEST_F(ConnectionTest, CutLineStaysBufferedWhenTheServerCloses) {
    ScriptedServer server({{"", {Expect("NOOP", "250 halb"), CloseNow()}}});
    connectTo(server);
    client.WriteLine("NOOP");
    EXPECT_EQ(client.ReadLine(), "");
    EXPECT_TRUE(client.LineTimedOut());
    // The cut-off "250 halb" stays as 8 buffered bytes.
    EXPECT_EQ(client.BufferedCount(), 8u);
    EXPECT_THROW(client.ReadLine(), EIdConnClosedGracefully);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(server.finish(), "");
}

// Writing into a connection the server has closed raises; it must not kill the program
// with SIGPIPE.
TEST_F(ConnectionTest, WritingAfterTheServerClosed) {
    // SIG_DFL terminates the process on SIGPIPE, so a client that let the signal through would end
    // the test run. The previous handler is restored at the end.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    ScriptedServer server({{"", {CloseNow()}}});
    connectTo(server);
    EXPECT_EQ(server.finish(), "");
    // 64 blocks of 256 KiB are 16 MiB, more than the socket buffers take, so some write must hit
    // the closed peer.
    const std::string block(256 * 1024, 'a');
    try {
        for (int i = 0; i < 64; ++i)
            client.WriteText(block);
        FAIL() << "16 MB written into a closed connection";
    } catch (const EIdSocketError& e) {
        // 10054 and 10058 are the numbers MapErrno gives for ECONNRESET and EPIPE; which one comes
        // depends on timing, as does a graceful close.
        EXPECT_TRUE(e.ErrorNumber() == 10054 || e.ErrorNumber() == 10058) << e.ErrorNumber();
    } catch (const EIdConnClosedGracefully&) {
    }
    EXPECT_FALSE(client.IsConnected());
    std::signal(SIGPIPE, previous);
}

// A reply without a leading code gives code 0, and the raw line becomes the error message.
TEST_F(ConnectionTest, GarbageWhereACodeBelongs) {
    ScriptedServer server({{"", {Expect("EHLO x", GarbageReply)}}});
    connectTo(server);
    try {
        client.SendCommand("EHLO x", 250);
        FAIL() << "garbage accepted";
    } catch (const EIdProtocolReplyError& e) {
        EXPECT_EQ(e.ReplyCode(), 0);
        EXPECT_EQ(e.Message(), "\xFF\xFEnonsense without a code");
    }
    client.Close();
    EXPECT_EQ(server.finish(), "");
}

// An over-long line raises EIdLineTooLong and drops the connection.
TEST_F(ConnectionTest, EndlessLineIsCutOff) {
    ScriptedServer server({{"", {Expect("NOOP", ""), EndlessLine()}}});
    connectTo(server);
    try {
        client.SendCommand("NOOP", 250);
        FAIL() << "an endless line ended";
    } catch (const EIdLineTooLong& e) {
        EXPECT_EQ(e.Message(), "Die Gegenstelle hat eine zu lange Zeile gesendet.");
    }
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(server.finish(), "");
}

// IdMaxReplyLines + 5 lines exceed the reply limit. The blank lines count toward it even though
// they are skipped. Two scripts are needed because the first failure drops the connection.
TEST_F(ConnectionTest, EndlessRepliesAreCutOff) {
    std::string continuation, blanks;
    for (int i = 0; i < IdMaxReplyLines + 5; ++i) {
        continuation += "250-mehr\r\n";
        blanks += "\r\n";
    }
    ScriptedServer server({{"", {Expect("A", continuation)}}, {"", {Expect("B", blanks)}}});
    connectTo(server);
    EXPECT_THROW(client.SendCommand("A", 250), EIdReplyTooLong);
    EXPECT_FALSE(client.IsConnected());
    connectTo(server);
    EXPECT_THROW(client.SendCommand("B", 250), EIdReplyTooLong);
    EXPECT_EQ(server.finish(), "");
}

// At 200 ms without an answer, the read fails with 10060 and the socket is closed.
TEST_F(ConnectionTest, SilentServerRunsOutOfTime) {
    ScriptedServer server({{"", {Expect("NOOP", "")}}});
    client.ReadTimeout = 200;
    connectTo(server);
    ExpectSocketError([&] { client.SendCommand("NOOP", 250); }, 10060,
                      "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung.");
    EXPECT_FALSE(client.SocketHandle().IsOpen());
    EXPECT_EQ(server.finish(), "");
}

// An explicit time-out on ReadLine only reports that nothing came; the connection stays.
TEST_F(ConnectionTest, ReadLineWithItsOwnTimeout) {
    // "||" ends the first two lines and CR LF ends the third. The CR before the second "||" stays
    // in the line.
    ScriptedServer server({{"", {Expect("NOOP", "abc||x\r||def\r\n")}}});
    connectTo(server);
    // A zero time-out before NOOP is sent only polls; nothing has arrived yet.
    EXPECT_EQ(client.ReadLine({}, 0), "");
    EXPECT_TRUE(client.LineTimedOut());
    EXPECT_TRUE(client.IsConnected());
    client.WriteLine("NOOP");
    EXPECT_EQ(client.ReadLine("||"), "abc");
    EXPECT_FALSE(client.LineTimedOut());
    EXPECT_EQ(client.ReadLine("||"), "x\r");
    EXPECT_EQ(client.ReadLine(), "def");
    client.Close();
    EXPECT_EQ(server.finish(), "");
}

// Line endings alternate between CR LF and LF alone. Every one of the 50000 lines must come out
// intact and the buffer end empty.
TEST_F(ConnectionTest, ManyLinesInOneBurst) {
    std::string burst;
    const int count = 50000;
    for (int i = 0; i < count; ++i)
        burst += "Zeile " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    ScriptedServer server({{burst, {}}});
    connectTo(server);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(client.ReadLine(), "Zeile " + std::to_string(i));
    EXPECT_EQ(client.BufferedCount(), 0u);
    client.Close();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ConnectionTest, TakingAndDroppingInput) {
    ScriptedServer server({{"abcdefgh", {}}});
    connectTo(server);
    // Polls up to 100 times until all 8 bytes sit in the input buffer.
    for (int i = 0; i < 100 && client.BufferedCount() < 8; ++i)
        client.FillPendingInput();
    ASSERT_EQ(client.BufferedCount(), 8u);
    std::vector<int64_t> reads;
    // OnWork reports the running total: take 3 gives 3, drop 2 gives 5, take 3 gives 8. The failed
    // take and drop report nothing and consume nothing, as "fgh" shows.
    client.OnWork = [&](TIdComponent&, TWorkMode mode, int64_t count) {
        if (mode == WorkRead)
            reads.push_back(count);
    };
    client.StartWork(WorkRead, 8);
    EXPECT_EQ(client.TakeFromInput(3), "abc");
    client.DropFromInput(2);
    EXPECT_THROW(client.TakeFromInput(4), EIdNotEnoughDataInBuffer);
    EXPECT_THROW(client.DropFromInput(4), EIdNotEnoughDataInBuffer);
    EXPECT_EQ(client.TakeFromInput(3), "fgh");
    client.FinishWork(WorkRead);
    EXPECT_EQ(reads, (std::vector<int64_t>{3, 5, 8}));
    client.Close();
    EXPECT_EQ(server.finish(), "");
}

// Clearing bit 7 turns 0xC1 into 0x41 and 0xC2 into 0x42; 0x43 is left as it is.
TEST_F(ConnectionTest, AsciiFilterClearsBitSeven) {
    ScriptedServer server({{"\xC1\xC2\x43\r\n", {}}});
    client.ASCIIFilter = true;
    connectTo(server);
    EXPECT_EQ(client.ReadLine(), "ABC");
    client.Close();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ConnectionTest, StreamInChunksWithWorkEvents) {
    std::string content;
    for (int i = 0; i < 3000; ++i)
        content += "Base64-Zeile " + std::to_string(i) + "\r\n";
    ScriptedServer server({{"", {Data("250 ok\r\n")}}});
    connectTo(server);
    std::vector<std::string> events;
    client.OnWorkBegin = [&](TIdComponent&, TWorkMode mode, int64_t maximum) {
        events.push_back("begin " + std::to_string(mode) + " " + std::to_string(maximum));
    };
    client.OnWorkEnd = [&](TIdComponent&, TWorkMode mode) {
        events.push_back("end " + std::to_string(mode));
    };
    int64_t written = 0;
    client.OnWork = [&](TIdComponent&, TWorkMode, int64_t count) { written = count; };
    // 1000-byte chunks mean many sends, yet one begin and one end event wrap them all, and the
    // last OnWork count equals the total.
    client.SendBufferSize = 1000;
    std::istringstream stream(content + ".\r\n");
    // Though the stream is moved to offset 10, the whole stream is sent: the block holds all of
    // content, and the maximum is content.size() + 3 for the final ".\r\n".
    stream.seekg(10);
    client.WriteFromStream(stream);
    EXPECT_EQ(client.ReadReply(250), 250);
    client.Close();
    EXPECT_EQ(server.finish(), "");
    EXPECT_EQ(server.dataBlocks(), std::vector<std::string>{content});
    const auto total = std::to_string(content.size() + 3);
    EXPECT_EQ(events, (std::vector<std::string>{"begin 1 " + total, "end 1"}));
    EXPECT_EQ(std::to_string(written), total);
}

// A stream that claims ten bytes and delivers none of them.
class HollowBuffer : public std::streambuf {
protected:
    // Seeking to the end reports a size of 10. No underflow is overridden, so std::streambuf's
    // default gives end of file on the first read.
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir,
                     std::ios_base::openmode) override {
        if (dir == std::ios_base::end)
            position_ = 10 + offset;
        else if (dir == std::ios_base::beg)
            position_ = offset;
        return position_;
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode) override {
        position_ = position;
        return position_;
    }

private:
    pos_type position_ = 0;
};

TEST_F(ConnectionTest, StreamWithoutItsBytes) {
    ScriptedServer server({{"", {}}});
    connectTo(server);
    int ends = 0;
    client.OnWorkEnd = [&](TIdComponent&, TWorkMode) { ++ends; };
    HollowBuffer hollow;
    std::istream stream(&hollow);
    try {
        // WriteFromStream throws EIdNoDataToRead when the bytes never come, and still fires
        // OnWorkEnd exactly once.
        client.WriteFromStream(stream);
        FAIL() << "nothing to read went unnoticed";
    } catch (const EIdNoDataToRead& e) {
        EXPECT_EQ(e.Message(), "Keine Daten für den Lesezugriff.");
    }
    EXPECT_EQ(ends, 1);
    client.Close();
    EXPECT_EQ(server.finish(), "");
}

// Counts the send calls the connection makes, without taking anything over.
class CountingIntercept : public TIdConnectionIntercept {
public:
    int sends = 0;
    std::string sent;
    // Called once per send, with the bytes that send carried.
    void DataSent(const char* bytes, int count) override {
        ++sends;
        sent.append(bytes, static_cast<size_t>(count));
    }
};

// BeginWriteBuffer holds writes back. SendCommand must flush to get its reply, so "Data" is one
// send. The 2000 lines then go out with the "." in at most 4 sends in all, and sent shows the
// exact byte order.
TEST_F(ConnectionTest, WriteBufferGroupsSmallWritesIntoFewSends) {
    ScriptedServer server(
        {{"", {Expect("Data", "354 los\r\n"), Data("250 ok\r\n"), Expect("Quit", "")}}});
    CountingIntercept counter;
    client.SetIntercept(&counter);
    client.SetInterceptEnabled(true);
    connectTo(server);
    client.BeginWriteBuffer();
    EXPECT_EQ(client.SendCommand("Data", 354), 354);
    EXPECT_EQ(counter.sends, 1);
    std::string body;
    for (int i = 0; i < 2000; ++i) {
        const std::string line = "Zeile " + std::to_string(i);
        client.WriteLine(line);
        body += line + "\r\n";
    }
    EXPECT_EQ(client.SendCommand(".", 250), 250);
    EXPECT_LE(counter.sends, 4);
    client.WriteLine("Quit");
    client.Close();
    EXPECT_EQ(server.finish(), "");
    EXPECT_EQ(server.dataBlocks(), std::vector<std::string>{body});
    EXPECT_EQ(counter.sent, "Data\r\n" + body + ".\r\nQuit\r\n");
}

TEST_F(ConnectionTest, WriteBufferEndAndCancel) {
    ScriptedServer server({{"", {Expect("eins", "250 ok\r\n"), Expect("drei", "")}}});
    connectTo(server);
    client.BeginWriteBuffer();
    client.WriteLine("eins");
    // EndWriteBuffer flushes "eins" and stops buffering.
    client.EndWriteBuffer();
    EXPECT_FALSE(client.WriteBuffering());
    EXPECT_EQ(client.ReadReply(250), 250);
    client.BeginWriteBuffer();
    client.WriteLine("zwei");
    // CancelWriteBuffer discards the unsent "zwei", so the server's next line is "drei".
    client.CancelWriteBuffer();
    client.WriteLine("drei");
    client.Close();
    EXPECT_EQ(server.finish(), "");
}

// Shifts letters to upper case on the way out and to lower case on the way in, so the
// test sees that sending and receiving really went through it.
class CaseIntercept : public TIdConnectionIntercept {
public:
    std::vector<std::string> calls;
    void Connect(TIdTCPConnection& connection) override {
        TIdConnectionIntercept::Connect(connection);
        calls.push_back("connect");
    }
    void Disconnect() override {
        TIdConnectionIntercept::Disconnect();
        calls.push_back("disconnect");
    }
    void DataReceived(const char* bytes, int count) override {
        calls.push_back("received " + std::string(bytes, static_cast<size_t>(count)));
    }
    bool HandlesReceive() const override { return true; }
    bool HandlesSend() const override { return true; }
    // Reads through the connection's socket handle and lower-cases what arrived before the
    // connection sees it.
    int Receive(char* buffer, int length) override {
        const int count = connection_->SocketHandle().ReceiveInto(buffer, length);
        for (int i = 0; i < count; ++i)
            buffer[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(buffer[i])));
        return count;
    }
    // Upper-cases a copy and sends it through the socket handle, returning the handle's result.
    int Send(const char* bytes, int length) override {
        std::string upper(bytes, static_cast<size_t>(length));
        for (auto& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return connection_->SocketHandle().SendFrom(upper.data(), length);
    }
};

TEST_F(ConnectionTest, InterceptTakesOverReceivingAndSending) {
    ScriptedServer server({{"", {Expect("NOOP", "250 OK\r\n")}}});
    CaseIntercept intercept;
    // Enabling with no intercept set throws EIdInterceptPropIsNil.
    EXPECT_THROW(client.SetInterceptEnabled(true), EIdInterceptPropIsNil);
    client.SetIntercept(&intercept);
    client.SetInterceptEnabled(true);
    connectTo(server);
    // "noop" goes out as "NOOP" and the reply "250 OK" comes back as "250 ok". DataReceived gets
    // the bytes after Receive has lowered them.
    EXPECT_EQ(client.SendCommand("noop", 250), 250);
    EXPECT_EQ(client.LastReplyLine(), "250 ok");
    client.Close();
    EXPECT_EQ(server.finish(), "");
    EXPECT_EQ(intercept.calls,
              (std::vector<std::string>{"connect", "received 250 ok\r\n", "disconnect"}));
}

TEST_F(ConnectionTest, InterceptLeavingOrUnsetDisablesIt) {
    try {
        client.SetInterceptEnabled(true);
    } catch (const EIdInterceptPropIsNil& e) {
        EXPECT_EQ(e.Message(),
                  "InterceptEnabled darf nicht auf true gesetzt sein, wenn Intercept nil ist.");
    }
    {
        CaseIntercept intercept;
        client.SetIntercept(&intercept);
        client.SetInterceptEnabled(true);
    }
    // Destroying an attached intercept detaches it and disables intercepting.
    EXPECT_EQ(client.Intercept(), nullptr);
    EXPECT_FALSE(client.InterceptEnabled());
    CaseIntercept other;
    client.SetIntercept(&other);
    client.SetInterceptEnabled(true);
    // Setting no intercept disables intercepting as well.
    client.SetIntercept(nullptr);
    EXPECT_FALSE(client.InterceptEnabled());
}

TEST_F(ConnectionTest, RefusedPortLeavesTheSocketClosed) {
    LoopbackSocket refusing;
    ScriptedServer server({{"220 da\r\n", {}}});
    client.Host = "127.0.0.1";
    client.Port = refusing.port();
    // Each refused attempt gives 10061 and leaves the socket closed, so the same client can still
    // connect afterwards.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ExpectSocketError([&] { client.OpenConnection(); }, 10061,
                          "Socket-Fehler # 10061\r\nVerbindung abgelehnt.");
        EXPECT_FALSE(client.SocketHandle().IsOpen());
        EXPECT_FALSE(client.IsConnected());
    }
    connectTo(server);
    EXPECT_EQ(client.ReadReply(220), 220);
    client.Close();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ConnectionTest, UnknownHost) {
    client.Host = "kein-server.invalid";
    client.Port = 25;
    ExpectSocketError([&] { client.OpenConnection(); }, 11001, "Socket-Fehler # 11001\r\n");
    EXPECT_FALSE(client.SocketHandle().IsOpen());
    // The resolving status is reported before the look-up fails with 11001.
    EXPECT_EQ(statusTexts.front(), "Host-Name kein-server.invalid wird aufgelöst.");
}

// Closes like a mail session: a last line while still connected.
class SayingGoodbye : public TIdTCPClient {
public:
    std::vector<bool> connectedAtClose;
    // Sends "Quit" only while connected, then closes as usual.
    void Close() override {
        connectedAtClose.push_back(IsConnected());
        if (connectedAtClose.back())
            WriteLine("Quit");
        TIdTCPClient::Close();
    }
};

// A failed open leaves nothing connected to say goodbye on: a socket still connecting would
// hold the goodbye until the send time limit.
TEST(FailedOpen, IsNotConnectedWhenClosed) {
    LoopbackSocket refusing;
    FullLoopbackListener busy;
    SayingGoodbye client;
    client.Host = "127.0.0.1";
    client.ConnectTimeout = 300;
    // A refused port and a full queue both make the open fail. Each failure calls Close once, and
    // both times the client is not connected.
    for (const int port : {refusing.port(), busy.port()}) {
        client.Port = port;
        EXPECT_THROW(client.OpenConnection(), EIdSocketError) << port;
    }
    EXPECT_EQ(client.connectedAtClose, (std::vector<bool>{false, false}));
}

// A listener whose queue is full takes no further connection: connecting to it waits until
// the client's own limit runs out.
TEST_F(ConnectionTest, ConnectRunsOutOfTime) {
    FullLoopbackListener busy;
    client.Host = "127.0.0.1";
    client.Port = busy.port();
    client.ConnectTimeout = 300;
    // Without an answer within ConnectTimeout, the open fails with 10060.
    ExpectSocketError([&] { client.OpenConnection(); }, 10060);
    EXPECT_FALSE(client.SocketHandle().IsOpen());
}

// A server that stops reading cannot hold a sending client for ever.
TEST_F(ConnectionTest, SendRunsOutOfTimeWhenTheServerStopsReading) {
    ScriptedServer server({{"", {Pause(20000)}}}, 1000);
    // ReadTimeout also limits how long a send waits. 512 blocks of 1 MiB exceed what a peer that
    // stops reading can take in.
    client.ReadTimeout = 300;
    connectTo(server);
    const std::string block(1024 * 1024, 'a');
    ExpectSocketError(
        [&] {
            for (int i = 0; i < 512; ++i)
                client.WriteText(block);
        },
        10060);
    EXPECT_FALSE(client.SocketHandle().IsOpen());
}

} // namespace
