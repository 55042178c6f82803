/*
 * Buffers raw bytes and codes them block by block, and keeps a registry that maps content types
 * and transfer-encoding names to coder factories, comparing names without regard to ASCII case.
 * FeedInput fills buffer_ up to the buffer size and hands each full buffer to the virtual
 * CodeBuffer, whose output collects in coded_. FinishInput or FinishInputTo then hands coded_ to
 * the caller and lets CompleteCoding code the bytes still buffered. EndBlock ends every coded
 * block: it adds CR LF, drops discarded output and counts characters. The process-wide registry is
 * built on the first call of CoderRegistry or FindCoder.
 */
#include "IdCoder.h"

#include "IdCoder3To4.h"
#include "IdCoderText.h"
#include "IdGlobal.h"

#include <algorithm>

namespace {

constexpr std::string_view kCRLF = "\r\n";
const std::string kPassThroughContentType = "application/octet-stream";

// Look-ups return the first entry in this order that matches; Priority is stored but no look-up
// reads it.
TIdCoderCollection MakeDefaultRegistry() {
    using D = TIdCoderDirection;
    TIdCoderCollection registry;
    registry.RegisterCoder<TIdCoder>(D::Encoder, 0, "", kPassThroughContentType);
    registry.RegisterCoder<TIdBase64Encoder>(D::Encoder, 8, "base64", "");
    registry.RegisterCoder<TIdQuotedPrintableEncoder>(D::Encoder, 8, "quoted-printable", "");
    // Passing bytes through is its own inverse, so decoder look-ups have their fallback too.
    registry.RegisterCoder<TIdCoder>(D::Decoder, 0, "", kPassThroughContentType);
    return registry;
}

} // namespace

TIdCoder::TIdCoder() {
    buffer_.reserve(bufferSize_);
}

// Bytes are counted as input before any coding. With buffer size 4096 and 5000 fed bytes, 4096
// fill the buffer and are coded. Whatever CodeBuffer leaves uncoded stays at the front, and the
// remaining 904 bytes are appended behind it.
void TIdCoder::FeedInput(std::string_view bytes) {
    bytesIn_ += bytes.size();
    while (!bytes.empty()) {
        const std::size_t room = bufferSize_ - buffer_.size();
        const std::size_t take = std::min(room, bytes.size());
        buffer_.append(bytes.data(), take);
        bytes.remove_prefix(take);
        if (buffer_.size() == bufferSize_) {
            CodeFullBuffer();
        }
    }
}

// Only the prefix that CodeBuffer reports as coded is removed and counted in bytesCoded_; the
// remainder becomes the start of the next buffer.
void TIdCoder::CodeFullBuffer() {
    const std::size_t coded = CodeBuffer(buffer_, coded_);
    bytesCoded_ += coded;
    buffer_.erase(0, coded);
}

std::string TIdCoder::FinishInput() {
    std::string result(kCodedDataTag);
    FinishInputTo(result);
    return result;
}

void TIdCoder::FinishInputTo(std::string& out) {
    // Output of earlier full buffers goes out ahead of the completion's output, and coded_ is
    // emptied so that a later round starts without it.
    out += coded_;
    coded_.clear();
    // InCompletion reports true only while CompleteCoding runs.
    inCompletion_ = true;
    CompleteCoding(buffer_, out);
    inCompletion_ = false;
    // The leftover bytes count as coded even when CompleteCoding wrote nothing for them, as when
    // output is discarded.
    bytesCoded_ += buffer_.size();
    buffer_.clear();
}

// The byte and character counters, the flags, the key and the file name keep their values;
// SetBufferSize also drops any buffered bytes.
void TIdCoder::Reset() {
    SetBufferSize(kCoderDefaultBufferSize);
    inCompletion_ = false;
    coded_.clear();
}

void TIdCoder::SetBufferSize(std::size_t size) {
    // Sizes below 4 are raised to 4; bytes already buffered are dropped, not coded.
    bufferSize_ = std::max(size, kCoderMinBufferSize);
    buffer_.clear();
    buffer_.reserve(bufferSize_);
}

std::size_t TIdCoder::CodeBuffer(std::string_view bytes, std::string& out) {
    // Returns the whole size, so the pass-through coder never keeps bytes buffered.
    CompleteCoding(bytes, out);
    return bytes.size();
}

void TIdCoder::CompleteCoding(std::string_view bytes, std::string& out) {
    const std::size_t start = out.size();
    out.append(bytes);
    EndBlock(out, start);
}

void TIdCoder::EndBlock(std::string& out, std::size_t blockStart) {
    if (Discarding()) {
        out.resize(blockStart);
        return;
    }
    // An empty block gets no CR LF, so finishing with nothing buffered adds no blank line.
    if (addCRLF_ && out.size() > blockStart) {
        out.append(kCRLF);
    }
    // The count includes the CR LF; a discarded block is never counted.
    charsOut_ += out.size() - blockStart;
}

void TIdCoderCollection::RegisterCoder(std::function<std::unique_ptr<TIdCoder>()> create,
                                       TIdCoderDirection direction, std::uint8_t priority,
                                       const std::string& transferEncoding,
                                       const std::string& contentType) {
    items_.push_back({std::move(create), direction, priority, transferEncoding, contentType});
}

const TIdCoderItem* TIdCoderCollection::FindExact(const std::string& contentType,
                                                  const std::string& transferEncoding,
                                                  TIdCoderDirection direction) const {
    // The first entry in registration order wins; SameText folds only ASCII letters.
    for (const auto& item : items_) {
        if (item.Direction == direction && SameText(item.TransferEncoding, transferEncoding) &&
            SameText(item.ContentType, contentType)) {
            return &item;
        }
    }
    return nullptr;
}

const TIdCoderItem& TIdCoderCollection::FindCoder(const std::string& contentType,
                                                  const std::string& transferEncoding,
                                                  TIdCoderDirection direction) const {
    if (const auto* item = FindExact(contentType, transferEncoding, direction)) {
        return *item;
    }
    // A non-empty transfer encoding alone decides this pass and the content type is ignored; only
    // with no encoding is the content type matched. ("text/plain", "BASE64") has no exact entry
    // but matches the base64 encoder here, while ("text/plain", "7bit") matches nothing and falls
    // through to the pass-through entry.
    const bool byEncoding = !transferEncoding.empty();
    if (byEncoding || !contentType.empty()) {
        for (const auto& item : items_) {
            const bool match = byEncoding ? SameText(item.TransferEncoding, transferEncoding)
                                          : SameText(item.ContentType, contentType);
            if (item.Direction == direction && match) {
                return item;
            }
        }
    }
    if (const auto* item = FindExact(kPassThroughContentType, "", direction)) {
        return *item;
    }
    throw EIdException("Kein Codierer für \"" + transferEncoding + "\" registriert.");
}

const TIdCoderCollection& CoderRegistry() {
    // The function-local static is initialised once, with the thread safety C++ gives such
    // statics. The references that FindCoder returns point into it and stay valid for the rest of
    // the run.
    static const TIdCoderCollection registry = MakeDefaultRegistry();
    return registry;
}

const TIdCoderItem& FindCoder(const std::string& contentType, const std::string& transferEncoding,
                              TIdCoderDirection direction) {
    return CoderRegistry().FindCoder(contentType, transferEncoding, direction);
}
