// Throughput of the content encoders, driven the way the message writer drives them.
// bench/encoders.sh passes the input files (SERIENMAIL_BENCH_BINARY, SERIENMAIL_BENCH_TEXT)
// so that the reference tools code the very same bytes; without them the data is made here.

#include "IdCoder3To4.h"
#include "IdCoderText.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

constexpr std::size_t kInputBytes = 64u << 20;
// The writer spools its output to a file; the bench empties its spool at this size.
constexpr std::size_t kSpoolBytes = 64u << 10;

std::string ReadFileOr(const char* variable, std::string (*make)()) {
    const char* path = std::getenv(variable);
    if (path == nullptr) {
        return make();
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string MakeRandomBytes() {
    std::mt19937_64 random(42);
    std::string bytes(kInputBytes, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

std::string MakeGermanText() {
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

const std::string& BinaryInput() {
    static const std::string bytes = ReadFileOr("SERIENMAIL_BENCH_BINARY", MakeRandomBytes);
    return bytes;
}

const std::string& TextInput() {
    static const std::string text = ReadFileOr("SERIENMAIL_BENCH_TEXT", MakeGermanText);
    return text;
}

TStringList SplitLines(const std::string& text) {
    TStringList lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    lines.push_back(text.substr(start));
    return lines;
}

void Spool(std::string& spool) {
    if (spool.size() >= kSpoolBytes) {
        benchmark::DoNotOptimize(spool.data());
        spool.clear();
    }
}

// 57-byte chunks, each fed and finished on its own, CR LF after every line.
void BM_Base64AttachmentLines(benchmark::State& state) {
    const std::string& input = BinaryInput();
    std::string spool;
    spool.reserve(kSpoolBytes * 2);
    for (auto _ : state) {
        auto coder = FindCoder("application/octet-stream", "base64").CreateCoder();
        coder->SetAddCRLF(true);
        for (std::size_t at = 0; at < input.size(); at += kBase64BytesPerLine) {
            coder->FeedInput(std::string_view(input).substr(at, kBase64BytesPerLine));
            coder->FinishInputTo(spool);
            Spool(spool);
        }
    }
    state.SetBytesProcessed(state.iterations() * input.size());
}

// Each line and its CR LF fed and finished, as a text part is written.
void BM_QuotedPrintableTextLines(benchmark::State& state) {
    const TStringList lines = SplitLines(TextInput());
    std::string spool;
    spool.reserve(kSpoolBytes * 2);
    for (auto _ : state) {
        auto coder = FindCoder("text/plain", "quoted-printable").CreateCoder();
        for (const auto& text : lines) {
            coder->FeedInput(text);
            coder->FeedInput("\r\n");
            coder->FinishInputTo(spool);
            Spool(spool);
        }
    }
    state.SetBytesProcessed(state.iterations() * TextInput().size());
}

// The convenience walk over a whole body.
void BM_QuotedPrintableTextWhole(benchmark::State& state) {
    const TStringList lines = SplitLines(TextInput());
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeQuotedPrintableText(lines));
    }
    state.SetBytesProcessed(state.iterations() * TextInput().size());
}

} // namespace

BENCHMARK(BM_Base64AttachmentLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_QuotedPrintableTextLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_QuotedPrintableTextWhole)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
