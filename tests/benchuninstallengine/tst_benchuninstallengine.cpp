#include "testsandbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

// bench_uninstallengine on small trees: whichever way it ends, its sandbox (470 MB at full size)
// goes with it, and a failure is said in a line rather than a bare abort.
class tst_BenchUninstallEngine : public QObject
{
    Q_OBJECT

private slots:
    void endsWithNothingLeft();
    void failureSaysWhatTheEngineLeft();
    void signalLeavesNothing_data();
    void signalLeavesNothing();

private:
    void start(QProcess &bench, const QString &tmp, int filesPerFolder,
               const QString &filter = QString());
};

void tst_BenchUninstallEngine::start(QProcess &bench, const QString &tmp, int filesPerFolder,
                                     const QString &filter)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    bench.setProcessEnvironment(env);
    QStringList args {QStringLiteral("--files_per_folder=%1").arg(filesPerFolder)};
    if (!filter.isEmpty())
        args << QStringLiteral("--benchmark_filter=") + filter;
    bench.start(QStringLiteral(QRV_BENCH_ENGINE_EXE), args);
    QVERIFY(bench.waitForStarted());
}

namespace {
QStringList leftIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}
} // namespace

void tst_BenchUninstallEngine::endsWithNothingLeft()
{
    const QString tmp = TestSandbox::current().path(QStringLiteral("normal"));
    QDir().mkpath(tmp);
    QProcess bench;
    start(bench, tmp, 1, QStringLiteral("removed_quiet"));
    QVERIFY(bench.waitForFinished(60000));
    QVERIFY2(bench.exitStatus() == QProcess::NormalExit && bench.exitCode() == 0,
             bench.readAllStandardError().constData());
    QVERIFY(bench.readAllStandardOutput().contains("engineAgainstRm/removed_quiet"));
    QCOMPARE(leftIn(tmp), QStringList());
}

// /dev/shm lies in /dev, where the removal guard refuses to remove anything.
void tst_BenchUninstallEngine::failureSaysWhatTheEngineLeft()
{
    if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        QSKIP("no writable /dev/shm");
    QTemporaryDir tmp(QStringLiteral("/dev/shm/qrv-bench-test-XXXXXX"));
    QVERIFY(tmp.isValid());
    QProcess bench;
    start(bench, tmp.path(), 1);
    QVERIFY(bench.waitForFinished(60000));
    const QByteArray err = "\n" + bench.readAllStandardError();
    const QByteArray said = "\nthe engine left " + QFile::encodeName(tmp.path()) + "/qrv-test-";
    QCOMPARE(bench.exitStatus(), QProcess::NormalExit);
    QCOMPARE(bench.exitCode(), 1);
    QVERIFY2(err.contains(said), err.constData());
    QCOMPARE(leftIn(tmp.path()), QStringList());
}

void tst_BenchUninstallEngine::signalLeavesNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

// The signal comes while the first trees are written; the whole run would take many seconds.
void tst_BenchUninstallEngine::signalLeavesNothing()
{
    QFETCH(int, signal);
    const QString tmp = TestSandbox::current().path(QString::fromLatin1(QTest::currentDataTag()));
    QDir().mkpath(tmp);
    QProcess bench;
    start(bench, tmp, 20);
    QElapsedTimer waited;
    waited.start();
    QString engineDir;
    while (engineDir.isEmpty() && bench.state() == QProcess::Running && waited.elapsed() < 30000) {
        for (const QString &sandbox : leftIn(tmp)) {
            if (QFileInfo::exists(tmp + QLatin1Char('/') + sandbox + QStringLiteral("/engine")))
                engineDir = sandbox;
        }
        QTest::qWait(5);
    }
    QVERIFY2(!engineDir.isEmpty(), "the benchmark never began a tree");
    QCOMPARE(::kill(pid_t(bench.processId()), signal), 0);
    QVERIFY(bench.waitForFinished(60000));
    if (bench.exitStatus() == QProcess::NormalExit)
        QSKIP("the benchmark ended before the signal came");
    QCOMPARE(leftIn(tmp), QStringList());
}

QRV_TEST_MAIN(tst_BenchUninstallEngine)
#include "tst_benchuninstallengine.moc"
