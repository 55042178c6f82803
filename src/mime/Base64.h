#pragma once

#include "mime/Coder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace serienmail::mime {

// The Base64 alphabet of MIME and its padding character.
inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Pad = '=';

// An attachment is read in chunks of this many bytes; each chunk, finished on its own,
// becomes one Base64 line of kBase64LineLength characters.
constexpr std::size_t kBase64BytesPerLine = 57;
constexpr std::size_t kBase64LineLength = 76;

// Codes groups of 3 bytes into 4 characters of the alphabet, "=" padding the last group. A
// full buffer is coded up to its last whole group; the rest is carried into the next buffer.
class Base64Encoder : public Coder {
public:
    Base64Encoder();

protected:
    std::size_t codeBuffer(std::string_view bytes, std::string& out) override;
    void completeCoding(std::string_view bytes, std::string& out) override;

private:
    // Appends the coding of the whole groups of `bytes`; returns the bytes used.
    std::size_t codeGroups(std::string_view bytes, std::string& out) const;
    // Appends the coding of a last group of 1 or 2 bytes, padded to 4 characters.
    static void codeLastGroup(std::string_view bytes, std::string& out);

    // Two alphabet characters for every 12-bit value, so a group takes two look-ups.
    std::array<std::uint16_t, 4096> pairs_{};
};

// Base64 of the whole input on one line without any line break (AUTH values, encoded words).
std::string encodeBase64Line(std::string_view bytes);

} // namespace serienmail::mime
