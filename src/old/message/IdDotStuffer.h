#pragma once

#include <string>
#include <string_view>

// SMTP transparency for everything written after the data command: a line that begins with
// "." gets a second "." in front, so no text can end the data early. The filter remembers
// whether the next byte starts a line, so text may arrive in pieces of any size. A line
// starts at the beginning and after every CR or LF: a bare LF inside a line is stuffed too,
// which keeps servers that take a bare LF as a line end from seeing a lone ".".
class TIdDotStuffer {
public:
    // Appends `text` to `out`, stuffed.
    void Stuff(std::string_view text, std::string& out);
    // The next byte begins a line again.
    void Reset() { atLineStart_ = true; }

private:
    bool atLineStart_ = true;
};
