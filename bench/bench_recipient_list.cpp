// Reading a large distribution list into the rows the recipient grid shows (the grid takes
// them in one model reset), so that a list of 100,000 recipients opens at once and stays small
// in memory.
#include "merge/RecipientListReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using serienmail::merge::RecipientList;
using serienmail::merge::RecipientListReader;

constexpr int kListLines = 100000;

QString listPath;

// Excel-style lines in Windows-1252 with umlauts; every hundredth address lacks its at sign.
void writeList(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    for (int i = 0; i < kListLines; ++i) {
        QByteArray line = "M\xfcller" + QByteArray::number(i) + ";J\xfcrgen;";
        line += i % 100 == 0 ? QByteArray("kein-at") : "juergen" + QByteArray::number(i) + "@x.de";
        line += i % 2 ? ";m\r\n" : ";w\r\n";
        file.write(line);
    }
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
        warnings += reader.warnings().size();
        benchmark::DoNotOptimize(list.size());
    }
    state.counters["rows"] = kListLines;
    state.counters["warnings_per_load"] =
        benchmark::Counter(static_cast<double>(warnings), benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_MiB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
}
BENCHMARK(loadRecipientList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    listPath = dir.filePath("liste.csv");
    writeList(listPath);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
