#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace serienmail::mime {

// Raw input is coded in blocks of this many bytes, so a long input never sits in memory whole.
constexpr std::size_t kCoderDefaultBufferSize = 4096;
// Smallest buffer: a full buffer must always hold at least one whole 3-byte group.
constexpr std::size_t kCoderMinBufferSize = 4;

// Buffered streaming encoder, and itself the pass-through coder: feed bytes, finish, collect
// the coded text. Derived coders override codeBuffer and completeCoding.
class Coder {
public:
    Coder();
    virtual ~Coder() = default;
    Coder(const Coder&) = default;
    Coder& operator=(const Coder&) = default;

    // Appends the bytes to the buffer, coding the buffer each time it fills up.
    void feed(std::string_view bytes);
    // Codes what is still buffered and returns everything coded since the last finish.
    std::string finish();
    // As finish, but appends to `out`: the completing step codes straight onto it.
    void finishTo(std::string& out);

    // Restores the buffer size and drops pending output.
    virtual void reset();
    void setBufferSize(std::size_t size);
    std::size_t bufferSize() const { return bufferSize_; }
    std::size_t bufferedCount() const { return buffer_.size(); }

    // When set, every block of coded output is followed by CR LF.
    bool addsLineBreaks() const { return addLineBreaks_; }
    void setAddLineBreaks(bool on) { addLineBreaks_ = on; }

protected:
    // Codes a full buffer onto `out` and returns how many of its leading bytes were coded;
    // the rest stays buffered in front of the next input (an incomplete group, a held-back CR).
    virtual std::size_t codeBuffer(std::string_view bytes, std::string& out);
    // Codes the last bytes of the input onto `out`; called on finishing, also with no bytes.
    virtual void completeCoding(std::string_view bytes, std::string& out);

    // Ends the block of coded text appended to `out` from `blockStart` on: adds CR LF when
    // line breaks are on and the block is not empty.
    void endBlock(std::string& out, std::size_t blockStart) const;

private:
    std::size_t bufferSize_ = kCoderDefaultBufferSize;
    std::string buffer_;
    std::string coded_;
    bool addLineBreaks_ = false;
};

// One registered coder with the names it is found by.
struct CoderEntry {
    std::function<std::unique_ptr<Coder>()> factory;
    std::string transferEncoding;
    std::string contentType;

    std::unique_ptr<Coder> create() const { return factory(); }
};

// Coders looked up by content type and transfer-encoding name.
class CoderRegistry {
public:
    // The registry with the pass-through, Base64 and quoted-printable encoders.
    static const CoderRegistry& standard();

    void add(std::function<std::unique_ptr<Coder>()> factory, const std::string& transferEncoding,
             const std::string& contentType);

    template <class C>
    void add(const std::string& transferEncoding, const std::string& contentType) {
        add([] { return std::unique_ptr<Coder>(new C()); }, transferEncoding, contentType);
    }

    // Names compare without regard to ASCII case: an exact match first, then the transfer
    // encoding alone (or, without one, the content type alone), then the pass-through entry
    // ("application/octet-stream"), so "7bit" and "8bit" pass bytes through. Only a registry
    // without a pass-through entry can fail (UnknownCoderError).
    const CoderEntry& find(const std::string& contentType,
                           const std::string& transferEncoding) const;

private:
    const CoderEntry* findExact(const std::string& contentType,
                                const std::string& transferEncoding) const;

    std::vector<CoderEntry> entries_;
};

} // namespace serienmail::mime
