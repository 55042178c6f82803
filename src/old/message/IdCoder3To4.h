#pragma once

#include "IdCoder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The Base64 alphabet of MIME and its padding character.
inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Pad = '=';

// An attachment is read in chunks of this many bytes; each chunk, finished on its own,
// becomes one Base64 line of kBase64LineLength characters.
constexpr std::size_t kBase64BytesPerLine = 57;
constexpr std::size_t kBase64LineLength = 76;

// Raised when a character has no place in a coder's table.
class EIdTableNotFound : public EIdException {
public:
    EIdTableNotFound() : EIdException("Eintrag in der Codiertabelle nicht gefunden.") {}
};

// A coder working with a table of characters.
class TIdASCIICoder : public TIdCoder {
public:
    explicit TIdASCIICoder(std::size_t tableLength) : tableLength_(tableLength) {}

    virtual void SetCodingTable(std::string_view table);
    const std::string& CodingTable() const { return table_; }
    // Position of the character in the table; EIdTableNotFound when it has none.
    std::size_t TableIndexOf(char c) const;

private:
    std::size_t tableLength_;
    std::string table_;
};

// Codes groups of 3 bytes into 4 table characters, most significant bits first. A full
// buffer is coded up to its last whole group; the rest is carried into the next buffer.
class TId3To4Coder : public TIdASCIICoder {
public:
    TId3To4Coder();

    void SetCodingTable(std::string_view table) override;

protected:
    std::size_t CodeBuffer(std::string_view bytes, std::string& out) override;
    void CompleteCoding(std::string_view bytes, std::string& out) override;

    // Appends the coding of the whole groups of `bytes` to `out`; returns the bytes used.
    std::size_t CodeGroups(std::string_view bytes, std::string& out) const;
    // Appends the coding of a last group of 1 or 2 bytes, padded to 4 characters.
    void CodeLastGroup(std::string_view bytes, std::string& out) const;

private:
    // Two table characters for every 12-bit value, so a group takes two lookups.
    std::array<std::uint16_t, 4096> pairs_{};
};

// Base64 of MIME: the alphabet above, "=" padding.
class TIdBase64Encoder : public TId3To4Coder {
public:
    TIdBase64Encoder();
};

// Base64 of the whole input on one line without any line break (for AUTH LOGIN values).
std::string EncodeBase64Line(const std::string& bytes);
