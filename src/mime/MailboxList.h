#pragma once

#include "mime/EncodedWord.h"
#include "mime/Mailbox.h"

#include <cstddef>
#include <deque>
#include <string>

namespace serienmail::mime {

// Addresses in header order. Items keep their place in memory while others are added.
class MailboxList {
public:
    using Items = std::deque<Mailbox>;

    // Parses a comma-separated text; a comma inside a quoted name does not separate.
    static MailboxList parse(const std::string& text);

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    Mailbox& operator[](std::size_t index) { return items_.at(index); }
    const Mailbox& operator[](std::size_t index) const { return items_.at(index); }

    Mailbox& add(Mailbox mailbox = {});
    Mailbox& add(const std::string& text) { return add(Mailbox::parse(text)); }
    void erase(std::size_t index);
    void clear() { items_.clear(); }

    // The items' texts joined with ", ".
    std::string text() const;

    Items::iterator begin() { return items_.begin(); }
    Items::iterator end() { return items_.end(); }
    Items::const_iterator begin() const { return items_.begin(); }
    Items::const_iterator end() const { return items_.end(); }

private:
    Items items_;
};

// The items formatted for the header, joined with ", "; items without name and address
// are left out.
std::string formatMailboxListForHeader(const MailboxList& list, const HeaderCharset& charset);

} // namespace serienmail::mime
