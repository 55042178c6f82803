#pragma once

#include "IdException.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Raw input is coded in blocks of this many bytes, so a long input never sits in memory whole.
constexpr std::size_t kCoderDefaultBufferSize = 4096;
// Smallest buffer: a full buffer must always hold at least one whole 3-byte group.
constexpr std::size_t kCoderMinBufferSize = 4;

// Tag that FinishInput puts in front of coded data; callers drop everything up to the ";".
inline constexpr std::string_view kCodedDataTag = "0;";

enum class TIdCoderDirection : std::uint8_t { Encoder = 0, Decoder = 128 };

// Buffered coder framework, and itself the pass-through coder: feed bytes, finish, collect
// the coded text. Derived coders override CodeBuffer and CompleteCoding.
class TIdCoder {
public:
    TIdCoder();
    virtual ~TIdCoder() = default;
    TIdCoder(const TIdCoder&) = delete;
    TIdCoder& operator=(const TIdCoder&) = delete;

    // Appends the bytes to the buffer, coding the buffer each time it fills up.
    void FeedInput(std::string_view bytes);
    // Codes what is still buffered and returns all coded data behind the tag "0;".
    std::string FinishInput();
    // As FinishInput, but appends the coded data without the tag to `out`: the completing
    // step codes straight onto it, with no allocation once `out` has room.
    void FinishInputTo(std::string& out);

    // Restores the buffer size and drops pending output.
    virtual void Reset();
    virtual void SetKey(const std::string& key) { key_ = key; }
    virtual void SetBufferSize(std::size_t size);

    std::size_t BufferSize() const { return bufferSize_; }
    std::size_t BufferedCount() const { return buffer_.size(); }
    // When set, every block of coded output is followed by CR LF.
    bool AddCRLF() const { return addCRLF_; }
    void SetAddCRLF(bool on) { addCRLF_ = on; }
    // Output is discarded only when both are set.
    bool IgnoreNotification() const { return ignoreNotification_; }
    void SetIgnoreNotification(bool on) { ignoreNotification_ = on; }
    bool IgnoreCodedData() const { return ignoreCodedData_; }
    void SetIgnoreCodedData(bool on) { ignoreCodedData_ = on; }
    bool InCompletion() const { return inCompletion_; }

    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    const std::string& Key() const { return key_; }

    std::uint64_t BytesIn() const { return bytesIn_; }
    std::uint64_t BytesCoded() const { return bytesCoded_; }
    std::uint64_t CharsOut() const { return charsOut_; }

protected:
    // Codes a full buffer onto `out` and returns how many of its leading bytes were coded;
    // the rest stays buffered in front of the next input (an incomplete group, a held-back CR).
    virtual std::size_t CodeBuffer(std::string_view bytes, std::string& out);
    // Codes the last bytes of the input onto `out`; called on finishing, also with no bytes.
    virtual void CompleteCoding(std::string_view bytes, std::string& out);

    // Ends the block of coded text that a coder appended to `out` from `blockStart` on:
    // adds CR LF when AddCRLF is set, or drops the block when output is discarded.
    void EndBlock(std::string& out, std::size_t blockStart);

private:
    void CodeFullBuffer();
    bool Discarding() const { return ignoreNotification_ && ignoreCodedData_; }

    std::size_t bufferSize_ = kCoderDefaultBufferSize;
    std::string buffer_;
    std::string coded_;
    bool addCRLF_ = false;
    bool ignoreNotification_ = false;
    bool ignoreCodedData_ = false;
    bool inCompletion_ = false;
    std::string fileName_;
    std::string key_;
    std::uint64_t bytesIn_ = 0;
    std::uint64_t bytesCoded_ = 0;
    std::uint64_t charsOut_ = 0;
};

// One registered coder class with the names it is found by.
struct TIdCoderItem {
    std::function<std::unique_ptr<TIdCoder>()> Create;
    TIdCoderDirection Direction = TIdCoderDirection::Encoder;
    std::uint8_t Priority = 0;
    std::string TransferEncoding;
    std::string ContentType;

    std::unique_ptr<TIdCoder> CreateCoder() const { return Create(); }
};

// Registry of coder classes, looked up by content type and transfer-encoding name.
class TIdCoderCollection {
public:
    void RegisterCoder(std::function<std::unique_ptr<TIdCoder>()> create,
                       TIdCoderDirection direction, std::uint8_t priority,
                       const std::string& transferEncoding, const std::string& contentType);

    template <class Coder>
    void RegisterCoder(TIdCoderDirection direction, std::uint8_t priority,
                       const std::string& transferEncoding, const std::string& contentType) {
        RegisterCoder([] { return std::unique_ptr<TIdCoder>(new Coder()); }, direction, priority,
                      transferEncoding, contentType);
    }

    // Names compare without regard to ASCII case; a transfer encoding nobody registered
    // ("7bit", "8bit") gives the pass-through coder. Only a collection without a
    // pass-through entry can fail (EIdException); the process-wide one never does.
    const TIdCoderItem& FindCoder(const std::string& contentType,
                                  const std::string& transferEncoding,
                                  TIdCoderDirection direction = TIdCoderDirection::Encoder) const;

    const std::vector<TIdCoderItem>& Items() const { return items_; }

private:
    const TIdCoderItem* FindExact(const std::string& contentType,
                                  const std::string& transferEncoding,
                                  TIdCoderDirection direction) const;

    std::vector<TIdCoderItem> items_;
};

// The process-wide registry with the pass-through, Base64 and quoted-printable coders.
const TIdCoderCollection& CoderRegistry();

// FindCoder on the process-wide registry.
const TIdCoderItem& FindCoder(const std::string& contentType, const std::string& transferEncoding,
                              TIdCoderDirection direction = TIdCoderDirection::Encoder);
