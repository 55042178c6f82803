#pragma once

#include <string>
#include <vector>

namespace serienmail::net {
class LineConnection;
}

namespace serienmail::smtp {

// One complete server reply: its code and its lines (trimmed, code included, blank lines
// left out). Every reply of the dialogue is read by read() and nowhere else.
struct SmtpReply {
    // A reply whose last line does not start with three digits.
    static constexpr int kNoCode = 0;
    // The server is shutting this session down and closes the connection after this reply.
    static constexpr int kServiceClosing = 421;

    int code = kNoCode;
    std::vector<std::string> lines;

    // Reads the next reply: a first line with "-" after its code continues up to the line
    // that starts with that code and a blank, or up to a line shorter than four bytes. The
    // code is that of the last line. Raises what reading raises (ConnectionClosed, LineTooLong,
    // ReplyTooLong, SocketError).
    static SmtpReply read(net::LineConnection& connection);

    // The code at the start of a reply line; kNoCode when it does not start with three digits.
    static int codeOf(const std::string& line);

    // The line a refused reply is reported with; empty when there is none.
    std::string lastLine() const { return lines.empty() ? std::string() : lines.back(); }
};

} // namespace serienmail::smtp
