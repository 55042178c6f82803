/*
 * Builds unique Message-ID values and picks their domain. NewMessageId resolves the domain through
 * MessageIdDomain, then under generatorMutex creates one process-wide generator on first use and
 * asks it for the next value. Each value joins the clock time, a random 64-bit draw and a
 * per-generator counter. Tests can swap the generator or the host-name lookup through the two
 * setters.
 */
#include "IdMessageId.h"

#include "IdStack.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr const char* kFallbackDomain = "localhost";
// Characters a dot-atom may hold besides letters and digits (RFC 5322 atext).
constexpr const char* kAtomSpecials = "!#$%&'*+-/=?^_`{|}~";

std::mutex generatorMutex;
std::unique_ptr<TIdMessageIdGenerator> processGenerator;
// When set, this replaces the socket stack as the source of the local host name.
std::function<std::string()> hostNameSource;

std::uint64_t SystemMicroseconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

bool IsAtomChar(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 128 && (std::isalnum(b) || std::strchr(kAtomSpecials, c) != nullptr);
}

// One or more atoms joined by single dots: what the right side of a Message-ID may be
// without quoting.
bool IsDotAtom(const std::string& text) {
    // Rejects empty text, a leading or trailing dot and empty atoms, so "a..b" fails and
    // "mail.example.org" passes.
    if (text.empty() || text.front() == '.' || text.back() == '.' ||
        text.find("..") != std::string::npos)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || IsAtomChar(c); });
}

std::string LocalHostName() {
    if (hostNameSource)
        return hostNameSource();
    // Uses the socket stack that is already running when there is one, and otherwise a temporary
    // stack made only for this lookup.
    if (TIdStack* stack = SocketStack())
        return stack->HostName();
    const std::unique_ptr<TIdStack> stack(TIdStack::CreateStack());
    return stack->HostName();
}

std::string Hex(std::uint64_t value, int width) {
    char text[17];
    // Width 1 means no padding and width 16 pads with zeros, so the value 255 gives "ff" and
    // "00000000000000ff" respectively.
    std::snprintf(text, sizeof text, "%0*llx", width, static_cast<unsigned long long>(value));
    return text;
}

} // namespace

TIdMessageIdGenerator::TIdMessageIdGenerator(TClock clock, TRandom random)
    : clock_(std::move(clock)), random_(std::move(random)) {
    if (!clock_)
        clock_ = SystemMicroseconds;
    if (!random_) {
        std::random_device device;
        engine_.seed((static_cast<std::uint64_t>(device()) << 32) ^ device() ^
                     SystemMicroseconds());
        // The lambda holds this, which is why the generator cannot be copied.
        random_ = [this] { return engine_(); };
    }
}

std::string TIdMessageIdGenerator::NewId(const std::string& domain) {
    // The counter is incremented before use, so the first value carries counter 1.
    ++counter_;
    return "<" + Hex(clock_(), 1) + "." + Hex(random_(), 16) + "." + std::to_string(counter_) +
           "@" + domain + ">";
}

std::string MessageIdDomain(const std::string& senderAddress) {
    const std::size_t at = senderAddress.rfind('@');
    if (at != std::string::npos && IsDotAtom(senderAddress.substr(at + 1)))
        return senderAddress.substr(at + 1);
    const std::string host = LocalHostName();
    return IsDotAtom(host) ? host : kFallbackDomain;
}

std::string NewMessageId(const std::string& senderAddress) {
    // The domain is resolved before locking, so a host-name lookup never holds generatorMutex.
    const std::string domain = MessageIdDomain(senderAddress);
    const std::lock_guard<std::mutex> lock(generatorMutex);
    if (!processGenerator)
        processGenerator = std::make_unique<TIdMessageIdGenerator>();
    return processGenerator->NewId(domain);
}

void SetMessageIdGeneratorForTesting(std::unique_ptr<TIdMessageIdGenerator> generator) {
    const std::lock_guard<std::mutex> lock(generatorMutex);
    processGenerator = std::move(generator);
}

void SetHostNameSourceForTesting(std::function<std::string()> source) {
    hostNameSource = std::move(source);
}
