// One full uninstall of the demo's installation by the real program under Xvfb at 96 DPI, taken
// through its screens with real clicks as the end-to-end tests do: from the click on the last
// confirmation's Uninstall to the end of the self-deletion script. Beside it, in the same run,
// rm -rf of the same staged tree. Each iteration stages a machine of its own (not timed).
//
// Counters of the full uninstall, in milliseconds: to_finished (the click to the finished page:
// the engine with its one-second pause before 100 %), to_exit (the finished page's click to the
// process's end: the last report and the script written) and script (the process's end to the
// script's end: its three-second wait, then its deletions).
#include "stagedmachine.h"
#include "testsandbox.h"
#include "uidriver.h"
#include "xvfbdisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

XvfbDisplay *display = nullptr;

void fullUninstall(benchmark::State &state)
{
    double toFinished = 0;
    double toExit = 0;
    double script = 0;
    for (auto _ : state) {
        StagedMachine machine;
        QProcess *program = machine.startUninstaller(display->name());
        UiDriver ui(display->name(), program->processId());
        ui.setProgramLog(machine.programLog());
        const QString delBat = machine.installDir() + QStringLiteral("/del.bat");
        if (!machine.isValid() || !ui.waitForMainWindow(UiDriver::firstPageSize)
            || !ui.clickFirstPageOk() || !ui.waitForMessageBox()) {
            state.SkipWithError(qPrintable(machine.errorString() + ui.errorString()));
            return;
        }
        QElapsedTimer clock;
        clock.start();
        ui.clickBoxOk();
        const bool finished = ui.waitForLogLine(QStringLiteral("uninstall finish"))
            && ui.waitForMainWindow(UiDriver::runPageSize);
        const qint64 finishedAt = clock.nsecsElapsed();
        const bool exited = finished
            && ui.waitForReporterIdleAfter(QStringLiteral("uninstall finish"))
            && ui.clickFinishedButton() && program->waitForFinished(60000);
        const qint64 exitedAt = clock.nsecsElapsed();
        const bool scriptEnded
            = exited && UiDriver::waitUntil([&] { return !QFileInfo::exists(delBat); }, 60000);
        const qint64 endedAt = clock.nsecsElapsed();
        if (!scriptEnded) {
            state.SkipWithError(qPrintable(ui.errorString()));
            return;
        }
        state.SetIterationTime(endedAt / 1e9);
        toFinished += finishedAt / 1e6;
        toExit += (exitedAt - finishedAt) / 1e6;
        script += (endedAt - exitedAt) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["to_finished"] = toFinished / n;
    state.counters["to_exit"] = toExit / n;
    state.counters["script"] = script / n;
}

void rmRf(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        StagedMachine machine;
        QStringList trees;
        for (const char *top : {"home", "appdata", "launcher", "xdg-data"})
            trees << machine.root() + QLatin1Char('/') + QLatin1String(top);
        QProcess rm;
        state.ResumeTiming();
        rm.start(QStringLiteral("rm"), QStringList {QStringLiteral("-rf")} + trees);
        rm.waitForFinished(60000);
    }
}

} // namespace

BENCHMARK(fullUninstall)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(rmRf)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    TestSandbox::current();
    QApplication app(argc, argv);
    XvfbDisplay xvfb;
    if (!xvfb.isValid()) {
        fprintf(stderr, "%s\n", qPrintable(xvfb.errorString()));
        return 1;
    }
    display = &xvfb;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
