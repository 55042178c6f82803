#pragma once

#include "smtp/SmtpReply.h"

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

namespace serienmail::smtp {

// The envelope commands of one mail that go out in one write (RSET, MAIL, RCPT..., DATA) and
// the judgement of their replies, which come back in the same order. Every reply is checked
// as in lock-step; the mail fails of its first refusal, and a 421 ends the session.
class PipelinedEnvelope {
public:
    // Any code will do (RSET).
    static constexpr int kAnyCode = -1;

    void add(std::string line, int accepted);
    // The command lines in the order they are sent.
    std::vector<std::string> lines() const;

    // Judges the reply to the next command not answered yet.
    void take(const SmtpReply& reply);
    // No more replies are due: every command is answered, or the server is closing.
    bool answered() const { return closing_ || answered_ == commands_.size(); }
    // A 421 came: the server ends the session.
    bool closing() const { return closing_; }
    // Some reply was not the one its command accepts.
    bool refused() const { return static_cast<bool>(error_); }
    // The last command (DATA) got its accepted reply: the server now waits for the data.
    bool awaitsData() const;
    // The ReplyError of the first refusal (of the 421 when nothing was refused before it).
    std::exception_ptr error() const { return error_; }

private:
    struct Command {
        std::string line;
        int accepted;
    };

    std::vector<Command> commands_;
    std::size_t answered_ = 0;
    bool closing_ = false;
    bool lastAccepted_ = false;
    std::exception_ptr error_;
};

} // namespace serienmail::smtp
