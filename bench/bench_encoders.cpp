// Throughput of the content encoders, driven the way the message writer drives them.
// bench/encoders.sh passes the input files (SERIENMAIL_BENCH_BINARY, SERIENMAIL_BENCH_TEXT)
// so that the reference tools code the very same bytes; without them the data is made here.

#include "mime/Base64.h"
#include "mime/Coder.h"
#include "mime/QuotedPrintable.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using serienmail::mime::CoderRegistry;

constexpr std::size_t kInputBytes = 64u << 20;
// The writer spools its output to a file; the bench empties its spool at this size.
constexpr std::size_t kSpoolBytes = 64u << 10;

std::string readFileOr(const char* variable, std::string (*make)()) {
    const char* path = std::getenv(variable);
    if (path == nullptr) {
        return make();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string makeRandomBytes() {
    std::mt19937_64 random(42);
    std::string bytes(kInputBytes, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

std::string makeGermanText() {
    const std::string words[] = {"Sehr",    "geehrte", "Damen",  "und",        "Herren,", "wir",
                                 "freuen",  "uns",     "über",   "Ihre",       "Größe",   "der",
                                 "Prüfung", "ergab,",  "dass",   "März",       "Grüßen",  "aus",
                                 "Köln",    "täglich", "Straße", "Bürobedarf."};
    std::string text;
    std::string line;
    for (std::size_t i = 0; text.size() < kInputBytes; ++i) {
        const std::string& word = words[i % std::size(words)];
        if (line.size() + 1 + word.size() > 60) {
            text += line + "\r\n";
            line.clear();
        }
        line += line.empty() ? word : " " + word;
    }
    text.resize(kInputBytes);
    return text;
}

const std::string& binaryInput() {
    static const std::string bytes = readFileOr("SERIENMAIL_BENCH_BINARY", makeRandomBytes);
    return bytes;
}

const std::string& textInput() {
    static const std::string text = readFileOr("SERIENMAIL_BENCH_TEXT", makeGermanText);
    return text;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    lines.push_back(text.substr(start));
    return lines;
}

void spool(std::string& output) {
    if (output.size() >= kSpoolBytes) {
        benchmark::DoNotOptimize(output.data());
        output.clear();
    }
}

// 57-byte chunks, each fed and finished on its own, CR LF after every line.
void base64AttachmentLines(benchmark::State& state) {
    const std::string& input = binaryInput();
    std::string output;
    output.reserve(kSpoolBytes * 2);
    for (auto _ : state) {
        auto coder = CoderRegistry::standard().find("application/octet-stream", "base64").create();
        coder->setAddLineBreaks(true);
        for (std::size_t at = 0; at < input.size(); at += serienmail::mime::kBase64BytesPerLine) {
            coder->feed(std::string_view(input).substr(at, serienmail::mime::kBase64BytesPerLine));
            coder->finishTo(output);
            spool(output);
        }
    }
    state.SetBytesProcessed(state.iterations() * input.size());
}

// Each line and its CR LF fed and finished, as a text part is written.
void quotedPrintableTextLines(benchmark::State& state) {
    const std::vector<std::string> lines = splitLines(textInput());
    std::string output;
    output.reserve(kSpoolBytes * 2);
    for (auto _ : state) {
        auto coder = CoderRegistry::standard().find("text/plain", "quoted-printable").create();
        for (const auto& text : lines) {
            coder->feed(text);
            coder->feed("\r\n");
            coder->finishTo(output);
            spool(output);
        }
    }
    state.SetBytesProcessed(state.iterations() * textInput().size());
}

// The convenience walk over a whole body.
void quotedPrintableTextWhole(benchmark::State& state) {
    const std::vector<std::string> lines = splitLines(textInput());
    for (auto _ : state) {
        benchmark::DoNotOptimize(serienmail::mime::encodeQuotedPrintableText(lines));
    }
    state.SetBytesProcessed(state.iterations() * textInput().size());
}

} // namespace

BENCHMARK(base64AttachmentLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(quotedPrintableTextLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(quotedPrintableTextWhole)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
