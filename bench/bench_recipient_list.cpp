// Reading a large distribution list into the rows the recipient grid shows (the grid takes
// them in one model reset), so that a list of 100,000 recipients opens at once and stays small
// in memory; and a binary file taken for a list, whose many faulty rows end in one summary.
#include "merge/RecipientListReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using serienmail::merge::RecipientList;
using serienmail::merge::RecipientListReader;
using serienmail::merge::summarizeListWarnings;

constexpr int kListLines = 100000;

constexpr int kBinaryBytes = 4 << 20;

QString listPath;
QString binaryPath;

// Excel-style lines in Windows-1252 with umlauts; every hundredth address lacks its at sign.
void writeList(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    for (int i = 0; i < kListLines; ++i) {
        QByteArray line = "M\xfcller" + QByteArray::number(i) + ";J\xfcrgen;";
        line += i % 100 == 99 ? QByteArray("kein-at") : "juergen" + QByteArray::number(i) + "@x.de";
        line += i % 2 ? ";m\r\n" : ";w\r\n";
        file.write(line);
    }
}

// Bytes of every value with line ends and stray quotes among them, as an image or archive holds.
void writeBinary(const QString& path) {
    QByteArray bytes(kBinaryBytes, '\0');
    quint32 state = 2463534242u;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xff);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void loadRecipientList(benchmark::State& state) {
    qsizetype warnings = 0;
    for (auto _ : state) {
        RecipientListReader reader;
        const RecipientList list = reader.read(listPath);
        warnings += static_cast<qsizetype>(reader.listWarnings().size());
        benchmark::DoNotOptimize(list.size());
    }
    state.counters["rows"] = kListLines;
    state.counters["warnings_per_load"] =
        benchmark::Counter(static_cast<double>(warnings), benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_MiB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
}
BENCHMARK(loadRecipientList)->Unit(benchmark::kMillisecond);

void loadBinaryFileAsList(benchmark::State& state) {
    std::size_t warnings = 0;
    for (auto _ : state) {
        RecipientListReader reader;
        const RecipientList list = reader.read(binaryPath);
        const QString summary = summarizeListWarnings(reader.listWarnings());
        warnings = reader.listWarnings().size();
        benchmark::DoNotOptimize(list.size());
        benchmark::DoNotOptimize(summary.size());
    }
    state.counters["MiB"] = kBinaryBytes / double(1 << 20);
    state.counters["warnings"] = static_cast<double>(warnings);
    state.counters["peak_rss_MiB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
}
BENCHMARK(loadBinaryFileAsList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    listPath = dir.filePath("liste.csv");
    writeList(listPath);
    binaryPath = dir.filePath("bild.csv");
    writeBinary(binaryPath);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
