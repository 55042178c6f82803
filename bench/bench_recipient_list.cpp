// Loading a large distribution list into the recipient grid: one bulk model reset, so that a
// list of 100,000 recipients opens at once and stays small in memory.
#include "RecipientListLoader.h"
#include "RecipientListModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

constexpr int ListLines = 100000;

QString listPath;

// Excel-style lines in Windows-1252 with umlauts; every hundredth address lacks its at sign.
void writeList(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    for (int i = 0; i < ListLines; ++i) {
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

void BM_LoadRecipientList(benchmark::State& state) {
    int warnings = 0;
    for (auto _ : state) {
        RecipientListModel grid;
        loadRecipientListFile(listPath, grid, [&](const QString&) { ++warnings; });
        benchmark::DoNotOptimize(grid.gridRowCount());
    }
    state.counters["rows"] = ListLines;
    state.counters["warnings_per_load"] =
        benchmark::Counter(warnings, benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_MiB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
}
BENCHMARK(BM_LoadRecipientList)->Unit(benchmark::kMillisecond);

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
