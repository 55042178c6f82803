#pragma once

#include "IdHeaderCoder.h"

#include <cstddef>
#include <deque>
#include <string>

// One address with an optional display name.
class TIdEMailAddressItem {
public:
    TIdEMailAddressItem() = default;
    explicit TIdEMailAddressItem(const std::string& text) { SetText(text); }

    std::string Address;
    std::string Name;

    // "Name <address>", or the address alone when there is no name (or the name is the
    // address in upper case).
    std::string Text() const;
    // Parses "Name <address>", "address (Name)" or a bare address; never fails.
    void SetText(const std::string& text);

    void Assign(const TIdEMailAddressItem& source) { *this = source; }
};

// Addresses in header order. Items keep their place in memory while others are added.
class TIdEMailAddressList {
public:
    using Items = std::deque<TIdEMailAddressItem>;

    std::size_t Count() const { return items_.size(); }
    TIdEMailAddressItem& operator[](std::size_t index) { return items_.at(index); }
    const TIdEMailAddressItem& operator[](std::size_t index) const { return items_.at(index); }

    TIdEMailAddressItem& Add();
    TIdEMailAddressItem& Add(const std::string& text);
    void Delete(std::size_t index);
    void Clear() { items_.clear(); }

    // The items' texts joined with ", ".
    std::string Text() const;
    // Replaces the items by those of a comma-separated text; a comma inside a quoted name
    // does not separate.
    void SetText(const std::string& text);

    void Assign(const TIdEMailAddressList& source) { items_ = source.items_; }

    Items::iterator begin() { return items_.begin(); }
    Items::iterator end() { return items_.end(); }
    Items::const_iterator begin() const { return items_.begin(); }
    Items::const_iterator end() const { return items_.end(); }

private:
    Items items_;
};

// `"Name" <address>`, with the name as encoded word when it is not plain ASCII.
std::string FormatAddressForHeader(const TIdEMailAddressItem& item, const THeaderCharset& charset);
// The items formatted for the header, joined with ", ".
std::string FormatAddressListForHeader(const TIdEMailAddressList& list,
                                       const THeaderCharset& charset);
