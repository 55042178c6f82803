/*
 * Turns host names into IPv4 dotted text or canonical names through getaddrinfo, and reads this
 * machine's name. resolveToAddress answers "localhost" and dotted quads itself before lookupHost
 * asks the resolver. lookupHost and canonicalHostName both refuse names under the reserved
 * "invalid" domain without sending a query. canonicalHostName can bound its wait by running the
 * query on a detached thread. That thread shares a PendingLookup with the caller, so a late answer
 * lands in an object that outlives the caller's wait.
 */
#include "net/Resolver.h"

#include "net/SocketError.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace serienmail::net {

namespace {

constexpr std::size_t kHostNameBufferSize = 250;

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool endsWithIgnoringCase(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           equalsIgnoringCase(text.substr(text.size() - tail.size()), tail);
}

// Names under the reserved top-level domain "invalid" never resolve, so they are not put to
// a name server at all.
bool isReservedInvalidName(std::string name) {
    // Trailing dots are dropped so that the fully qualified "mail.invalid." matches too.
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    // The added dot lets the bare "invalid" match while "myinvalid" does not, since ".myinvalid"
    // does not end with ".invalid".
    return endsWithIgnoringCase("." + name, ".invalid");
}

// The four pieces of a dotted text: three split off at the first dot each, then the rest.
std::vector<std::string> dottedPieces(std::string text) {
    std::vector<std::string> pieces;
    for (int i = 0; i < 3; ++i) {
        const auto dot = text.find('.');
        pieces.push_back(text.substr(0, dot));
        // Once no dot is left, the later pieces come out empty: "1.2.3" yields "1","2","3","", and
        // isByteNumber rejects the empty fourth piece.
        text = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    }
    // Any further dots stay in the last piece: "1.2.3.4.5" ends in "4.5", which fails on its dot.
    pieces.push_back(text);
    return pieces;
}

bool isByteNumber(const std::string& piece) {
    if (piece.empty())
        return false;
    int value = 0;
    for (const unsigned char c : piece) {
        if (!std::isdigit(c))
            return false;
        value = value * 10 + (c - '0');
        // Stopping as soon as the value passes 255 rejects "256" and keeps long digit runs from
        // overflowing value; leading zeros still pass, so "010" counts as 10.
        if (value > 255)
            return false;
    }
    return true;
}

// The resolver's canonical name for name, however long the resolver takes.
std::string askCanonicalName(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    // Taking ownership right after the call frees the list on every return below; a null list is
    // never passed to freeaddrinfo.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
    if (result != 0 || found == nullptr || found->ai_canonname == nullptr)
        return {};
    std::string canonical = found->ai_canonname;
    // An answer of "mx.example.org." comes back as "mx.example.org".
    while (!canonical.empty() && canonical.back() == '.')
        canonical.pop_back();
    return canonical;
}

// A canonical-name question whose answer may come after the asker stopped waiting.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable done;
    // Stays empty until the lookup thread stores its result (an empty string for not found), and
    // that is the condition the caller's wait tests.
    std::optional<std::string> answer;
};

} // namespace

std::string localHostName() {
    // gethostname is given one byte less than the buffer, so the zeroed last byte ends the string
    // even when a long name is cut.
    char name[kHostNameBufferSize] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

std::string canonicalHostName(const std::string& name, std::chrono::milliseconds limit) {
    if (name.empty() || isReservedInvalidName(name))
        return {};
    // A zero limit means no limit, so the query runs on the caller's own thread.
    if (limit == std::chrono::milliseconds::zero())
        return askCanonicalName(name);
    // Both the caller and the thread hold this, so it lives until the later of the two lets go.
    const auto pending = std::make_shared<PendingLookup>();
    try {
        // name is captured by value because the caller's string may be gone by the time a late
        // answer arrives.
        std::thread([pending, name] {
            std::string answer;
            try {
                answer = askCanonicalName(name);
            } catch (...) {
                // No memory for the name: it counts as not found.
            }
            // Storing and notifying under the mutex means the caller's predicate cannot miss the
            // answer between its check and its wait.
            const std::lock_guard<std::mutex> lock(pending->mutex);
            pending->answer = std::move(answer);
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {};
    }
    std::unique_lock<std::mutex> lock(pending->mutex);
    // The predicate covers spurious wake-ups and an answer that came before the wait began. After
    // a time-out, answer is still empty, so value_or gives the empty string while the thread runs
    // on.
    pending->done.wait_for(lock, limit, [&] { return pending->answer.has_value(); });
    return pending->answer.value_or(std::string());
}

bool isDottedQuad(const std::string& text) {
    const auto pieces = dottedPieces(text);
    return std::all_of(pieces.begin(), pieces.end(), isByteNumber);
}

std::string resolveToAddress(const std::string& host) {
    // The comparison ignores case, so "LocalHost" also maps to the loopback address.
    if (equalsIgnoringCase(host, "localhost"))
        return "127.0.0.1";
    if (isDottedQuad(host))
        return host;
    return lookupHost(host);
}

std::string lookupHost(const std::string& name) {
    // Such a name is refused before getaddrinfo, with the same number a resolver miss would give.
    if (isReservedInvalidName(name))
        throw SocketError(SocketError::kHostNotFound);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owned(found, &::freeaddrinfo);
    if (result != 0)
        throw SocketError(socketErrorFromResolver(result));
    if (found == nullptr)
        throw SocketError(SocketError::kNoData);
    // Only the first entry of the resolver's list is used.
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    return text;
}

} // namespace serienmail::net
