#pragma once

#include "mime/Coder.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace serienmail::mime {

// Quoted-printable lines carry at most 76 characters; a soft-broken line holds at most 75
// plus the "=" of the break.
constexpr std::size_t kQuotedPrintableLineLength = 76;
constexpr std::size_t kQuotedPrintableSoftLineLength = kQuotedPrintableLineLength - 1;
// Longest line SMTP carries (without CR LF).
constexpr std::size_t kSmtpMaxLineLength = 998;

// Quoted-printable encoder. CR LF in the input is a hard line break; every other control
// byte, 8-bit byte, "=" and the characters !"#$@[\]^`{|}~ become "=XX". A complete line
// longer than kQuotedPrintableLineLength is cut with soft line breaks ("=" CR LF) that never
// split an escape, into pieces of at most a soft line and a last piece of at most a full
// line; the text after the last hard break is cut into soft lines alone.
class QuotedPrintableEncoder : public Coder {
public:
    // Clears the pending line only.
    void reset() override;

protected:
    std::size_t codeBuffer(std::string_view bytes, std::string& out) override;
    void completeCoding(std::string_view bytes, std::string& out) override;

private:
    // Codes the bytes, puts out every line they complete and cuts an overlong rest.
    void codeLines(std::string_view bytes, std::string& out);

    // Coded text of the line not yet complete (after the last hard line break).
    std::string pending_;
};

// Quoted-printable of a text body, one line at a time as the writer feeds it: each line plus
// CR LF is fed and finished. Every output line ends in CR LF; a soft break is "=" CR LF, and
// the line after one may begin with "." (stuffing is the transport's business).
std::string encodeQuotedPrintableText(const std::vector<std::string>& lines);

} // namespace serienmail::mime
