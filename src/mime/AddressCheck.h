#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace serienmail::mime {

// Why a text is not one SMTP mailbox (local-part@domain, ASCII only).
enum class AddressProblem {
    None,
    Empty,
    MissingAt,
    // More than kMaxLocalPartLength octets before the "@".
    LocalPartTooLong,
    // More than kMaxDomainLength octets after the "@".
    DomainTooLong,
    // More than kMaxMailboxLength octets in all.
    PathTooLong,
    // A control or 8-bit byte anywhere, or "<", ">", ",", ";" or a blank outside quotes.
    ForbiddenCharacter,
    BadLocalPart,
    BadDomain,
};

// The limits of a mailbox in an SMTP path: a path holds at most 256 octets with its brackets.
constexpr std::size_t kMaxLocalPartLength = 64;
constexpr std::size_t kMaxDomainLength = 255;
constexpr std::size_t kMaxMailboxLength = 254;

// Checks the text as it stands (no trimming, no conversion of international domains). The
// local part is a dot-atom or a quoted string; the domain dot-separated labels of letters,
// digits and inner hyphens (1 to 63 each) or an address literal ([192.0.2.1], [IPv6:...]).
AddressProblem checkMailboxAddress(std::string_view address);

inline bool isMailboxAddress(std::string_view address) {
    return checkMailboxAddress(address) == AddressProblem::None;
}

// The reason in German for a message ("kein @", "unerlaubtes Zeichen"); empty for None.
std::string addressProblemText(AddressProblem problem);

} // namespace serienmail::mime
