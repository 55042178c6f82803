/*
 * Parses and formats mail addresses with optional display names, singly and as comma-separated
 * lists. Item SetText splits one entry into name and address, and list SetText cuts a text into
 * entries and builds an item from each. Text gives the plain display form, while
 * FormatAddressForHeader and FormatAddressListForHeader quote or encode names for a header.
 */
#include "IdEMailAddress.h"

#include "IdGlobal.h"

namespace {

const std::string kListSeparator = ", ";

bool EndsWith(const std::string& text, char c) {
    return !text.empty() && text.back() == c;
}

// Splits "open ... close" at the first `open`: the text before it and the text between it
// and the final character. False when there is no `open`.
bool SplitEnclosed(const std::string& text, char open, std::string& before, std::string& inside) {
    const std::size_t pos = text.find(open);
    // An open character in last place leaves nothing to enclose and also fails. "Ann <a@b>" gives
    // before "Ann" and inside "a@b"; the final character is dropped without a check.
    if (pos == std::string::npos || pos >= text.size() - 1) {
        return false;
    }
    before = Trim(text.substr(0, pos));
    inside = Trim(text.substr(pos + 1, text.size() - pos - 2));
    return true;
}

bool EnclosedIn(const std::string& text, char quote) {
    return text.size() > 1 && text.front() == quote && text.back() == quote;
}

std::string Unquoted(std::string name) {
    // Matching outer quotes of either kind are stripped repeatedly, so "'Ann'" in double quotes
    // gives Ann; a single quote character alone is kept.
    while (EnclosedIn(name, '"') || EnclosedIn(name, '\'')) {
        name = name.substr(1, name.size() - 2);
    }
    return name;
}

std::string QuotedString(const std::string& text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            result += '\\';
        }
        result += c;
    }
    return result + "\"";
}

template <typename Format>
std::string JoinItems(const TIdEMailAddressList& list, Format format, bool skipEmpty) {
    std::string text;
    bool first = true;
    for (const TIdEMailAddressItem& item : list) {
        const std::string itemText = format(item);
        if (skipEmpty && itemText.empty()) {
            continue;
        }
        text += (first ? "" : kListSeparator) + itemText;
        first = false;
    }
    return text;
}

} // namespace

std::string TIdEMailAddressItem::Text() const {
    if (Name.empty() || Name == UpperCase(Address)) {
        return Address;
    }
    return Name + " <" + Address + ">";
}

void TIdEMailAddressItem::SetText(const std::string& text) {
    Address.clear();
    Name.clear();
    if (EndsWith(text, '>')) {
        // When the split fails, with no "<" or with it in last place, Name and Address both stay
        // empty.
        SplitEnclosed(text, '<', Name, Address);
    } else if (EndsWith(text, ')')) {
        SplitEnclosed(text, '(', Address, Name);
    } else {
        // A bare address is kept exactly as given, without trimming.
        Address = text;
    }
    Name = Unquoted(Name);
}

TIdEMailAddressItem& TIdEMailAddressList::Add() {
    return items_.emplace_back();
}

TIdEMailAddressItem& TIdEMailAddressList::Add(const std::string& text) {
    return items_.emplace_back(text);
}

void TIdEMailAddressList::Delete(std::size_t index) {
    if (index < items_.size()) {
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

std::string TIdEMailAddressList::Text() const {
    return JoinItems(
        *this, [](const TIdEMailAddressItem& item) { return item.Text(); }, false);
}

void TIdEMailAddressList::SetText(const std::string& text) {
    Clear();
    std::string entry;
    int quotes = 0;
    const auto addEntry = [&] {
        // Entries are trimmed, and empty ones, as from ",," or a trailing comma, produce no item.
        const std::string trimmed = Trim(entry);
        if (!trimmed.empty()) {
            Add(trimmed);
        }
        entry.clear();
        quotes = 0;
    };
    for (char c : text) {
        // A comma separates unless exactly one double quote has been seen in the current entry, so
        // `"Doe, J" <j@x>, k@y` gives the items `"Doe, J" <j@x>` and `k@y`.
        if (c == ',' && quotes != 1) {
            addEntry();
            continue;
        }
        if (c == '"') {
            ++quotes;
        }
        entry += c;
    }
    addEntry();
}

std::string FormatAddressForHeader(const TIdEMailAddressItem& item, const THeaderCharset& charset) {
    // Without a name only the address is written; it is empty for an item that parsing left empty.
    if (item.Name.empty()) {
        return item.Address;
    }
    // When NeedsEncodedWord is false the name goes in double quotes with a backslash before each
    // backslash and quote. The address is written unchanged either way.
    const std::string name = NeedsEncodedWord(item.Name)
                                 ? EncodeHeaderText(item.Name, kAddressSpecials, charset)
                                 : QuotedString(item.Name);
    return name + " <" + item.Address + ">";
}

std::string FormatAddressListForHeader(const TIdEMailAddressList& list,
                                       const THeaderCharset& charset) {
    // An item that parsing left without name and address would only leave a stray comma.
    return JoinItems(
        list,
        [&](const TIdEMailAddressItem& item) { return FormatAddressForHeader(item, charset); },
        true);
}
