/*
 * Implements the buffered coder and the registry that picks one. feed fills a fixed-size buffer
 * and, each time it is full, lets the virtual codeBuffer code a leading part of it onto the
 * pending output. finish and finishTo first hand over that pending output, then let completeCoding
 * code the rest still buffered. The base class copies bytes unchanged. CoderRegistry keeps
 * factories in the order they were added, and find resolves names in three steps, ending at the
 * pass-through entry.
 */
#include "mime/Coder.h"

#include "mime/Ascii.h"
#include "mime/Base64.h"
#include "mime/MessageError.h"
#include "mime/QuotedPrintable.h"

#include <algorithm>

namespace serienmail::mime {

namespace {

constexpr std::string_view kCrLf = "\r\n";
const std::string kPassThroughContentType = "application/octet-stream";

// Order matters, because the lookup loops in find return the first entry that matches.
CoderRegistry makeStandardRegistry() {
    CoderRegistry registry;
    registry.add<Coder>("", kPassThroughContentType);
    registry.add<Base64Encoder>("base64", "");
    registry.add<QuotedPrintableEncoder>("quoted-printable", "");
    return registry;
}

} // namespace

Coder::Coder() {
    buffer_.reserve(bufferSize_);
}

void Coder::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        // With the default size of 4096 and 100 bytes already buffered, at most 3996 bytes are
        // taken before the buffer is coded.
        const std::size_t take = std::min(bufferSize_ - buffer_.size(), bytes.size());
        buffer_.append(bytes.data(), take);
        bytes.remove_prefix(take);
        if (buffer_.size() == bufferSize_) {
            // codeBuffer returns the length of the coded prefix. Erasing only that prefix leaves
            // the uncoded tail at the front, ahead of the next input. A derived codeBuffer must
            // code at least one byte of a full buffer for this loop to move on.
            buffer_.erase(0, codeBuffer(buffer_, coded_));
        }
    }
}

std::string Coder::finish() {
    std::string result;
    finishTo(result);
    return result;
}

void Coder::finishTo(std::string& out) {
    // Pending output goes out before the completing step, so the coded text stays in input order.
    out += coded_;
    coded_.clear();
    completeCoding(buffer_, out);
    buffer_.clear();
}

void Coder::reset() {
    // setBufferSize also drops any buffered input; the line-break setting is kept.
    setBufferSize(kCoderDefaultBufferSize);
    coded_.clear();
}

void Coder::setBufferSize(std::size_t size) {
    // Sizes below 4 are raised to 4. Changing the size discards bytes still buffered.
    bufferSize_ = std::max(size, kCoderMinBufferSize);
    buffer_.clear();
    buffer_.reserve(bufferSize_);
}

std::size_t Coder::codeBuffer(std::string_view bytes, std::string& out) {
    // The pass-through codes the whole buffer, so with line breaks on, each full block of 4096
    // bytes ends in CR LF.
    completeCoding(bytes, out);
    return bytes.size();
}

void Coder::completeCoding(std::string_view bytes, std::string& out) {
    const std::size_t start = out.size();
    out.append(bytes);
    endBlock(out, start);
}

void Coder::endBlock(std::string& out, std::size_t blockStart) const {
    // An empty block gets no CR LF, so finishing with nothing buffered appends nothing.
    if (addLineBreaks_ && out.size() > blockStart) {
        out.append(kCrLf);
    }
}

const CoderRegistry& CoderRegistry::standard() {
    // Built once, on first use. The initialization of a local static is thread-safe since C++11.
    static const CoderRegistry registry = makeStandardRegistry();
    return registry;
}

void CoderRegistry::add(std::function<std::unique_ptr<Coder>()> factory,
                        const std::string& transferEncoding, const std::string& contentType) {
    entries_.push_back({std::move(factory), transferEncoding, contentType});
}

const CoderEntry* CoderRegistry::findExact(const std::string& contentType,
                                           const std::string& transferEncoding) const {
    for (const auto& entry : entries_) {
        if (sameText(entry.transferEncoding, transferEncoding) &&
            sameText(entry.contentType, contentType)) {
            return &entry;
        }
    }
    return nullptr;
}

const CoderEntry& CoderRegistry::find(const std::string& contentType,
                                      const std::string& transferEncoding) const {
    // Example: find("", "") has no exact entry and skips the by-name search, because both names
    // are empty, so it returns the pass-through entry. find("text/plain", "7bit") finds no "7bit"
    // entry and ends there too.
    if (const auto* entry = findExact(contentType, transferEncoding)) {
        return *entry;
    }
    const bool byEncoding = !transferEncoding.empty();
    if (byEncoding || !contentType.empty()) {
        for (const auto& entry : entries_) {
            // When an encoding is given, this step ignores the content type entirely.
            if (byEncoding ? sameText(entry.transferEncoding, transferEncoding)
                           : sameText(entry.contentType, contentType)) {
                return entry;
            }
        }
    }
    if (const auto* entry = findExact(kPassThroughContentType, "")) {
        return *entry;
    }
    throw UnknownCoderError(transferEncoding);
}

} // namespace serienmail::mime
