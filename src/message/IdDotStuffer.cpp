/*
 * Doubles a "." that starts a line, as SMTP dot-stuffing needs, copying up to each line end in one
 * piece. atLineStart_ carries across calls, so a line split between two buffers is still caught.
 */
#include "IdDotStuffer.h"

#include <cstring>

namespace {

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

} // namespace

void TIdDotStuffer::Stuff(std::string_view text, std::string& out) {
    out.reserve(out.size() + text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        if (atLineStart_ && text[pos] == '.')
            out += '.';
        // Copy up to and including the next line end in one piece.
        const char* data = text.data() + pos;
        size_t n = text.size() - pos;
        const void* lf = std::memchr(data, '\n', n);
        // A CR is looked for only before the first LF, so the earlier line end wins; a CR LF is
        // copied as two pieces, each leaving atLineStart_ set.
        const void* cr = std::memchr(data, '\r', lf ? static_cast<const char*>(lf) - data : n);
        const char* end = static_cast<const char*>(cr ? cr : lf);
        const size_t take = end ? static_cast<size_t>(end - data) + 1 : n;
        out.append(data, take);
        pos += take;
        atLineStart_ = isLineEnd(out.back());
    }
}
