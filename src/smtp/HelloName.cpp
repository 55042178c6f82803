/*
 * Chooses the name an SMTP client gives in its greeting: the host name when it passes the fully
 * qualified test, otherwise the local IP as a bracketed address literal. systemHostName starts
 * from the local host name and asks the resolver for the canonical name only when the local one
 * fails the test, keeping the local one if the lookup gives nothing better. The test splits the
 * name at dots and wants at least two labels of letters, digits and inner hyphens, a last label
 * that is not all digits, and no loopback or local-only domain.
 */
#include "smtp/HelloName.h"

#include "net/Resolver.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace serienmail::smtp {

namespace {

// The DNS length limits for a whole name and for a single label, in characters.
constexpr std::size_t kMaxNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;
constexpr std::string_view kMappedIpv4Prefix = "::ffff:";

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::string> labelsOf(const std::string& name) {
    std::vector<std::string> labels;
    std::size_t start = 0;
    // An empty name gives one empty label, and a trailing dot gives an empty last label;
    // isHostLabel rejects both.
    for (std::size_t dot; (dot = name.find('.', start)) != std::string::npos; start = dot + 1)
        labels.push_back(name.substr(start, dot - start));
    labels.push_back(name.substr(start));
    return labels;
}

bool isHostLabel(const std::string& label) {
    const auto allowed = [](unsigned char c) { return std::isalnum(c) || c == '-'; };
    return !label.empty() && label.size() <= kMaxLabelLength && label.front() != '-' &&
           label.back() != '-' && std::all_of(label.begin(), label.end(), allowed);
}

bool isNumber(const std::string& label) {
    return std::all_of(label.begin(), label.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool startsWith(const std::string& text, std::string_view head) {
    return text.compare(0, head.size(), head) == 0;
}

// The loopback names distributions put into /etc/hosts and the link-local and reserved
// domains: no server elsewhere can look them up.
bool isLocalOnly(const std::vector<std::string>& labels) {
    const std::string first = lowerCase(labels.front());
    const std::string last = lowerCase(labels.back());
    return startsWith(first, "localhost") || startsWith(last, "localdomain") ||
           last == "localhost" || last == "local" || last == "invalid";
}

} // namespace

std::string systemHostName() {
    const std::string name = net::localHostName();
    if (name.empty() || isFullyQualifiedName(name))
        return name;
    const std::string canonical = net::canonicalHostName(name, kHostNameLookupLimit);
    return isFullyQualifiedName(canonical) ? canonical : name;
}

bool isFullyQualifiedName(const std::string& name) {
    if (name.size() > kMaxNameLength)
        return false;
    const std::vector<std::string> labels = labelsOf(name);
    return labels.size() >= 2 && std::all_of(labels.begin(), labels.end(), isHostLabel) &&
           !isNumber(labels.back()) && !isLocalOnly(labels);
}

std::string addressLiteral(const std::string& ip) {
    // Without a colon the text is taken as IPv4 and bracketed as it stands.
    if (ip.find(':') == std::string::npos)
        return "[" + ip + "]";
    const std::string lower = lowerCase(ip);
    // min keeps substr in range when the address is shorter than the prefix.
    const std::string ipv4 = lower.substr(std::min(lower.size(), kMappedIpv4Prefix.size()));
    // An IPv4-mapped IPv6 address is written as its plain IPv4 literal.
    if (startsWith(lower, kMappedIpv4Prefix) && net::isDottedQuad(ipv4))
        return "[" + ipv4 + "]";
    // Other IPv6 addresses keep the caller's spelling, not the lower-cased copy.
    return "[IPv6:" + ip + "]";
}

std::string helloName(const std::string& hostName, const std::string& localIp) {
    return isFullyQualifiedName(hostName) ? hostName : addressLiteral(localIp);
}

std::string qualifiedOrEmpty(const std::string& hostName) {
    return isFullyQualifiedName(hostName) ? hostName : std::string();
}

} // namespace serienmail::smtp
