#pragma once

#include "mime/DateFormat.h"
#include "mime/MessageId.h"
#include "mime/MessageWriter.h"

#include <cstdint>
#include <string>

// The date and Message-ID every message test writes with: Monday, 7 Dec 2026, 10:51:43 CET,
// and the first value of a generator whose clock and random source stand still.
inline constexpr const char* kSendDate = "Mon, 7 Dec 2026 10:51:43 +0100";
inline constexpr std::uint64_t kIdMicroseconds = 0x5f1d2c3b4a596u;
inline constexpr std::uint64_t kIdRandom = 0xc0ffee42u;

inline serienmail::mime::MessageIdGenerator fixedIdGenerator() {
    return serienmail::mime::MessageIdGenerator(
        [] {
            return std::chrono::system_clock::time_point(
                std::chrono::microseconds(kIdMicroseconds));
        },
        [] { return kIdRandom; });
}

// "<5f1d2c3b4a596.00000000c0ffee42.1@" domain ">"
inline std::string firstMessageId(const std::string& domain) {
    return fixedIdGenerator().newId(domain);
}

// UTF-8 headers, the fixed date and the first fixed Message-ID for the domain.
inline serienmail::mime::WriteContext fixedContext(const std::string& domain) {
    serienmail::mime::WriteContext context;
    context.date = kSendDate;
    context.messageId = firstMessageId(domain);
    return context;
}
