#pragma once

#include "mime/ByteSink.h"

#include <string>
#include <string_view>

namespace serienmail::smtp {

// SMTP transparency for the message during DATA: a line that begins with "." gets a second
// "." in front, so no text can end the data early. The sink remembers whether the next byte
// starts a line, so the text may arrive in pieces of any size. A line starts at the beginning
// and after every CR or LF: a bare LF inside a line is stuffed too, which keeps servers that
// take a bare LF as a line end from seeing a lone ".".
class DotStuffingSink : public mime::ByteSink {
public:
    // Writes the stuffed bytes to next, one write per write.
    explicit DotStuffingSink(mime::ByteSink& next) : next_(next) {}

    void write(std::string_view bytes) override;

private:
    mime::ByteSink& next_;
    bool atLineStart_ = true;
    // Reused for every write that needs stuffing.
    std::string stuffed_;
};

} // namespace serienmail::smtp
