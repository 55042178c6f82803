/*
 * Builds Message-ID values from the clock's microseconds, a 64-bit random value and a
 * per-generator counter, and picks the domain they name. The random value comes from an injected
 * source when one is given, otherwise from a Mersenne Twister engine seeded at construction. The
 * domain is taken from the sender address, then the host name, then "localhost", each only if it
 * passes the dot-atom check.
 */
#include "mime/MessageId.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace serienmail::mime {

namespace {

constexpr const char* kFallbackDomain = "localhost";
// Characters a dot-atom may hold besides letters and digits.
constexpr const char* kAtomSpecials = "!#$%&'*+-/=?^_`{|}~";

std::uint64_t microsecondsSinceEpoch(std::chrono::system_clock::time_point when) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count());
}

bool isAtomChar(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 128 && (std::isalnum(b) || std::strchr(kAtomSpecials, c) != nullptr);
}

// One or more atoms joined by single dots: what the right side of a Message-ID may be
// without quoting.
bool isDotAtom(const std::string& text) {
    // An empty text, a dot at either end or "..", as in "a..b", would leave an empty atom.
    if (text.empty() || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string::npos) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || isAtomChar(c); });
}

std::string hex(std::uint64_t value, int width) {
    char text[17];
    // Width 1 prints only the digits needed and width 16 pads to all 64 bits: 255 gives "ff" or
    // "00000000000000ff".
    std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(value));
    return text;
}

} // namespace

MessageIdGenerator::MessageIdGenerator(Clock clock, Random random)
    : clock_(std::move(clock)), random_(std::move(random)) {
    if (!clock_) {
        clock_ = [] { return std::chrono::system_clock::now(); };
    }
    if (!random_) {
        std::random_device device;
        // The engine is seeded only when no random source was given.
        engine_.seed((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                     microsecondsSinceEpoch(std::chrono::system_clock::now()));
    }
}

std::string MessageIdGenerator::newId(const std::string& domain) {
    // The first value of a generator carries counter 1.
    ++counter_;
    const std::uint64_t random = random_ ? random_() : engine_();
    return "<" + hex(microsecondsSinceEpoch(clock_()), 1) + "." + hex(random, 16) + "." +
           std::to_string(counter_) + "@" + domain + ">";
}

std::string messageIdDomain(const std::string& senderAddress, const std::string& hostName) {
    const std::size_t at = senderAddress.rfind('@');
    if (at != std::string::npos && isDotAtom(senderAddress.substr(at + 1))) {
        return senderAddress.substr(at + 1);
    }
    return isDotAtom(hostName) ? hostName : kFallbackDomain;
}

} // namespace serienmail::mime
