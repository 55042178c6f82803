#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace serienmail::mime {

// Makes "Message-ID" values: "<" time "." random "." counter "@" domain ">". The time in
// microseconds and 64 random bits (both hexadecimal) and a counter make every value of a
// generator different, and the random part keeps two processes of the same instant apart.
class MessageIdGenerator {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using Random = std::function<std::uint64_t()>;

    // Empty sources take the system clock and a generator seeded by the platform.
    explicit MessageIdGenerator(Clock clock = {}, Random random = {});

    // The next value for a mail of `domain`, which should be a valid domain (messageIdDomain).
    std::string newId(const std::string& domain);

private:
    Clock clock_;
    Random random_;
    std::mt19937_64 engine_;
    std::uint64_t counter_ = 0;
};

// The domain a Message-ID names for a sender address: its part after the last "@" when that
// is a plain domain name, otherwise `hostName` (the caller's local host name), or
// "localhost" when that is unusable too.
std::string messageIdDomain(const std::string& senderAddress, const std::string& hostName);

} // namespace serienmail::mime
