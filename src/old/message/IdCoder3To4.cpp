/*
 * Codes bytes three at a time into four characters of a 64-entry table. A prebuilt table of
 * character pairs lets each group take two lookups. CodeBuffer codes only whole groups and leaves
 * up to two bytes buffered; CompleteCoding codes the whole groups of the rest and pads a last
 * partial group with "=". SetCodingTable must run before any coding, since it fills the pair
 * table.
 */
#include "IdCoder3To4.h"

#include <cstring>

namespace {

constexpr std::size_t kGroupBytes = 3;
constexpr std::size_t kGroupChars = 4;
constexpr std::size_t kTableLength = 64;
constexpr unsigned kSixBits = 0x3F;
constexpr unsigned kTwelveBits = 0xFFF;

unsigned Byte(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

} // namespace

void TIdASCIICoder::SetCodingTable(std::string_view table) {
    if (table.size() != tableLength_) {
        throw EIdTableNotFound();
    }
    table_.assign(table);
}

std::size_t TIdASCIICoder::TableIndexOf(char c) const {
    const auto pos = table_.find(c);
    if (pos == std::string::npos) {
        throw EIdTableNotFound();
    }
    return pos;
}

TId3To4Coder::TId3To4Coder() : TIdASCIICoder(kTableLength) {}

void TId3To4Coder::SetCodingTable(std::string_view table) {
    TIdASCIICoder::SetCodingTable(table);
    for (unsigned value = 0; value < pairs_.size(); ++value) {
        // Entry v holds the characters for v's upper and lower six bits in memory order, so
        // copying the entry writes them in sequence; with the Base64 table, v = 65 gives "BB".
        const char pair[2] = {table[value >> 6], table[value & kSixBits]};
        std::memcpy(&pairs_[value], pair, sizeof pair);
    }
}

std::size_t TId3To4Coder::CodeGroups(std::string_view bytes, std::string& out) const {
    const std::size_t groups = bytes.size() / kGroupBytes;
    const std::size_t start = out.size();
    out.resize(start + groups * kGroupChars);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    char* dest = out.data() + start;
    for (std::size_t group = 0; group < groups; ++group) {
        // With "Man" the value is 0x4D616E: the top 12 bits 0x4D6 give "TW" and the low 12 bits
        // 0x16E give "Fu", so the group becomes "TWFu".
        const unsigned value = in[0] << 16 | in[1] << 8 | in[2];
        const std::uint16_t pair[2] = {pairs_[value >> 12], pairs_[value & kTwelveBits]};
        std::memcpy(dest, pair, sizeof pair);
        in += kGroupBytes;
        dest += kGroupChars;
    }
    return groups * kGroupBytes;
}

void TId3To4Coder::CodeLastGroup(std::string_view bytes, std::string& out) const {
    const std::string& table = CodingTable();
    const unsigned second = bytes.size() > 1 ? Byte(bytes, 1) : 0;
    // A missing second byte counts as zero, so "M" gives "TQ==" and "Ma" gives "TWE=".
    const unsigned value = Byte(bytes, 0) << 16 | second << 8;
    out += table[value >> 18];
    out += table[(value >> 12) & kSixBits];
    out += bytes.size() > 1 ? table[(value >> 6) & kSixBits] : kBase64Pad;
    out += kBase64Pad;
}

std::size_t TId3To4Coder::CodeBuffer(std::string_view bytes, std::string& out) {
    const std::size_t start = out.size();
    const std::size_t used = CodeGroups(bytes, out);
    EndBlock(out, start);
    // With the default 4096-byte buffer, 1365 groups are coded and 1 byte is carried into the next
    // buffer.
    return used;
}

void TId3To4Coder::CompleteCoding(std::string_view bytes, std::string& out) {
    const std::size_t start = out.size();
    const std::size_t used = CodeGroups(bytes, out);
    if (used < bytes.size()) {
        CodeLastGroup(bytes.substr(used), out);
    }
    EndBlock(out, start);
}

TIdBase64Encoder::TIdBase64Encoder() {
    SetCodingTable(kBase64Alphabet);
}

std::string EncodeBase64Line(const std::string& bytes) {
    TIdBase64Encoder encoder;
    encoder.Reset();
    encoder.FeedInput(bytes);
    return encoder.FinishInput().substr(kCodedDataTag.size());
}
