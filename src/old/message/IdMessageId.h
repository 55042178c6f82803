#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

// Makes "Message-ID" values: "<" time "." random "." counter "@" domain ">". The time in
// microseconds and 64 random bits (both hexadecimal) and a counter make every value of a
// process different, and the random part keeps two processes of the same instant apart.
class TIdMessageIdGenerator {
public:
    // Microseconds since 1970.
    using TClock = std::function<std::uint64_t()>;
    using TRandom = std::function<std::uint64_t()>;

    // Empty sources take the system clock and a generator seeded by the platform.
    explicit TIdMessageIdGenerator(TClock clock = {}, TRandom random = {});
    TIdMessageIdGenerator(const TIdMessageIdGenerator&) = delete;
    TIdMessageIdGenerator& operator=(const TIdMessageIdGenerator&) = delete;

    // The next value for a mail of `domain`, which must be a valid domain (MessageIdDomain).
    std::string NewId(const std::string& domain);

private:
    TClock clock_;
    TRandom random_;
    std::mt19937_64 engine_;
    std::uint64_t counter_ = 0;
};

// The domain a Message-ID names for a sender address: its part after the last "@" when that
// is a plain domain name, otherwise the local host name ("localhost" when that is unusable).
std::string MessageIdDomain(const std::string& senderAddress);

// A fresh Message-ID for a mail from `senderAddress`, from the process's generator.
std::string NewMessageId(const std::string& senderAddress);

// Tests fix the process's generator and the host name; null or empty restores the system's.
void SetMessageIdGeneratorForTesting(std::unique_ptr<TIdMessageIdGenerator> generator);
void SetHostNameSourceForTesting(std::function<std::string()> source);
