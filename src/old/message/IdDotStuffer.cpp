#include "IdDotStuffer.h"

namespace {

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

} // namespace

// Only a "." can need stuffing, so the text is searched for dots (rare in mail text, absent
// from Base64) and copied between them in whole pieces.
void TIdDotStuffer::Stuff(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    std::size_t copied = 0;
    for (std::size_t dot = text.find('.'); dot != std::string_view::npos;
         dot = text.find('.', dot + 1)) {
        const bool lineStart = dot == 0 ? atLineStart_ : isLineEnd(text[dot - 1]);
        if (lineStart) {
            out.append(text.substr(copied, dot - copied));
            out += '.';
            copied = dot;
        }
    }
    out.append(text.substr(copied));
    if (!text.empty())
        atLineStart_ = isLineEnd(text.back());
}
