// What start-up reads from a Mail.ini holding thousands of sender profiles: the [Smtp] keys,
// the profile list and the mail configuration, each from one look at the file.
#include "merge/MailConfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

namespace {

using serienmail::merge::loadMailConfiguration;
using serienmail::merge::loadSenderProfiles;
using serienmail::merge::loadSmtpConfig;
using serienmail::merge::SmtpConfig;

QTemporaryDir* folder = nullptr;

// A Mail.ini as an office keeps it by hand: server, mail configuration, then the profiles with
// address and display name each.
QString mailIniWith(int profiles) {
    static std::map<int, QString> written;
    if (const auto known = written.find(profiles); known != written.end())
        return known->second;
    const QString path = folder->filePath(QStringLiteral("Mail-%1.ini").arg(profiles));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write("[Smtp]\r\nServerName=smtp.example.org\r\nServerPort=587\r\nServerUser=buero\r\n"
               "SMTPAuthenticationType=1\r\nSecurity=1\r\nMaxProMinute=60\r\n\r\n"
               "[Email]\r\nPersonalEmail=buero@example.org\r\nRealname=B\xc3\xbcro\r\n"
               "Subject=Rundbrief\r\n\r\n[Optionen]\r\nBenutzeAnrede=1\r\nAnrede=1\r\n\r\n"
               "[Email-Profil]\r\n");
    for (int n = 0; n < profiles; ++n) {
        const QByteArray number = QByteArray::number(n);
        file.write(number + "name=Abteilung " + number + "\r\n" + number + "e=abteilung" + number +
                   "@example.org\r\n" + number + "r=Abteilung " + number + " M\xc3\xbc" +
                   "ller\r\n");
    }
    written[profiles] = path;
    return path;
}

void loadProfiles(benchmark::State& state) {
    const QString path = mailIniWith(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(loadSenderProfiles(path).size());
    state.counters["profiles"] = static_cast<double>(state.range(0));
}
BENCHMARK(loadProfiles)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The three reads of start-up in its order.
void startUpReads(benchmark::State& state) {
    const QString path = mailIniWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SmtpConfig smtp;
        loadSmtpConfig(path, smtp);
        benchmark::DoNotOptimize(loadSenderProfiles(path).size());
        benchmark::DoNotOptimize(loadMailConfiguration(path).subject.size());
    }
    state.counters["profiles"] = static_cast<double>(state.range(0));
}
BENCHMARK(startUpReads)->Arg(1000)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    folder = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
