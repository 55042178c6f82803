#pragma once

#include <string>
#include <string_view>

namespace serienmail::mime {

// Where written bytes go: a string in tests and previews, the connection during DATA.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// Collects everything written into one string.
class StringSink : public ByteSink {
public:
    void write(std::string_view bytes) override { text_.append(bytes); }

    const std::string& text() const { return text_; }
    // Hands the collected text over and starts empty again.
    std::string take();

private:
    std::string text_;
};

} // namespace serienmail::mime
