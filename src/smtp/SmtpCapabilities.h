#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace serienmail::smtp {

struct SmtpReply;

// What a server offers in its 250 reply to "ehlo": the authentication mechanisms, whether it
// takes STARTTLS and whether it takes commands sent in groups (PIPELINING). The first line of
// the reply is the server's greeting and never counts.
struct SmtpCapabilities {
    // Mechanism names, upper case, each once, in the order offered.
    std::vector<std::string> authMechanisms;
    bool startTls = false;
    bool pipelining = false;

    static SmtpCapabilities fromEhloReply(const SmtpReply& reply);

    // mechanism in upper case, as "LOGIN".
    bool offersAuth(std::string_view mechanism) const;
};

} // namespace serienmail::smtp
