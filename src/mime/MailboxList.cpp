/*
 * Splits comma-separated address text into entries and parses each as a Mailbox, and joins a list
 * back into text, plain or formatted for a header; both joins use joinItems, with a different
 * formatter and rule for empty items.
 */
#include "mime/MailboxList.h"

#include "mime/Ascii.h"

namespace serienmail::mime {

namespace {

const std::string kListSeparator = ", ";

template <typename Format>
std::string joinItems(const MailboxList& list, Format format, bool skipEmpty) {
    std::string text;
    bool first = true;
    for (const Mailbox& item : list) {
        const std::string itemText = format(item);
        if (skipEmpty && itemText.empty()) {
            continue;
        }
        // The separator goes before every written item but the first, so a skipped item leaves no
        // comma.
        text += (first ? "" : kListSeparator) + itemText;
        first = false;
    }
    return text;
}

} // namespace

MailboxList MailboxList::parse(const std::string& text) {
    MailboxList list;
    std::string entry;
    // Counts double quotes in the current entry, and a comma splits only while the count is not 1:
    // in `"Doe, J" <a@b>` the comma stays; after a third quote commas split again.
    int quotes = 0;
    const auto addEntry = [&] {
        const std::string trimmed = trim(entry);
        if (!trimmed.empty()) {
            list.add(trimmed);
        }
        entry.clear();
        quotes = 0;
    };
    for (char c : text) {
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
    return list;
}

Mailbox& MailboxList::add(Mailbox mailbox) {
    return items_.emplace_back(std::move(mailbox));
}

void MailboxList::erase(std::size_t index) {
    if (index < items_.size()) {
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

std::string MailboxList::text() const {
    return joinItems(
        *this, [](const Mailbox& item) { return item.text(); }, false);
}

std::string formatMailboxListForHeader(const MailboxList& list, const HeaderCharset& charset) {
    // An item that parsing left without name and address would only leave a stray comma.
    return joinItems(
        list, [&](const Mailbox& item) { return formatMailboxForHeader(item, charset); }, true);
}

} // namespace serienmail::mime
