/*
 * Plays a scripted line-based server on loopback for client tests. A background thread serves each
 * ConnectionScript on the next accepted connection, in order. It sends an optional greeting, then
 * works through steps that expect lines, collect blocks ended by a dot line, pause, reply, close,
 * reset, or flood the client. Mismatches go into a problem report under mutex_, alongside the
 * bytes received per connection and the data blocks; tests read these through finish, received and
 * dataBlocks. Peer wraps one client socket and bounds every wait by the limit and by stopping_,
 * which the destructor sets to cut the thread short.
 */
#include "ScriptedServer.h"

#include "Loopback.h"

#include <algorithm>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices this long so that a stopping server notices at once.
constexpr int SliceMs = 20;
// An endless line stops after this many bytes even if the client keeps reading.
constexpr size_t EndlessLineCap = 64 * 1024 * 1024;

// Shows bytes readably in a problem report: CR, LF and other control bytes escaped, long
// texts cut.
std::string Visible(const std::string& bytes) {
    // Only the first 200 bytes are shown, with "..." added when there are more. A control byte
    // becomes \x plus its two hex nibbles, for example 0x1B becomes \x1B.
    constexpr size_t MaxShown = 200;
    std::string shown;
    for (const unsigned char c : bytes.substr(0, MaxShown)) {
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (c < 32 || c == 127) {
            static const char hex[] = "0123456789ABCDEF";
            shown += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        } else
            shown += static_cast<char>(c);
    }
    return bytes.size() > MaxShown ? shown + "..." : shown;
}

// One accepted client: buffered line reading and sending, every wait bounded in time.
class Peer {
public:
    enum class Got { Line, Closed, TimedOut };

    Peer(int fd, int limitMs, const std::atomic<bool>& stopping, std::string& log)
        : fd_(fd), limitMs_(limitMs), stopping_(stopping), log_(log) {}

    // A line with its raw ending (up to and including LF).
    Got readLine(std::string& line) {
        for (;;) {
            // Buffered lines are handed out before any further read, so bytes after a LF wait in
            // input_ for the next call. The ending is not checked here; a bare LF line comes back
            // as is.
            const auto lf = input_.find('\n');
            if (lf != std::string::npos) {
                line = input_.substr(0, lf + 1);
                input_.erase(0, lf + 1);
                return Got::Line;
            }
            // fill returns Line whenever some bytes arrived, not only when a full line did, so the
            // loop looks for LF again.
            const Got got = fill();
            if (got != Got::Line)
                return got;
        }
    }

    // Everything the client still sends before it closes.
    Got readUntilClosed(std::string& rest) {
        for (;;) {
            const Got got = fill();
            if (got != Got::Line) {
                // On close or timeout, whatever is still buffered becomes the rest, including a
                // partial line left by readLine.
                rest = input_;
                return got;
            }
        }
    }

    bool send(const std::string& bytes) {
        size_t done = 0;
        // A short send continues where it stopped. Zero or an error gives false, and MSG_NOSIGNAL
        // keeps a closed peer from raising SIGPIPE.
        while (done < bytes.size()) {
            const ssize_t sent =
                ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += static_cast<size_t>(sent);
        }
        return true;
    }

    // Sends an endless line until the client goes away; false when it never does.
    bool sendEndlessLine() {
        // The line is 64 KiB chunks of 'x' with no LF. A failed send means the client closed or
        // reset, which is the wanted outcome, so it returns true. A stop, the deadline, or 1024
        // passes of the loop return false.
        const std::string chunk(64 * 1024, 'x');
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs_);
        for (size_t sent = 0; sent < EndlessLineCap; sent += chunk.size()) {
            if (stopping_ || Clock::now() > deadline)
                return false;
            pollfd fd{fd_, POLLOUT, 0};
            if (::poll(&fd, 1, SliceMs) <= 0)
                continue;
            if (!send(chunk))
                return true;
        }
        return false;
    }

    void pause(int ms) {
        // Sleeps in slices of at most 20 ms so a stop cuts the pause short. Zero or a negative ms
        // returns at once.
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!stopping_ && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, SliceMs)));
    }

private:
    Got fill() {
        // Each call starts a full wait limit from now, so a client sending a byte now and then
        // keeps a read going. Any arriving bytes go to both the buffer and the connection log. End
        // of file or a receive error gives Closed; the limit or a stop gives TimedOut.
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs_);
        while (!stopping_ && Clock::now() < deadline) {
            pollfd fd{fd_, POLLIN, 0};
            if (::poll(&fd, 1, SliceMs) <= 0)
                continue;
            char buffer[16384];
            const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            if (count <= 0)
                return Got::Closed;
            input_.append(buffer, static_cast<size_t>(count));
            log_.append(buffer, static_cast<size_t>(count));
            return Got::Line;
        }
        return Got::TimedOut;
    }

    int fd_;
    int limitMs_;
    // These are references: the server's stop flag and serve's log string must outlive the Peer.
    const std::atomic<bool>& stopping_;
    std::string& log_;
    std::string input_;
};

// Used only for results other than Line. TimedOut also covers a stopping server.
std::string Ending(Peer::Got got) {
    return got == Peer::Got::Closed ? "the client closed the connection"
                                    : "the client sent nothing in time";
}

} // namespace

// A reply that starts with control and non-ASCII bytes and carries no code.
const char* const GarbageReply = "\x01\xFF\xFEnonsense without a code\r\n";

ScriptStep expectLine(std::string line, std::string reply, int delayMs) {
    return {ScriptStep::Kind::Expect, std::move(line), std::move(reply), delayMs};
}

ScriptStep dataBlock(std::string reply, int delayMs) {
    return {ScriptStep::Kind::Data, {}, std::move(reply), delayMs};
}

ScriptStep sendBytes(std::string bytes) {
    return {ScriptStep::Kind::Send, {}, std::move(bytes), 0};
}

// Gives one Send step per byte, with a Pause between neighbours and none at either end. For
// example, "ab" at 10 ms becomes send a, pause 10, send b. An empty string gives no steps.
std::vector<ScriptStep> dribble(const std::string& bytes, int msPerByte) {
    std::vector<ScriptStep> steps;
    for (const char byte : bytes) {
        if (!steps.empty())
            steps.push_back(pauseFor(msPerByte));
        steps.push_back(sendBytes(std::string(1, byte)));
    }
    return steps;
}

ScriptStep pauseFor(int delayMs) {
    return {ScriptStep::Kind::Pause, {}, {}, delayMs};
}

ScriptStep closeNow() {
    return {ScriptStep::Kind::Close, {}, {}, 0};
}

ScriptStep resetNow() {
    return {ScriptStep::Kind::Reset, {}, {}, 0};
}

ScriptStep endlessLine() {
    return {ScriptStep::Kind::EndlessLine, {}, {}, 0};
}

ScriptedServer::ScriptedServer(std::vector<ConnectionScript> scripts, int waitLimitMs)
    : scripts_(std::move(scripts)), waitLimitMs_(waitLimitMs) {
    // A backlog of 8 lets several clients connect before the thread accepts them.
    listener_ = listenOnLoopback(8, port_);
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
    // Setting stopping_ before the join makes every wait in the thread end within about one slice.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    ::close(listener_);
}

std::string ScriptedServer::finish() {
    if (thread_.joinable())
        thread_.join();
    // With the thread done, a connection still waiting in the listen queue means more connections
    // came than there were scripts.
    pollfd fd{listener_, POLLIN, 0};
    if (::poll(&fd, 1, 0) > 0)
        problem("a connection came that no script was written for");
    std::lock_guard<std::mutex> lock(mutex_);
    return problems_;
}

std::vector<std::string> ScriptedServer::dataBlocks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dataBlocks_;
}

std::vector<std::string> ScriptedServer::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void ScriptedServer::problem(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    problems_ += text + "\n";
}

void ScriptedServer::run() {
    for (size_t number = 0; number < scripts_.size(); ++number) {
        // Each connection gets its own accept deadline, counted from the end of the previous one.
        // A missing connection ends the run, so later scripts are never served.
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitLimitMs_);
        int client = -1;
        while (client < 0 && !stopping_ && Clock::now() < deadline) {
            pollfd fd{listener_, POLLIN, 0};
            if (::poll(&fd, 1, SliceMs) > 0)
                client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (client < 0) {
            problem("connection " + std::to_string(number + 1) + " never came");
            return;
        }
        {
            // The slot is added before serve, so received_.size() gives serve this connection's
            // number counted from 1, and keepLog writes into back().
            std::lock_guard<std::mutex> lock(mutex_);
            received_.emplace_back();
        }
        serve(client, scripts_[number]);
        ::close(client);
    }
}

void ScriptedServer::serve(int client, const ConnectionScript& script) {
    const std::string where = "connection " + std::to_string(received_.size());
    std::string log;
    Peer peer(client, waitLimitMs_, stopping_, log);
    // Copies the bytes read so far into this connection's slot. Every exit from serve calls it, so
    // received shows what the client sent even after a problem.
    const auto keepLog = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.back() = log;
    };
    if (!script.greeting.empty())
        peer.send(script.greeting);
    for (size_t i = 0; i < script.steps.size(); ++i) {
        const ScriptStep& step = script.steps[i];
        const std::string at = where + ", step " + std::to_string(i + 1) + ": ";
        std::string line;
        switch (step.kind) {
        case ScriptStep::Kind::Expect: {
            const auto got = peer.readLine(line);
            // The whole line is compared, CRLF included, so a bare LF ending fails. On any
            // mismatch the connection is abandoned and the remaining steps are skipped.
            if (got != Peer::Got::Line || line != step.line + "\r\n") {
                problem(at + "expected \"" + Visible(step.line + "\r\n") + "\", " +
                        (got == Peer::Got::Line ? "got \"" + Visible(line) + "\"" : Ending(got)));
                keepLog();
                return;
            }
            break;
        }
        case ScriptStep::Kind::Data: {
            std::string block;
            Peer::Got got;
            // Lines are collected with their endings up to ".\r\n", which is not kept. Lines that
            // start with a dot are stored unchanged.
            while ((got = peer.readLine(line)) == Peer::Got::Line && line != ".\r\n")
                block += line;
            if (got != Peer::Got::Line) {
                problem(at + "data not ended by \".\": " + Ending(got));
                keepLog();
                return;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            dataBlocks_.push_back(block);
            break;
        }
        // Send and Pause do nothing here. After the switch, every step waits delayMs and then
        // sends its reply if that is not empty.
        case ScriptStep::Kind::Send:
        case ScriptStep::Kind::Pause:
            break;
        case ScriptStep::Kind::Reset: {
            // Closing with a zero linger time sends a reset instead of the orderly goodbye.
            const linger abort{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            // Reset shares the close path. run closes the socket after serve returns, and the zero
            // linger takes effect then.
            [[fallthrough]];
        }
        case ScriptStep::Kind::Close:
            // Steps after a close are reported rather than dropped silently.
            if (i + 1 < script.steps.size())
                problem(at + "steps written after the close were never run");
            keepLog();
            return;
        case ScriptStep::Kind::EndlessLine:
            if (!peer.sendEndlessLine())
                problem(at + "the client kept reading an endless line");
            keepLog();
            return;
        }
        // For Expect and Data, the reply follows the client's line, after the delay.
        peer.pause(step.delayMs);
        if (!step.reply.empty())
            peer.send(step.reply);
    }
    std::string rest;
    // After the last step, the client must close within the limit and send nothing more. Extra
    // bytes and a missing close are reported as separate problems.
    const auto got = peer.readUntilClosed(rest);
    if (!rest.empty())
        problem(where + ": the client sent more than its script: \"" + Visible(rest) + "\"");
    if (got == Peer::Got::TimedOut)
        problem(where + ": the client did not close the connection in time");
    keepLog();
}
