/*
 * Checks whether a text is one SMTP mailbox. A single scan first finds control, 8-bit and
 * splitting characters and the last "@" outside quotes; the length limits come next. Only then are
 * the local part (dot-atom or quoted string) and the domain (labels, or an address literal holding
 * IPv4 or IPv6) checked. addressProblemText turns the first problem found into a German message.
 */
#include "mime/AddressCheck.h"

#include <algorithm>
#include <optional>
#include <string>

namespace serienmail::mime {

namespace {

constexpr std::string_view kAtomSpecials = "!#$%&'*+-/=?^_`{|}~";
// Outside quotes these end or split an address on the wire or in a header.
constexpr std::string_view kForbiddenOutsideQuotes = "<>,; ";
constexpr std::size_t kMaxLabelLength = 63;
constexpr std::string_view kIpv6Tag = "IPv6:";
constexpr std::size_t kIpv6Groups = 8;
// With "::" standing for at least two groups of zeros.
constexpr std::size_t kMaxIpv6GroupsBesideGap = 6;
constexpr std::size_t kMaxHexDigits = 4;
constexpr int kMaxOctet = 255;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isPrintableAscii(char c) {
    return c >= ' ' && c <= '~';
}

bool isAtomCharacter(char c) {
    return isLetter(c) || isDigit(c) || kAtomSpecials.find(c) != std::string_view::npos;
}

// Splits at every separator; "a..b" gives an empty piece.
template <typename Visit> bool allPieces(std::string_view text, char separator, Visit visit) {
    // Calls visit for each piece in order and stops at the first false. An empty text is one empty
    // piece, so an empty local part or domain fails isAtom or isLabel.
    for (;;) {
        const std::size_t end = text.find(separator);
        if (!visit(text.substr(0, end)))
            return false;
        if (end == std::string_view::npos)
            return true;
        text.remove_prefix(end + 1);
    }
}

bool isAtom(std::string_view atom) {
    return !atom.empty() && std::all_of(atom.begin(), atom.end(), isAtomCharacter);
}

// The whole text one quoted string: printable ASCII, a backslash quoting the next byte.
bool isQuotedString(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    const std::string_view inside = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < inside.size(); ++i) {
        // A backslash skips to the byte it quotes, which must exist and be printable. For the
        // quoted text ab followed by a backslash, the backslash takes the closing quote, nothing
        // is left to quote, and the string is rejected.
        if (inside[i] == '\\')
            ++i;
        else if (inside[i] == '"')
            return false;
        if (i >= inside.size() || !isPrintableAscii(inside[i]))
            return false;
    }
    return true;
}

bool isLocalPart(std::string_view local) {
    // A local part opening with a quote must be a single quoted string, so a mix such as a quoted
    // part followed by .b is rejected.
    if (!local.empty() && local.front() == '"')
        return isQuotedString(local);
    return allPieces(local, '.', isAtom);
}

bool isLabel(std::string_view label) {
    const auto isLdh = [](char c) { return isLetter(c) || isDigit(c) || c == '-'; };
    return !label.empty() && label.size() <= kMaxLabelLength && label.front() != '-' &&
           label.back() != '-' && std::all_of(label.begin(), label.end(), isLdh);
}

bool isOctet(std::string_view digits) {
    if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), isDigit))
        return false;
    // At most three digits were checked, so stoi cannot overflow; leading zeros pass, "010"
    // counting as 10.
    return std::stoi(std::string(digits)) <= kMaxOctet;
}

bool isIpv4(std::string_view text) {
    // Exactly three dots means exactly four pieces, and each must be an octet.
    return std::count(text.begin(), text.end(), '.') == 3 && allPieces(text, '.', isOctet);
}

bool isHexGroup(std::string_view group) {
    return !group.empty() && group.size() <= kMaxHexDigits &&
           std::all_of(group.begin(), group.end(), isHexDigit);
}

// The number of 16-bit groups a run of ":"-separated groups stands for (an IPv4 address at the
// end of the last run counts two); nothing when a group is malformed. An empty run has none.
std::optional<std::size_t> ipv6Groups(std::string_view run, bool mayEndInIpv4) {
    if (run.empty())
        return 0;
    std::size_t groups = 0;
    bool good = true;
    allPieces(run, ':', [&](std::string_view group) {
        // The last piece is found by where it ends in memory, because its text may equal an
        // earlier piece.
        const bool last = run.data() + run.size() == group.data() + group.size();
        if (last && mayEndInIpv4 && isIpv4(group))
            groups += 2;
        else if (isHexGroup(group))
            ++groups;
        else
            good = false;
        return good;
    });
    return good ? std::optional<std::size_t>(groups) : std::nullopt;
}

bool isIpv6(std::string_view text) {
    const std::size_t gap = text.find("::");
    // Without "::" the groups must come to exactly eight, an IPv4 tail counting two. With it, at
    // most six may stand beside the gap, since the gap stands for two or more: "1::" passes with
    // one, "1:2:3:4:5:6:7::" fails with seven.
    if (gap == std::string_view::npos) {
        const auto groups = ipv6Groups(text, true);
        return groups && *groups == kIpv6Groups;
    }
    const std::string_view after = text.substr(gap + 2);
    // A second "::" is refused. ":::" also fails, because the run after the first gap splits into
    // two empty groups.
    if (after.find("::") != std::string_view::npos)
        return false;
    const auto before = ipv6Groups(text.substr(0, gap), false);
    const auto behind = ipv6Groups(after, true);
    return before && behind && *before + *behind <= kMaxIpv6GroupsBesideGap;
}

bool isAddressLiteral(std::string_view domain) {
    if (domain.size() < 2 || domain.front() != '[' || domain.back() != ']')
        return false;
    const std::string_view inside = domain.substr(1, domain.size() - 2);
    // The tag is compared case-sensitively; anything without it must be a dotted IPv4 address.
    if (inside.substr(0, kIpv6Tag.size()) == kIpv6Tag)
        return isIpv6(inside.substr(kIpv6Tag.size()));
    return isIpv4(inside);
}

bool isDomain(std::string_view domain) {
    if (!domain.empty() && domain.front() == '[')
        return isAddressLiteral(domain);
    return allPieces(domain, '.', isLabel);
}

// Controls and 8-bit bytes anywhere; the characters that end or split an address only outside
// a quoted string. Sets `at` to the last "@" outside quotes (npos when there is none).
bool hasForbiddenCharacter(std::string_view address, std::size_t& at) {
    // A backslash escapes only inside quotes, and a quote it escapes does not toggle quoting. The
    // last "@" outside quotes wins, so a quoted a@b followed by @c.de splits after the quoted
    // part.
    at = std::string_view::npos;
    bool quoted = false;
    bool escaped = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        if (!isPrintableAscii(c))
            return true;
        if (escaped)
            escaped = false;
        else if (quoted && c == '\\')
            escaped = true;
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && kForbiddenOutsideQuotes.find(c) != std::string_view::npos)
            return true;
        else if (!quoted && c == '@')
            at = i;
    }
    return false;
}

} // namespace

AddressProblem checkMailboxAddress(std::string_view address) {
    if (address.empty())
        return AddressProblem::Empty;
    std::size_t at = std::string_view::npos;
    // The scan comes first because it also locates the "@" that the length and syntax checks need.
    if (hasForbiddenCharacter(address, at))
        return AddressProblem::ForbiddenCharacter;
    if (at == std::string_view::npos)
        return AddressProblem::MissingAt;
    const std::string_view local = address.substr(0, at);
    const std::string_view domain = address.substr(at + 1);
    // Lengths are tested before syntax, so an over-long address reports its length: a 65-octet
    // local part gives LocalPartTooLong whatever its form. A domain over 255 octets is reported as
    // DomainTooLong before PathTooLong.
    if (local.size() > kMaxLocalPartLength)
        return AddressProblem::LocalPartTooLong;
    if (domain.size() > kMaxDomainLength)
        return AddressProblem::DomainTooLong;
    if (address.size() > kMaxMailboxLength)
        return AddressProblem::PathTooLong;
    if (!isLocalPart(local))
        return AddressProblem::BadLocalPart;
    if (!isDomain(domain))
        return AddressProblem::BadDomain;
    return AddressProblem::None;
}

std::string addressProblemText(AddressProblem problem) {
    switch (problem) {
    case AddressProblem::None:
        return {};
    case AddressProblem::Empty:
        return "leer";
    case AddressProblem::MissingAt:
        return "kein @";
    case AddressProblem::LocalPartTooLong:
        return "Teil vor dem @ länger als " + std::to_string(kMaxLocalPartLength) + " Zeichen";
    case AddressProblem::DomainTooLong:
        return "Teil nach dem @ länger als " + std::to_string(kMaxDomainLength) + " Zeichen";
    case AddressProblem::PathTooLong:
        return "Adresse länger als " + std::to_string(kMaxMailboxLength) + " Zeichen";
    case AddressProblem::ForbiddenCharacter:
        return "unerlaubtes Zeichen";
    case AddressProblem::BadLocalPart:
        return "ungültiger Teil vor dem @";
    case AddressProblem::BadDomain:
        return "ungültiger Teil nach dem @";
    }
    // Reached only for a value outside the enumerators, such as one made by a cast.
    return "ungültige Adresse";
}

} // namespace serienmail::mime
