#pragma once

#include "mime/EncodedWord.h"

#include <string>

namespace serienmail::mime {

// One address with an optional display name.
struct Mailbox {
    std::string address;
    std::string name;

    // Parses "Name <address>", "address (Name)" or a bare address; never fails.
    static Mailbox parse(const std::string& text);

    // "Name <address>", or the address alone when there is no name (or the name is the
    // address in upper case).
    std::string text() const;

    friend bool operator==(const Mailbox& a, const Mailbox& b) {
        return a.address == b.address && a.name == b.name;
    }
    friend bool operator!=(const Mailbox& a, const Mailbox& b) { return !(a == b); }
};

// `"Name" <address>`, with the name as encoded word when it is not plain ASCII; the address
// alone without a name.
std::string formatMailboxForHeader(const Mailbox& mailbox, const HeaderCharset& charset);

} // namespace serienmail::mime
