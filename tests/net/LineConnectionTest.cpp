/*
 * Tests LineConnection against ScriptedServer, which plays one scripted conversation per incoming
 * loopback connection, in order, and whose finish() returns an empty string when every script ran
 * as written. The fixture owns one connection set to kTestTimeout. Most tests connect, write
 * commands, read single lines or whole replies through readReply, close, and then require an empty
 * finish(). Failure cases check the exception type, its German message and that the connection
 * ends up closed. The stream tests wrap a PlainStream in a recording decorator through
 * connectThrough, so they can see how many writes left the write buffer and which bytes they held.
 */
#include "net/LineConnection.h"
#include "ExpectSocketError.h"
#include "Loopback.h"
#include "ScriptedServer.h"
#include "StreamDecorators.h"
#include "net/ConnectionError.h"
#include "net/PlainStream.h"
#include "net/SocketError.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace serienmail::net;

// This is the fixture's default limit; tests that measure time-outs set their own limit before
// connecting.
constexpr auto kTestTimeout = 3000ms;

// The lines of one reply as a server sends them: up to a line whose fourth byte is no "-".
std::vector<std::string> readReply(LineConnection& connection) {
    // Each call is given the number of lines already read in this reply, 0 for the first.
    std::vector<std::string> lines{connection.readReplyLine(0)};
    // A line shorter than four bytes, such as "220", ends the reply, as does "250 b"; "250-a"
    // continues it.
    while (lines.back().size() >= 4 && lines.back()[3] == '-')
        lines.push_back(connection.readReplyLine(lines.size()));
    return lines;
}

std::uint16_t portOf(const ScriptedServer& server) {
    // Narrows the server's int port to the 16-bit type passed to connect here.
    return static_cast<std::uint16_t>(server.port());
}

// A connection to a scripted server.
class LineConnectionTest : public ::testing::Test {
protected:
    // The limit is set before any connect, so every test starts with kTestTimeout unless it sets
    // its own.
    LineConnectionTest() { connection.setTimeout(kTestTimeout); }

    void connectTo(const ScriptedServer& server, const std::string& host = "127.0.0.1") {
        connection.connect(host, portOf(server));
    }

    LineConnection connection;
};

// A socket bound to a loopback port the kernel chose. Never listening, it refuses every
// connection.
class RefusingPort {
public:
    // bindLoopback fills address_ with the port the kernel picked; fd_ stays bound, which keeps
    // that port from being given to another socket while the test runs.
    RefusingPort() : fd_(bindLoopback(address_)) {}
    ~RefusingPort() { ::close(fd_); }
    std::uint16_t port() const { return ntohs(address_.sin_port); }

private:
    sockaddr_in address_{};
    int fd_;
};

struct LineCase {
    const char* name;
    std::string sent;
    std::vector<std::string> lines;
};

// All cases share one server with one script per connection, in order. Each case connects anew and
// reads its lines. Only the line end goes: "a\rb\r\n" gives "a\rb", because only the CR just
// before the LF is dropped.
TEST_F(LineConnectionTest, RawLinesLoseOnlyTheirLineEnd) {
    const std::vector<LineCase> cases = {
        {"CR LF", "abc\r\n", {"abc"}},
        {"LF only", "a\nb\n", {"a", "b"}},
        {"blanks kept", "  x \t\r\n", {"  x \t"}},
        {"empty lines", "\r\n\n", {"", ""}},
        {"CR inside kept", "a\rb\r\n", {"a\rb"}},
        {"bytes kept", std::string("\0\xFF\r\n", 4), {std::string("\0\xFF", 2)}},
    };
    // Each script sends its bytes as soon as the client connects and expects nothing back.
    std::vector<ConnectionScript> scripts;
    for (const auto& c : cases)
        scripts.push_back({c.sent, {}});
    ScriptedServer server(scripts);
    for (const auto& c : cases) {
        connectTo(server);
        for (const auto& line : c.lines)
            EXPECT_EQ(connection.readLine(), line) << c.name;
        // A count of 0 shows that readLine took exactly the bytes sent, with no line end left in
        // the buffer.
        EXPECT_EQ(connection.bufferedCount(), 0u) << c.name;
        connection.close();
    }
    EXPECT_EQ(server.finish(), "");
}

// Unlike readLine, readReplyLine trims blanks around a line and skips lines that are blank after
// trimming: "  250 padded \t\r\n" becomes "250 padded", and the empty line in "blank inside" is
// dropped.
TEST_F(LineConnectionTest, ReplyLinesAreTrimmedAndBlankLinesSkipped) {
    const std::vector<LineCase> cases = {
        {"three lines",
         "250-first\r\n250-second\r\n250 last\r\n",
         {"250-first", "250-second", "250 last"}},
        {"code alone", "220\r\n", {"220"}},
        {"blank lines skipped", "\r\n   \r\n\t\r\n250 ok\r\n", {"250 ok"}},
        {"blank inside", "250-a\r\n\r\n 250 b \r\n", {"250-a", "250 b"}},
        {"trimmed", "  250 padded \t\r\n", {"250 padded"}},
        {"LF only", "250-a\n250 b\n", {"250-a", "250 b"}},
        {"CR inside kept", "250 a\rb\r\n", {"250 a\rb"}},
    };
    std::vector<ConnectionScript> scripts;
    for (const auto& c : cases)
        scripts.push_back({"", {expectLine("NOOP", c.sent)}});
    ScriptedServer server(scripts);
    for (const auto& c : cases) {
        connectTo(server);
        connection.writeLine("NOOP");
        EXPECT_EQ(readReply(connection), c.lines) << c.name;
        connection.close();
    }
    EXPECT_EQ(server.finish(), "");
}

TEST_F(LineConnectionTest, WritingLinesAndBytes) {
    // The server expects an empty line first, then a data block ended by a "." line, and answers
    // each of them.
    ScriptedServer server({{"", {expectLine("", "250 leer\r\n"), dataBlock("250 ok\r\n")}}});
    connectTo(server);
    // With no argument, writeLine sends a bare line end, which matches the script's empty expected
    // line.
    connection.writeLine();
    EXPECT_EQ(connection.readLine(), "250 leer");
    // writeLines sends each string as a line unchanged: the empty one becomes CR LF alone, and
    // "..zwei" reaches the block exactly as given.
    connection.writeLines({"eins", "", "..zwei"});
    connection.write("roh\r\n");
    // write passes raw bytes through, NUL and 0xFF included, and adds no line end.
    connection.write(std::string("\0\xFF\r\n", 4));
    // An empty write adds nothing to the block, as the expected block below shows.
    connection.write("");
    connection.writeLine(".");
    EXPECT_EQ(connection.readLine(), "250 ok");
    connection.close();
    EXPECT_EQ(server.finish(), "");
    ASSERT_EQ(server.dataBlocks().size(), 1u);
    // The block holds every byte written before the final "." line, in order, and not that line
    // itself.
    EXPECT_EQ(server.dataBlocks()[0],
              "eins\r\n\r\n..zwei\r\nroh\r\n" + std::string("\0\xFF\r\n", 4));
}

// No caller text may put a second command on the wire.
TEST_F(LineConnectionTest, LineBreaksInLinesAreRefusedBeforeAnythingIsSent) {
    // The script expects nothing, so any byte that reached the server would appear as extra data
    // in finish().
    ScriptedServer server({{"", {}}});
    connectTo(server);
    // The lines cover CR LF, LF alone, CR alone, and a CR inside an address.
    const std::string attacks[] = {"RCPT to:<a@b.de>\r\nDATA", "x\n", "\r", "Mail from:<a\rb>"};
    for (const auto& line : attacks) {
        try {
            connection.writeLine(line);
            FAIL() << "sent " << line;
        } catch (const CommandInjectionError& e) {
            EXPECT_STREQ(e.what(), "Die Zeile enthält einen Zeilenumbruch (CR oder LF) und darf "
                                   "so nicht an den Server gesendet werden.");
        }
        // The same line is refused again on a second try, this time caught as ConnectionError, so
        // a refusal does not change the connection's state.
        EXPECT_THROW(connection.writeLine(line), ConnectionError);
    }
    // writeLines refuses the whole batch: even the clean line "gut" never reaches the server, as
    // received()[0] confirms below.
    EXPECT_THROW(connection.writeLines({"gut", "schlecht\r\nQUIT"}), CommandInjectionError);
    // A refused line leaves the connection open.
    EXPECT_TRUE(connection.isOpen());
    connection.close();
    EXPECT_EQ(server.finish(), "");
    // The first connection's received bytes are empty, so no part of any refused line went out.
    EXPECT_EQ(server.received()[0], "");
}

TEST_F(LineConnectionTest, OpenTwiceAndCloseTwice) {
    ScriptedServer server({{"", {}}});
    // A mixed-case host name is resolved; peerAddress below shows that it reached 127.0.0.1.
    connectTo(server, "LocalHost");
    try {
        // A second connect on an open connection throws AlreadyConnected and keeps the first
        // connection, whose addresses are still read below.
        connectTo(server);
        FAIL() << "connected twice";
    } catch (const AlreadyConnected& e) {
        EXPECT_STREQ(e.what(), "Verbindung besteht bereits.");
    }
    EXPECT_EQ(connection.peerAddress().ip, "127.0.0.1");
    EXPECT_EQ(connection.peerAddress().port, server.port());
    EXPECT_EQ(connection.localAddress().ip, "127.0.0.1");
    connection.close();
    EXPECT_FALSE(connection.isOpen());
    // Closing an already closed connection does not throw.
    connection.close();
    // Addresses can only be read while the connection is open.
    EXPECT_THROW(connection.peerAddress(), ConnectionClosed);
    EXPECT_EQ(server.finish(), "");
}

TEST_F(LineConnectionTest, MovingHandsTheConnectionOver) {
    ScriptedServer server({{"220 hier\r\n", {expectLine("QUIT", "")}}});
    connectTo(server);
    // Buffering is switched on before the move, so the test can see it carried over together with
    // the socket and the timeout.
    connection.beginWriteBuffer();
    LineConnection moved = std::move(connection);
    // The moved-from object is left closed and throws ConnectionClosed when used.
    EXPECT_FALSE(connection.isOpen());
    EXPECT_THROW(connection.readLine(), ConnectionClosed);
    EXPECT_TRUE(moved.isOpen());
    EXPECT_TRUE(moved.writeBuffering());
    EXPECT_EQ(moved.timeout(), kTestTimeout);
    EXPECT_EQ(moved.readLine(), "220 hier");
    // With buffering on, this line stays buffered, yet the server still receives its expected
    // QUIT, so close sends what is left in the buffer.
    moved.writeLine("QUIT");
    moved.close();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(LineConnectionTest, PeerCloseIsSeenByTheNextReceive) {
    // closeNow makes the server close its side right after sending the greeting.
    ScriptedServer server({{"220 hier\r\n", {closeNow()}}});
    connectTo(server);
    EXPECT_EQ(connection.readLine(), "220 hier");
    // finish is called before the next read, so the server's side is finished by the time the
    // connection reads again.
    EXPECT_EQ(server.finish(), "");
    // The peer's close goes unnoticed until the connection next reads.
    EXPECT_TRUE(connection.isOpen());
    try {
        connection.readLine();
        FAIL() << "read after the close";
    } catch (const ConnectionClosed& e) {
        EXPECT_STREQ(e.what(), "Die Verbindung wurde erfolgreich geschlossen.");
    }
    EXPECT_FALSE(connection.isOpen());
    // Once a receive has seen the close, both writes and reads throw ConnectionClosed.
    EXPECT_THROW(connection.writeLine("Quit"), ConnectionClosed);
    EXPECT_THROW(connection.readLine(), ConnectionClosed);
}

// A server going away at any point ends in an error, never a hang or a crash; a line the
// server cut off by closing is no line.
TEST_F(LineConnectionTest, ServerGoingAwayMidReply) {
    // The replies are cut off inside a line, after one full continuation line, and during a second
    // line; in each case the close arrives while readReply still needs more.
    const std::string cutReplies[] = {"250 halb", "250-erste\r\n", "250-erste\r\n250-zwei"};
    std::vector<ConnectionScript> scripts;
    for (const auto& reply : cutReplies)
        scripts.push_back({"", {expectLine("NOOP", reply), closeNow()}});
    ScriptedServer server(scripts);
    for (const auto& reply : cutReplies) {
        connectTo(server);
        connection.writeLine("NOOP");
        // A partial line is never returned: the close raises ConnectionClosed and leaves the
        // connection closed.
        EXPECT_THROW(readReply(connection), ConnectionClosed) << reply;
        EXPECT_FALSE(connection.isOpen());
    }
    EXPECT_EQ(server.finish(), "");
}

// Writing into a connection the server has closed raises; it must not kill the program
// with SIGPIPE.
TEST_F(LineConnectionTest, WritingAfterTheServerClosed) {
    // SIGPIPE is set to its default action, which ends the process, so the test passes only if the
    // connection's writes do not raise it; the old handler is restored at the end.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    ScriptedServer server({{"", {closeNow()}}});
    connectTo(server);
    EXPECT_EQ(server.finish(), "");
    // 64 writes of 256 KiB come to 16 MiB, far more than loopback buffers hold, so the writes must
    // get to the point where the peer's close is reported.
    const std::string block(256 * 1024, 'a');
    try {
        for (int i = 0; i < 64; ++i)
            connection.write(block);
        FAIL() << "16 MB written into a closed connection";
    } catch (const SocketError& e) {
        // The reported number depends on when the close is seen, so either of the two codes is
        // accepted.
        EXPECT_TRUE(e.number() == 10054 || e.number() == 10058) << e.number();
    }
    EXPECT_FALSE(connection.isOpen());
    std::signal(SIGPIPE, previous);
}

TEST_F(LineConnectionTest, EndlessLineIsCutOff) {
    // endlessLine keeps sending bytes with no line end.
    ScriptedServer server({{"", {expectLine("NOOP", ""), endlessLine()}}});
    connectTo(server);
    connection.writeLine("NOOP");
    try {
        connection.readLine();
        FAIL() << "an endless line ended";
    } catch (const LineTooLong& e) {
        EXPECT_STREQ(e.what(), "Die Gegenstelle hat eine zu lange Zeile gesendet.");
    }
    // A line over the limit closes the connection rather than leaving it in the middle of a line.
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(server.finish(), "");
}

// The limit counts the bytes before the LF, a CR among them.
TEST_F(LineConnectionTest, LineOfTheMostBytesIsRead) {
    const auto most = LineConnection::kMaxLineLength;
    // With most = kMaxLineLength: crLfLine is most-1 x's plus CR, which makes most bytes before
    // the LF and fits; lfLine is most y's and fits; tooLong is most z's plus CR, which is most+1
    // and one too many.
    const std::string crLfLine(most - 1, 'x'), lfLine(most, 'y'), tooLong(most, 'z');
    ScriptedServer server({{crLfLine + "\r\n" + lfLine + "\n" + tooLong + "\r\n", {}}});
    connectTo(server);
    EXPECT_EQ(connection.readLine(), crLfLine);
    EXPECT_EQ(connection.readLine(), lfLine);
    EXPECT_THROW(connection.readLine(), LineTooLong);
    EXPECT_EQ(server.finish(), "");
}

// Joins count copies of line; a count of 0 gives an empty string.
std::string repeated(const std::string& line, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += line;
    return text;
}

// A reply may hold kMaxReplyLines lines, and kMaxReplyLines blank lines before a line.
TEST_F(LineConnectionTest, EndlessRepliesAreCutOff) {
    // Lines and blank lines are counted separately. most-1 continuation lines plus a final line
    // make most lines and pass, while most continuation lines plus a final line make most+1 and
    // fail. most blank lines and then a line pass, while most+1 blank lines fail.
    const auto most = LineConnection::kMaxReplyLines;
    struct ReplyCase {
        const char* name;
        std::string reply;
        bool tooLong;
    };
    // "endless continuation" never sends a final line, so it must fail on the line count with
    // ReplyTooLong rather than wait for the time limit.
    const std::vector<ReplyCase> cases = {
        {"most lines", repeated("250-mehr\r\n", most - 1) + "250 ende\r\n", false},
        {"one line more", repeated("250-mehr\r\n", most) + "250 ende\r\n", true},
        {"endless continuation", repeated("250-mehr\r\n", most + 5), true},
        {"most blank lines", repeated("\r\n", most) + "250 ok\r\n", false},
        {"one blank line more", repeated("\r\n", most + 1) + "250 ok\r\n", true},
    };
    std::vector<ConnectionScript> scripts;
    for (const auto& c : cases)
        scripts.push_back({"", {expectLine("A", c.reply)}});
    ScriptedServer server(scripts);
    for (const auto& c : cases) {
        connectTo(server);
        connection.writeLine("A");
        if (c.tooLong) {
            try {
                readReply(connection);
                ADD_FAILURE() << c.name;
            } catch (const ReplyTooLong& e) {
                EXPECT_STREQ(e.what(), "Die Antwort der Gegenstelle hat zu viele Zeilen.");
            }
            // A reply with too many lines closes the connection.
            EXPECT_FALSE(connection.isOpen()) << c.name;
        } else {
            // Only the last line is checked: "250 " in its first four bytes shows that the reply
            // ended on its final line.
            EXPECT_EQ(readReply(connection).back().substr(0, 4), "250 ") << c.name;
            connection.close();
        }
    }
    EXPECT_EQ(server.finish(), "");
}

TEST_F(LineConnectionTest, SilentServerRunsOutOfTime) {
    ScriptedServer server({{"", {expectLine("NOOP", "")}}});
    // A short limit makes the timeout come quickly; it is set before connect.
    connection.setTimeout(200ms);
    connectTo(server);
    connection.writeLine("NOOP");
    expectSocketError([&] { connection.readLine(); }, 10060,
                      "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung.");
    // A read that ran out of time closes the connection.
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(server.finish(), "");
}

// The time limit bounds a whole line and a whole reply, not each wait for bytes: a server
// dribbling them, each byte or line well within the limit, is given up on once the limit
// has passed, not after all of it came.
TEST_F(LineConnectionTest, DribblingServerRunsOutOfTimeOnceTheLimitHasPassed) {
    // Four reply lines arrive 400 ms apart: each gap is under the 1000 ms limit set below, but the
    // whole reply takes about 1200 ms.
    const std::vector<ScriptStep> lines = {
        sendBytes("250-eins\r\n"), pauseFor(400), sendBytes("250-zwei\r\n"), pauseFor(400),
        sendBytes("250-drei\r\n"), pauseFor(400), sendBytes("250 vier\r\n")};
    // In each case, no single wait reaches the limit, but the whole line or reply takes longer
    // than it.
    const struct {
        const char* name;
        std::vector<ScriptStep> steps;
        std::function<void(LineConnection&)> read;
    } cases[] = {
        {"a line byte by byte", dribble("221 bye\r\n", 200),
         [](LineConnection& c) { c.readLine(); }},
        {"a reply line by line", lines, [](LineConnection& c) { readReply(c); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server({{"", c.steps}});
        // The limit is set again for each case, because it stays on the fixture's connection.
        connection.setTimeout(1000ms);
        connectTo(server);
        const auto started = std::chrono::steady_clock::now();
        expectSocketError([&] { c.read(connection); }, 10060,
                          "Socket-Fehler # 10060\r\nZeitüberschreitung bei Verbindung.");
        const auto took = std::chrono::steady_clock::now() - started;
        // The lower bound shows the reader waited for the full limit; the upper bound leaves room
        // for scheduling while still ending well before a byte-by-byte line could finish.
        EXPECT_GE(took, 950ms);
        EXPECT_LT(took, 1400ms);
        EXPECT_FALSE(connection.isOpen());
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(LineConnectionTest, ManyLinesInOneBurst) {
    std::string burst;
    // About 600 KB is sent in one burst; every line must come back whole and in order, whichever
    // line end it had.
    const int count = 50000;
    for (int i = 0; i < count; ++i)
        burst += "Zeile " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    ScriptedServer server({{burst, {}}});
    connectTo(server);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(connection.readLine(), "Zeile " + std::to_string(i));
    EXPECT_EQ(connection.bufferedCount(), 0u);
    connection.close();
    EXPECT_EQ(server.finish(), "");
}

// What came behind a line is forgotten; the next line is the next answer.
TEST_F(LineConnectionTest, DroppingBufferedInput) {
    ScriptedServer server({{"",
                            {expectLine("A", "220 los\r\n250 eingeschmuggelt\r\n"),
                             expectLine("B", "250 echt\r\n")}}});
    connectTo(server);
    connection.writeLine("A");
    EXPECT_EQ(connection.readLine(), "220 los");
    // 21 is the length of "250 eingeschmuggelt\r\n", which arrived together with the first line
    // and is waiting in the buffer.
    EXPECT_EQ(connection.bufferedCount(), 21u);
    // Without this, the next readLine would return the buffered line instead of the reply to B.
    connection.dropBufferedInput();
    EXPECT_EQ(connection.bufferedCount(), 0u);
    connection.writeLine("B");
    EXPECT_EQ(connection.readLine(), "250 echt");
    connection.close();
    EXPECT_EQ(server.finish(), "");
}

// A connection over a stream of the caller's sends and receives through that stream alone.
TEST(LineConnectionOverAStream, SendsAndReceivesThroughIt) {
    // The server expects upper-case NOOP and replies "250 OK", while the test writes "noop" and
    // expects lower case, so both directions must pass through the decorator.
    ScriptedServer server({{"", {expectLine("NOOP", "250 OK\r\n")}}});
    WriteRecord shifting;
    auto connection =
        connectThrough<CaseShiftingStream>("127.0.0.1", server.port(), shifting, kTestTimeout);
    EXPECT_EQ(connection.timeout(), kTestTimeout);
    connection.writeLine("noop");
    EXPECT_EQ(connection.readLine(), "250 ok");
    connection.close();
    EXPECT_EQ(server.finish(), "");
    // The record holds the shifted bytes, line end included, sent as one write.
    EXPECT_EQ(shifting.written, "NOOP\r\n");
}

// While buffering, writeLine only collects; bytes reach the stream when the connection reads, or
// in groups once the buffer grows large.
TEST(LineConnectionOverAStream, WriteBufferGroupsSmallWritesIntoFewSends) {
    ScriptedServer server(
        {{"",
          {expectLine("Data", "354 los\r\n"), dataBlock("250 ok\r\n"), expectLine("Quit", "")}}});
    WriteRecord counter;
    auto connection =
        connectThrough<CountingStream>("127.0.0.1", server.port(), counter, kTestTimeout);
    connection.beginWriteBuffer();
    EXPECT_TRUE(connection.writeBuffering());
    connection.writeLine("Data");
    // Nothing has been sent yet: the command is still in the buffer.
    EXPECT_EQ(counter.writes, 0);
    EXPECT_EQ(connection.readLine(), "354 los");
    // Reading the reply sent the buffered command first, in one write.
    EXPECT_EQ(counter.writes, 1);
    std::string body;
    for (int i = 0; i < 2000; ++i) {
        const std::string line = "Zeile " + std::to_string(i);
        connection.writeLine(line);
        body += line + "\r\n";
    }
    connection.writeLine(".");
    EXPECT_EQ(connection.readLine(), "250 ok");
    // The data command, about 2000 short lines and "." reached the stream in at most four writes
    // in all.
    EXPECT_LE(counter.writes, 4);
    connection.writeLine("Quit");
    connection.close();
    EXPECT_EQ(server.finish(), "");
    EXPECT_EQ(server.dataBlocks(), std::vector<std::string>{body});
    // Grouping changed neither the order nor the content of the bytes; Quit was sent by close.
    EXPECT_EQ(counter.written, "Data\r\n" + body + ".\r\nQuit\r\n");
}

TEST(LineConnectionOverAStream, EndingTheWriteBufferSendsAtOnce) {
    ScriptedServer server({{"", {expectLine("eins", "250 ok\r\n"), expectLine("zwei", "")}}});
    WriteRecord counter;
    auto connection =
        connectThrough<CountingStream>("127.0.0.1", server.port(), counter, kTestTimeout);
    connection.beginWriteBuffer();
    connection.writeLine("eins");
    // flushWriteBuffer sends what is buffered and keeps buffering switched on.
    connection.flushWriteBuffer();
    EXPECT_EQ(counter.writes, 1);
    EXPECT_TRUE(connection.writeBuffering());
    connection.endWriteBuffer();
    EXPECT_FALSE(connection.writeBuffering());
    EXPECT_EQ(connection.readLine(), "250 ok");
    // After endWriteBuffer each line is sent at once, which makes the second write happen
    // immediately.
    connection.writeLine("zwei");
    EXPECT_EQ(counter.writes, 2);
    connection.close();
    EXPECT_EQ(server.finish(), "");
}

// A large body collects no further than the threshold before it goes out.
TEST(LineConnectionOverAStream, WriteBufferSendsAtTheThreshold) {
    ScriptedServer server({{"", {dataBlock("250 ok\r\n")}}});
    WriteRecord counter;
    auto connection =
        connectThrough<CountingStream>("127.0.0.1", server.port(), counter, kTestTimeout);
    connection.beginWriteBuffer();
    // body is exactly kWriteBufferThreshold bytes: threshold-2 b's plus CR LF.
    const std::string body = std::string(LineConnection::kWriteBufferThreshold - 2, 'b') + "\r\n";
    // threshold-1 bytes stay in the buffer; the last byte brings it to the threshold, and all of
    // it goes out as one write.
    connection.write(body.substr(0, body.size() - 1));
    EXPECT_EQ(counter.writes, 0);
    connection.write(body.substr(body.size() - 1));
    EXPECT_EQ(counter.writes, 1);
    // The "." line, under the threshold, goes out with the read that follows.
    connection.writeLine(".");
    EXPECT_EQ(connection.readLine(), "250 ok");
    connection.close();
    EXPECT_EQ(server.finish(), "");
    EXPECT_EQ(server.dataBlocks(), std::vector<std::string>{body});
}

// Whatever came before goes out, the last short write stays back: dropping the connection
// then takes back exactly that write, wherever the threshold fell.
TEST(LineConnectionOverAStream, TheLastWriteStaysInTheBufferUntilItIsFlushed) {
    // With 10 b's, the b's plus "." CR LF stay under the threshold and nothing is sent. With
    // threshold-3 (the sum reaches it exactly) and threshold-1 (the sum passes it), the b's go out
    // while the "." line, as the last write, stays buffered.
    for (const std::size_t before : {std::size_t{10}, LineConnection::kWriteBufferThreshold - 3,
                                     LineConnection::kWriteBufferThreshold - 1}) {
        SCOPED_TRACE(before);
        ScriptedServer server({{"", {closeNow()}}});
        WriteRecord counter;
        auto connection =
            connectThrough<CountingStream>("127.0.0.1", server.port(), counter, kTestTimeout);
        connection.beginWriteBuffer();
        connection.write(std::string(before, 'b'));
        connection.writeLine(".");
        EXPECT_EQ(counter.written, before == 10 ? "" : std::string(before, 'b'));
        // drop throws the buffer away unsent, so no "." reaches the stream.
        connection.drop();
        EXPECT_EQ(counter.written.find('.'), std::string::npos);
        server.finish();
    }
}

TEST_F(LineConnectionTest, RefusedPortLeavesItClosed) {
    RefusingPort refusing;
    ScriptedServer server({{"220 da\r\n", {}}});
    // Two refused attempts in a row, followed by a good connect, show that a refused connect
    // leaves the connection usable.
    for (int attempt = 0; attempt < 2; ++attempt) {
        expectSocketError([&] { connection.connect("127.0.0.1", refusing.port()); }, 10061,
                          "Socket-Fehler # 10061\r\nVerbindung abgelehnt.");
        EXPECT_FALSE(connection.isOpen());
    }
    connectTo(server);
    EXPECT_EQ(connection.readLine(), "220 da");
    connection.close();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(LineConnectionTest, UnknownHost) {
    // The .invalid top-level domain is reserved and never resolves, so the name lookup itself
    // fails.
    expectSocketError([&] { connection.connect("kein-server.invalid", 25); }, 11001,
                      "Socket-Fehler # 11001\r\n");
    EXPECT_FALSE(connection.isOpen());
}

// A failed open leaves nothing open to say goodbye on: a socket still connecting would hold
// the goodbye until the send time limit.
TEST_F(LineConnectionTest, FailedOpenIsNotOpen) {
    RefusingPort refusing;
    // The ports tested are a refusing port and a listener with a full queue, whose connect runs
    // out of the 300 ms limit.
    FullLoopbackListener busy;
    connection.setTimeout(300ms);
    for (const auto port : {refusing.port(), static_cast<std::uint16_t>(busy.port())}) {
        EXPECT_THROW(connection.connect("127.0.0.1", port), SocketError) << port;
        EXPECT_FALSE(connection.isOpen());
        // After a failed connect, writes throw ConnectionClosed and close does not throw.
        EXPECT_THROW(connection.writeLine("Quit"), ConnectionClosed);
        connection.close();
    }
}

// A listener whose queue is full takes no further connection: connecting to it waits until
// the connection's own limit runs out.
TEST_F(LineConnectionTest, ConnectRunsOutOfTime) {
    FullLoopbackListener busy;
    connection.setTimeout(300ms);
    expectSocketError(
        [&] { connection.connect("127.0.0.1", static_cast<std::uint16_t>(busy.port())); }, 10060);
    EXPECT_FALSE(connection.isOpen());
}

// A server that stops reading cannot hold a sending client for ever.
TEST_F(LineConnectionTest, SendRunsOutOfTimeWhenTheServerStopsReading) {
    // The server pauses for 20 s without reading, so once the socket buffers fill, a send has to
    // wait and must end with a timeout.
    ScriptedServer server({{"", {pauseFor(20000)}}}, 1000);
    connection.setTimeout(300ms);
    connectTo(server);
    // 512 writes of 1 MiB each are far more than loopback buffers take while the server is not
    // reading.
    const std::string block(1024 * 1024, 'a');
    expectSocketError(
        [&] {
            for (int i = 0; i < 512; ++i)
                connection.write(block);
        },
        10060);
    EXPECT_FALSE(connection.isOpen());
}

} // namespace
