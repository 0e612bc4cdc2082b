// Reading the configuration record from stamped executables of 2 MiB and 64 MiB: only the last
// MiB is searched, so both should take about the same time.
#include "productconfig.h"
#include "stampedinstall.h"
#include "tailrecord.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QTemporaryDir *workDir = nullptr;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) { }

// A stamped file of `mib` MiB (the record included), made once.
QString stampedFile(int mib)
{
    static QMap<int, QString> files;
    if (files.contains(mib))
        return files.value(mib);
    const QString path = workDir->filePath(QStringLiteral("uninstall-%1.exe").arg(mib));
    const QByteArray json = R"({"InstallerSingleId": "bench", "ReportUrl": "http://127.0.0.1/r",
        "SupportLanguage": ["zh-cn", "en-us"], "I18nName": {"en-us": "Star"}})";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    const QByteArray chunk(1048576, '\x5C');
    for (int i = 0; i < mib; ++i)
        file.write(chunk);
    file.close();
    QString error;
    if (!StampedInstall::stamp(path, json, {}, &error))
        qFatal("%s", qPrintable(error));
    files.insert(mib, path);
    return path;
}

void readRecord(benchmark::State &state)
{
    const QString path = stampedFile(int(state.range(0)));
    for (auto _ : state) {
        ProductConfig config;
        if (!readConfigRecord(path, config) || config.InstallerSingleId.isEmpty())
            state.SkipWithError("no record read");
        benchmark::DoNotOptimize(config.InstallerSingleId);
    }
    state.SetLabel(QStringLiteral("%1 MiB").arg(state.range(0)).toStdString());
}

} // namespace

BENCHMARK(readRecord)->Arg(2)->Arg(64)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    workDir = &dir;
    benchmark::Initialize(&argc, argv);
    qInstallMessageHandler(quiet);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
