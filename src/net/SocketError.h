#pragma once

#include "Error.h"

#include <string>

namespace serienmail::net {

// A failed socket call. The number is in the Windows Sockets numbering (10061 refused, 10060
// timed out, 11001 host not found, ...) whatever the platform, because users and the log know
// the errors by these numbers; what() is "Socket-Fehler # <number>\r\n<text>".
class SocketError : public Error {
public:
    static constexpr int kWouldBlock = 10035;
    static constexpr int kAddressNotAvailable = 10049;
    static constexpr int kShutDown = 10058;
    static constexpr int kTimedOut = 10060;
    static constexpr int kConnectionRefused = 10061;
    static constexpr int kHostNotFound = 11001;
    static constexpr int kTryAgain = 11002;
    static constexpr int kNoRecovery = 11003;
    static constexpr int kNoData = 11004;

    explicit SocketError(int number);

    int number() const { return number_; }

    // The full text of a number; numbers without a text of their own end after the line break.
    static std::string textOf(int number);

private:
    int number_;
};

// The Windows Sockets number of an errno value; unknown values become 10000 + errno.
int socketErrorFromErrno(int error);
// The Windows Sockets number of a getaddrinfo() result (11001..11004).
int socketErrorFromResolver(int result);

} // namespace serienmail::net
