#include "mime/Mailbox.h"

#include "mime/Ascii.h"

namespace serienmail::mime {

namespace {

// Readers decode an encoded word even inside quotes; a name holding its start is encoded, and
// with it every word that holds "=" or "?".
const std::string kEncodedWordStart = "=?";

bool endsWith(const std::string& text, char c) {
    return !text.empty() && text.back() == c;
}

// Splits "open ... close" at the first `open`: the text before it and the text between it
// and the final character. False when there is no `open`.
bool splitEnclosed(const std::string& text, char open, std::string& before, std::string& inside) {
    const std::size_t pos = text.find(open);
    if (pos == std::string::npos || pos >= text.size() - 1) {
        return false;
    }
    before = trim(text.substr(0, pos));
    inside = trim(text.substr(pos + 1, text.size() - pos - 2));
    return true;
}

bool enclosedIn(const std::string& text, char quote) {
    return text.size() > 1 && text.front() == quote && text.back() == quote;
}

std::string unquoted(std::string name) {
    while (enclosedIn(name, '"') || enclosedIn(name, '\'')) {
        name = name.substr(1, name.size() - 2);
    }
    return name;
}

std::string quotedString(const std::string& text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            result += '\\';
        }
        result += c;
    }
    return result + "\"";
}

} // namespace

Mailbox Mailbox::parse(const std::string& text) {
    Mailbox mailbox;
    if (endsWith(text, '>')) {
        splitEnclosed(text, '<', mailbox.name, mailbox.address);
    } else if (endsWith(text, ')')) {
        splitEnclosed(text, '(', mailbox.address, mailbox.name);
    } else {
        mailbox.address = text;
    }
    mailbox.name = unquoted(mailbox.name);
    return mailbox;
}

std::string Mailbox::text() const {
    if (name.empty() || name == upperCase(address)) {
        return address;
    }
    return name + " <" + address + ">";
}

// The name stays one phrase whatever it holds, and the address is never touched: a quoted
// string, or encoded words for bytes a quoted string cannot carry.
std::string formatMailboxForHeader(const Mailbox& mailbox, const HeaderCharset& charset) {
    if (mailbox.name.empty()) {
        return mailbox.address;
    }
    const bool looksEncoded = mailbox.name.find(kEncodedWordStart) != std::string::npos;
    const std::string name =
        needsEncodedWord(mailbox.name) || looksEncoded
            ? encodeHeaderText(mailbox.name, kAddressSpecials + kEncodedWordStart, charset)
            : quotedString(mailbox.name);
    return name + " <" + mailbox.address + ">";
}

} // namespace serienmail::mime
