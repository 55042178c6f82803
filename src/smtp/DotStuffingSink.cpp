#include "smtp/DotStuffingSink.h"

namespace serienmail::smtp {

namespace {

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

} // namespace

// Only a "." can need stuffing, so the bytes are searched for dots (rare in mail text, absent
// from Base64) and copied between them in whole pieces; bytes without one pass unchanged.
void DotStuffingSink::write(std::string_view bytes) {
    if (bytes.empty())
        return;
    stuffed_.clear();
    std::size_t copied = 0;
    for (std::size_t dot = bytes.find('.'); dot != std::string_view::npos;
         dot = bytes.find('.', dot + 1)) {
        const bool lineStart = dot == 0 ? atLineStart_ : isLineEnd(bytes[dot - 1]);
        if (lineStart) {
            stuffed_.append(bytes.substr(copied, dot - copied));
            stuffed_ += '.';
            copied = dot;
        }
    }
    atLineStart_ = isLineEnd(bytes.back());
    if (copied == 0 && stuffed_.empty()) {
        next_.write(bytes);
        return;
    }
    stuffed_.append(bytes.substr(copied));
    next_.write(stuffed_);
}

} // namespace serienmail::smtp
