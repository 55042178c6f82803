#pragma once

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One step of a scripted conversation, built with the functions below.
struct ScriptStep {
    enum class Kind { Expect, Data, Send, Pause, Close, Reset, EndlessLine };
    Kind kind = Kind::Expect;
    // Expect: the client line without its CR LF, compared byte for byte.
    std::string line;
    // Raw bytes sent after the step's client input (Expect, Data) or at once (Send).
    std::string reply;
    // Wait before the reply (Expect, Data) or the length of a Pause.
    int delayMs = 0;
};

// Expects the client line `line` followed by CR LF, then sends `reply` (raw, may hold
// several lines, empty sends nothing), after `delayMs` when given.
ScriptStep expectLine(std::string line, std::string reply, int delayMs = 0);
// Collects the client's lines up to the line "." as one data block (raw, dots and CR LF as
// received, the final ".\r\n" left out), then sends `reply`.
ScriptStep dataBlock(std::string reply, int delayMs = 0);
// Sends raw bytes without waiting for the client (garbage, a reply nobody asked for).
ScriptStep sendBytes(std::string bytes);
// Sends bytes one at a time, msPerByte apart: a server that dribbles its answer.
std::vector<ScriptStep> dribble(const std::string& bytes, int msPerByte);
// Waits, then goes on with the next step.
ScriptStep pauseFor(int delayMs);
// Closes the connection now; the client's later lines are not looked at.
ScriptStep closeNow();
// Drops the connection now with a reset (no orderly close): the client's next write or read
// fails. The client's later lines are not looked at.
ScriptStep resetNow();
// Sends one line that never ends (bytes without LF) until the client goes away.
ScriptStep endlessLine();

// Bytes that answer like no server would: no code, a control byte, bit-8 bytes.
extern const char* const GarbageReply;

// What one accepted connection is to see: a greeting sent on accept (may be empty), then
// the steps in order. After the last step the client must close without sending more.
struct ConnectionScript {
    std::string greeting;
    std::vector<ScriptStep> steps;
};

// A fake server on 127.0.0.1 and a port the kernel chose, serving one script per
// connection, connections one after the other, in a thread of its own. Every wait (accept,
// client line, client close) gives up after waitLimitMs, so no test hangs on it.
//
//     ScriptedServer server({{"220 hier\r\n",
//                             {expectLine("Data", "354 los\r\n"), dataBlock("250 ok\r\n"),
//                              expectLine("Quit", "221 tschuess\r\n")}}});
//     client.Port = server.port(); ...
//     EXPECT_EQ(server.finish(), "");
//     EXPECT_EQ(server.dataBlocks()[0], "Subject: x\r\n\r\nText\r\n");
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<ConnectionScript> scripts, int waitLimitMs = 5000);
    // Lets a script table be written in place: ScriptedServer server({{"220 hier\r\n", {}}}).
    explicit ScriptedServer(std::initializer_list<ConnectionScript> scripts, int waitLimitMs = 5000)
        : ScriptedServer(std::vector<ConnectionScript>(scripts), waitLimitMs) {}
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return port_; }

    // Waits until every script has run (or a wait ran out) and returns the problems found,
    // one per line, empty when every client line matched, every step ran, every connection
    // came and no client sent more than its script expected.
    std::string finish();

    // Available after finish(): the data blocks in the order received, over all connections.
    std::vector<std::string> dataBlocks() const;
    // Everything the clients sent, connection by connection.
    std::vector<std::string> received() const;

private:
    void run();
    void serve(int client, const ConnectionScript& script);
    void problem(const std::string& text);

    std::vector<ConnectionScript> scripts_;
    int waitLimitMs_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::string problems_;
    std::vector<std::string> dataBlocks_;
    std::vector<std::string> received_;
    std::thread thread_;
};
