#include "smtp/SmtpCapabilities.h"

#include "mime/Ascii.h"
#include "smtp/SmtpReply.h"

#include <algorithm>

namespace serienmail::smtp {

namespace {

// A capability line names its keyword after the code and its separator ("250-AUTH",
// "250 STARTTLS"). An AUTH line needs a blank or "=" right after the keyword; the names
// follow, separated by blanks or "=".
constexpr std::size_t kKeywordAt = 4;
constexpr std::string_view kAuthKeyword = "AUTH";
constexpr std::size_t kAuthSeparatorAt = kKeywordAt + kAuthKeyword.size();
constexpr std::size_t kAuthNamesAt = kAuthSeparatorAt + 1;
constexpr std::string_view kStartTlsKeyword = "STARTTLS";
constexpr std::string_view kPipeliningKeyword = "PIPELINING";

bool isAuthLine(const std::string& upperLine) {
    return upperLine.find(kAuthKeyword) == kKeywordAt && upperLine.size() > kAuthSeparatorAt &&
           (upperLine[kAuthSeparatorAt] == ' ' || upperLine[kAuthSeparatorAt] == '=');
}

// The names of an AUTH line, split at every blank; two blanks in a row give an empty name.
std::vector<std::string> authNames(const std::string& upperLine) {
    std::string names = upperLine.substr(kAuthNamesAt);
    std::replace(names.begin(), names.end(), '=', ' ');
    std::vector<std::string> split;
    std::size_t start = 0;
    for (std::size_t blank; (blank = names.find(' ', start)) != std::string::npos;
         start = blank + 1)
        split.push_back(names.substr(start, blank - start));
    split.push_back(names.substr(start));
    return split;
}

// A line that names the keyword and nothing else.
bool isKeywordLine(const std::string& line, std::string_view keyword) {
    return line.size() > kKeywordAt &&
           mime::sameText(std::string_view(line).substr(kKeywordAt), keyword);
}

} // namespace

SmtpCapabilities SmtpCapabilities::fromEhloReply(const SmtpReply& reply) {
    SmtpCapabilities offered;
    for (std::size_t i = 1; i < reply.lines.size(); ++i) {
        const std::string& line = reply.lines[i];
        offered.startTls = offered.startTls || isKeywordLine(line, kStartTlsKeyword);
        offered.pipelining = offered.pipelining || isKeywordLine(line, kPipeliningKeyword);
        const std::string upper = mime::upperCase(line);
        if (!isAuthLine(upper))
            continue;
        for (std::string& name : authNames(upper))
            if (!offered.offersAuth(name))
                offered.authMechanisms.push_back(std::move(name));
    }
    return offered;
}

bool SmtpCapabilities::offersAuth(std::string_view mechanism) const {
    return std::find(authMechanisms.begin(), authMechanisms.end(), mechanism) !=
           authMechanisms.end();
}

} // namespace serienmail::smtp
