#pragma once

#include "net/LineConnection.h"
#include "net/PlainStream.h"
#include "net/Stream.h"
#include "net/TcpSocket.h"

#include <cctype>
#include <memory>
#include <string>

// What went through a CountingStream; owned by the test, so it outlives the stream.
struct WriteRecord {
    int writes = 0;
    std::string written;
};

// A stream that passes everything to an inner stream and records the writes that reach it, so
// tests see how many pieces a request went out in.
class CountingStream : public serienmail::net::Stream {
public:
    CountingStream(std::unique_ptr<Stream> inner, WriteRecord& record)
        : inner_(std::move(inner)), record_(record) {}

    bool waitForInput(std::chrono::milliseconds limit) override {
        return inner_->waitForInput(limit);
    }
    std::size_t read(char* buffer, std::size_t size, std::chrono::milliseconds limit) override {
        return inner_->read(buffer, size, limit);
    }
    void write(std::string_view bytes) override {
        ++record_.writes;
        record_.written += bytes;
        inner_->write(bytes);
    }
    void flush() override { inner_->flush(); }
    std::size_t pendingBytes() const override { return inner_->pendingBytes(); }
    void close() noexcept override { inner_->close(); }
    serienmail::net::TcpSocket& socket() override { return inner_->socket(); }

private:
    std::unique_ptr<Stream> inner_;
    WriteRecord& record_;
};

// Shifts letters to upper case on the way out and to lower case on the way in, so a test sees
// that sending and receiving really went through the stream it was given.
class CaseShiftingStream : public CountingStream {
public:
    using CountingStream::CountingStream;

    std::size_t read(char* buffer, std::size_t size, std::chrono::milliseconds limit) override {
        const std::size_t count = CountingStream::read(buffer, size, limit);
        for (std::size_t i = 0; i < count; ++i)
            buffer[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(buffer[i])));
        return count;
    }
    void write(std::string_view bytes) override {
        std::string upper(bytes);
        for (auto& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        CountingStream::write(upper);
    }
};

// A line connection to host:port through a Decorator (one of the streams above) over a plain
// stream; what is written is recorded in record.
template <typename Decorator>
serienmail::net::LineConnection connectThrough(const std::string& host, int port,
                                               WriteRecord& record,
                                               std::chrono::milliseconds timeout) {
    namespace net = serienmail::net;
    auto plain = std::make_unique<net::PlainStream>(
        net::TcpSocket::connect(host, static_cast<std::uint16_t>(port), timeout));
    return net::LineConnection(std::make_unique<Decorator>(std::move(plain), record), timeout);
}
