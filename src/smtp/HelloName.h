#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace serienmail::smtp {

// Where a client learns the name this machine goes by: systemHostName unless a test gives
// another. Asked once per client.
using HostNameSource = std::function<std::string()>;

// How long the name server may take to give this machine's full name before the client
// greets with its address instead.
constexpr std::chrono::milliseconds kHostNameLookupLimit{2000};

// This machine's name as fully as the system knows it: the name gethostname reports when it
// is fully qualified, otherwise the resolver's canonical name for it if that is (asked for
// at most kHostNameLookupLimit), otherwise the bare name.
std::string systemHostName();

// Whether name may stand after "ehlo": a dotted host name of letters, digits and hyphens,
// not ending in a number, and not one of the names that only mean something on this machine
// or its link (localhost..., *.localdomain, *.local, *.invalid), since servers that check the
// greeting cannot look those up and refuse them like a bare name.
bool isFullyQualifiedName(const std::string& name);

// The address literal of ip: "[192.0.2.1]", "[IPv6:2001:db8::1]"; an IPv4 address written
// as IPv6 ("::ffff:192.0.2.1") becomes the IPv4 literal.
std::string addressLiteral(const std::string& ip);

// The name the client greets with: hostName when fully qualified, otherwise the address
// literal of the local end of the connection, localIp.
std::string helloName(const std::string& hostName, const std::string& localIp);

// hostName when fully qualified, otherwise empty (for mime::messageIdDomain, which then
// falls back to "localhost").
std::string qualifiedOrEmpty(const std::string& hostName);

} // namespace serienmail::smtp
