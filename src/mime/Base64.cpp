/*
 * Encodes bytes as Base64 three at a time, using a table that holds the two alphabet characters
 * for each 12-bit value, so one lookup yields two output characters. completeCoding pads a final
 * one or two bytes with the pad character.
 */
#include "mime/Base64.h"

#include <cstring>

namespace serienmail::mime {

namespace {

constexpr std::size_t kGroupBytes = 3;
constexpr std::size_t kGroupChars = 4;
constexpr unsigned kSixBits = 0x3F;
constexpr unsigned kTwelveBits = 0xFFF;

unsigned byteAt(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

} // namespace

Base64Encoder::Base64Encoder() {
    // Each entry holds the characters for the top and bottom six bits of its index, copied in
    // memory order, so copying an entry back out yields them in that order on any byte order.
    for (unsigned value = 0; value < pairs_.size(); ++value) {
        const char pair[2] = {kBase64Alphabet[value >> 6], kBase64Alphabet[value & kSixBits]};
        std::memcpy(&pairs_[value], pair, sizeof pair);
    }
}

std::size_t Base64Encoder::codeGroups(std::string_view bytes, std::string& out) const {
    // Only whole groups are coded: seven bytes give two groups, eight characters and a return of
    // six, leaving the last byte to the caller.
    const std::size_t groups = bytes.size() / kGroupBytes;
    const std::size_t start = out.size();
    out.resize(start + groups * kGroupChars);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    char* dest = out.data() + start;
    for (std::size_t group = 0; group < groups; ++group) {
        const unsigned value = in[0] << 16 | in[1] << 8 | in[2];
        const std::uint16_t pair[2] = {pairs_[value >> 12], pairs_[value & kTwelveBits]};
        std::memcpy(dest, pair, sizeof pair);
        in += kGroupBytes;
        dest += kGroupChars;
    }
    return groups * kGroupBytes;
}

void Base64Encoder::codeLastGroup(std::string_view bytes, std::string& out) {
    const unsigned second = bytes.size() > 1 ? byteAt(bytes, 1) : 0;
    // Precondition: one or two bytes. One byte of value 0x4D gives alphabet indices 19 and 16,
    // then two pad characters; two bytes give three characters and one pad.
    const unsigned value = byteAt(bytes, 0) << 16 | second << 8;
    out += kBase64Alphabet[value >> 18];
    out += kBase64Alphabet[(value >> 12) & kSixBits];
    out += bytes.size() > 1 ? kBase64Alphabet[(value >> 6) & kSixBits] : kBase64Pad;
    out += kBase64Pad;
}

std::size_t Base64Encoder::codeBuffer(std::string_view bytes, std::string& out) {
    const std::size_t start = out.size();
    const std::size_t used = codeGroups(bytes, out);
    endBlock(out, start);
    return used;
}

void Base64Encoder::completeCoding(std::string_view bytes, std::string& out) {
    const std::size_t start = out.size();
    const std::size_t used = codeGroups(bytes, out);
    if (used < bytes.size()) {
        codeLastGroup(bytes.substr(used), out);
    }
    endBlock(out, start);
}

std::string encodeBase64Line(std::string_view bytes) {
    Base64Encoder encoder;
    encoder.feed(bytes);
    return encoder.finish();
}

} // namespace serienmail::mime
