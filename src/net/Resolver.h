#pragma once

#include <chrono>
#include <string>

namespace serienmail::net {

// This machine's name as the system reports it (gethostname), read anew each time.
std::string localHostName();

// The canonical name the resolver gives name (getaddrinfo with AI_CANONNAME), without a
// trailing dot; empty when name is not found or the answer takes longer than limit (zero: no
// limit). A late answer is left to finish on a thread of its own, so the caller never waits
// on a slow name server beyond limit.
std::string canonicalHostName(const std::string& name, std::chrono::milliseconds limit);

// Whether text is four dot-separated decimal numbers of at most 255 ("010.0.0.1" is).
bool isDottedQuad(const std::string& text);

// The IPv4 address to connect to for host, as dotted text: "localhost" in any case is
// 127.0.0.1, a dotted quad stands for itself, any other name is looked up (lookupHost).
std::string resolveToAddress(const std::string& host);

// The first IPv4 address of name. Names under the reserved domain "invalid" fail without
// asking a name server. Failures raise SocketError 11001..11004.
std::string lookupHost(const std::string& name);

} // namespace serienmail::net
