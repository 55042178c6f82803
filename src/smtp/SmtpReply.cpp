#include "smtp/SmtpReply.h"

#include "mime/Ascii.h"
#include "net/LineConnection.h"

#include <algorithm>
#include <cctype>

namespace serienmail::smtp {

namespace {

constexpr std::size_t kCodeLength = 3;
constexpr char kContinuationMark = '-';

bool continues(const std::string& firstLine) {
    return firstLine.size() > kCodeLength && firstLine[kCodeLength] == kContinuationMark;
}

// The last line of a multi-line reply repeats the code with a blank; a line too short to carry
// a code and a separator ends the reply as well.
bool endsReply(const std::string& line, const std::string& endMarker) {
    return line.size() <= kCodeLength ||
           mime::sameText(std::string_view(line).substr(0, endMarker.size()), endMarker);
}

} // namespace

SmtpReply SmtpReply::read(net::LineConnection& connection) {
    SmtpReply reply;
    reply.lines.push_back(connection.readReplyLine());
    const std::string& first = reply.lines.front();
    if (continues(first)) {
        const std::string endMarker = first.substr(0, kCodeLength) + " ";
        do {
            reply.lines.push_back(connection.readReplyLine(reply.lines.size()));
        } while (!endsReply(reply.lines.back(), endMarker));
    }
    reply.code = codeOf(reply.lines.back());
    return reply;
}

int SmtpReply::codeOf(const std::string& line) {
    if (line.size() < kCodeLength)
        return kNoCode;
    const auto digits = line.begin() + kCodeLength;
    if (!std::all_of(line.begin(), digits, [](unsigned char c) { return std::isdigit(c); }))
        return kNoCode;
    return std::stoi(line.substr(0, kCodeLength));
}

} // namespace serienmail::smtp
