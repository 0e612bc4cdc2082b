#include "debuglog.h"
#include "stampedinstall.h"
#include "testhttpserver.h"
#include "testsandbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_DebugLog : public QObject
{
    Q_OBJECT

private slots:
    void handlerWithoutStreamDoesNothing();
    void linesFromTwoThreadsNeverInterleave();
    void messageWithLineBreakIsWrittenAsIs();
    void executableAppendsAcrossRuns();
    void onlyTheExactArgumentCounts();
    void unopenableLogChangesNothingElse_data();
    void unopenableLogChangesNothingElse();
    void failedWritesKeepNothing_data();
    void failedWritesKeepNothing();
    void plantedLogIsRefused_data();
    void plantedLogIsRefused();
    void logIsOpenedInTheHeldWorkingFolder();

private:
    void runAndReadLog(const StagedInstall &install, const QStringList &args, QStringList *lines);
    static QByteArray reportingTo(const TestHttpServer &server);
};

namespace {

// What the entry at `path` is, itself: "symlink", "file", "fifo", "folder" or "missing".
QString entryKind(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("missing");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("symlink");
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("fifo");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("folder");
    return QStringLiteral("file");
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace

// A configuration whose reports reach `server`: the window's first report shows that start-up
// has passed the point where the log would have been opened.
QByteArray tst_DebugLog::reportingTo(const TestHttpServer &server)
{
    return QStringLiteral("{\"ReportUrl\": \"%1\"}")
        .arg(server.url(QStringLiteral("/report")))
        .toUtf8();
}

void tst_DebugLog::handlerWithoutStreamDoesNothing()
{
    QVERIFY(!debugLogStream);
    debugMessageHandler(QtDebugMsg, QMessageLogContext(), QStringLiteral("dropped"));
}

void tst_DebugLog::linesFromTwoThreadsNeverInterleave()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("output.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    QTextStream stream(&file);
    debugLogStream = &stream;
    const QtMessageHandler previous = qInstallMessageHandler(debugMessageHandler);

    constexpr int perThread = 2000;
    const QString padding(200, QLatin1Char('x'));
    auto writer = [&padding](char tag) {
        return [&padding, tag] {
            for (int i = 0; i < perThread; ++i)
                qDebug().noquote() << QString(QLatin1Char(tag)) + QString::number(i) << padding;
        };
    };
    QScopedPointer<QThread> a(QThread::create(writer('a')));
    QScopedPointer<QThread> b(QThread::create(writer('b')));
    a->start();
    b->start();
    writer('g')();
    QVERIFY(a->wait(30000));
    QVERIFY(b->wait(30000));

    qInstallMessageHandler(previous);
    debugLogStream = nullptr;
    file.close();

    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.endsWith('\n'));
    QVERIFY(!content.contains('\r'));
    const QList<QByteArray> lines = content.left(content.size() - 1).split('\n');
    QCOMPARE(lines.size(), 3 * perThread);
    QHash<char, int> next;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(1), padding.toLatin1());
        const char tag = parts.at(0).at(0);
        // Each thread's lines arrive whole and in its own order.
        QCOMPARE(parts.at(0).mid(1).toInt(), next.value(tag));
        next[tag] = next.value(tag) + 1;
    }
}

void tst_DebugLog::messageWithLineBreakIsWrittenAsIs()
{
    QByteArray bytes;
    QTextStream stream(&bytes);
    debugLogStream = &stream;
    debugMessageHandler(QtWarningMsg, QMessageLogContext(), QStringLiteral("one\ntwo"));
    debugMessageHandler(QtCriticalMsg, QMessageLogContext(), QString());
    debugLogStream = nullptr;
    QCOMPARE(bytes, QByteArray("one\ntwo\n\n"));
}

void tst_DebugLog::runAndReadLog(const StagedInstall &install, const QStringList &args,
                                 QStringList *lines)
{
    const QString log = install.filePath(QStringLiteral("output.txt"));
    const auto startLines = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count(" init success\n") : 0;
    };
    const int before = startLines();
    QScopedPointer<QProcess> process(install.start(args));
    // The program has no window of its own to close here, so the test ends it once it has
    // logged its start-up (after what an earlier run left in the file).
    QTRY_VERIFY_WITH_TIMEOUT(startLines() > before, 15000);
    QTest::qWait(200);
    stopProcess(process.take());
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    *lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
}

void tst_DebugLog::executableAppendsAcrossRuns()
{
    StagedInstall install(TestSandbox::current().path(QStringLiteral("install-append")));
    QVERIFY(install.isValid());
    const QString startLine = QStringLiteral("\"uninstall.exe\"  init success");

    QStringList first;
    runAndReadLog(install, {QStringLiteral("--debug")}, &first);
    QCOMPARE(first.count(startLine), 1);
    QCOMPARE(first.last(), QString()); // every line ends with a line feed
    QStringList second;
    runAndReadLog(install, {QStringLiteral("--debug")}, &second);
    QCOMPARE(second.count(startLine), 2);
    QCOMPARE(second.mid(0, first.size() - 1), first.mid(0, first.size() - 1));
}

void tst_DebugLog::onlyTheExactArgumentCounts()
{
    TestHttpServer telemetry;
    StampedInstall install(TestSandbox::current().path(QStringLiteral("install-exact")),
                           reportingTo(telemetry));
    QVERIFY2(install.isValid(), qPrintable(install.errorString()));
    const QScopedPointer<QProcess, StopProcessDeleter> process(
        install.start({QStringLiteral("--DEBUG"), QStringLiteral("--debug=1")}));
    QTRY_VERIFY_WITH_TIMEOUT(!telemetry.requests().isEmpty(), 15000);
    QCOMPARE(process->state(), QProcess::Running);
    QVERIFY(!QFile::exists(install.filePath(QStringLiteral("output.txt"))));
}

// Neither a folder nor a FIFO nobody reads at the log's name holds up start-up (an open for
// writing would wait for a reader of the FIFO).
void tst_DebugLog::unopenableLogChangesNothingElse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("FIFO nobody reads") << "fifo";
}

void tst_DebugLog::unopenableLogChangesNothingElse()
{
    QFETCH(QString, kind);
    TestHttpServer telemetry;
    StampedInstall install(TestSandbox::current().path(QStringLiteral("install-blocked-") + kind),
                           reportingTo(telemetry));
    QVERIFY2(install.isValid(), qPrintable(install.errorString()));
    const QString log = install.filePath(QStringLiteral("output.txt"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(log));
    else
        QVERIFY(makeFifo(log));
    QScopedPointer<QProcess, StopProcessDeleter> process(new QProcess);
    process->setProgram(install.exe());
    process->setArguments({QStringLiteral("--debug")});
    process->setWorkingDirectory(QDir::tempPath());
    process->start();
    QVERIFY(process->waitForStarted());
    // It gets as far as without the argument: the window is up and reports.
    QTRY_VERIFY_WITH_TIMEOUT(!telemetry.requests().isEmpty(), 15000);
    QCOMPARE(process->state(), QProcess::Running);
    process->terminate();
    QVERIFY(process->waitForFinished(10000));
    // The log's messages go nowhere: neither they nor a complaint of the stream about the file
    // reach standard error (only what was logged before the log was opened does), just the one
    // line that says why the log is not used.
    const QString errors = QString::fromLocal8Bit(process->readAllStandardError());
    QVERIFY2(!errors.contains(QLatin1String("QIODevice")), qPrintable(errors));
    QVERIFY2(!errors.contains(QLatin1String("init success")), qPrintable(errors));
    const QString refusal
        = QStringLiteral("Debug log refused: \"%1/output.txt\" is not a regular file")
              .arg(QFileInfo(install.dir()).canonicalFilePath());
    QCOMPARE(errors.split(QLatin1Char('\n')).count(refusal), 1);
    QCOMPARE(entryKind(log), kind);
    if (kind == QLatin1String("folder"))
        QCOMPARE(QDir(log).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void tst_DebugLog::failedWritesKeepNothing_data()
{
    QTest::addColumn<bool>("blocked");
    QTest::newRow("log opened") << false;
    QTest::newRow("log cannot be opened") << true;
}

void tst_DebugLog::failedWritesKeepNothing()
{
    QFETCH(bool, blocked);
    constexpr int lines = 20000;
    QTemporaryDir dir(TestSandbox::current().path(QStringLiteral("tmp/debuglog-XXXXXX")));
    QVERIFY(dir.isValid());
    if (blocked)
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("output.txt"))));

    QProcess helper;
    helper.setWorkingDirectory(dir.path());
    helper.start(QStringLiteral(QRV_DEBUGLOG_HELPER), {QString::number(lines)});
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    // A folder is no log file: the one line that says so, nothing else.
    const QString refusal
        = QStringLiteral("Debug log refused: \"%1/output.txt\" is not a regular file\n")
              .arg(QFileInfo(dir.path()).canonicalFilePath());
    QCOMPARE(QString::fromLocal8Bit(helper.readAllStandardError()), blocked ? refusal : QString());

    const QFileInfo held(dir.filePath(QStringLiteral("held.txt")));
    if (blocked) {
        // The stream kept none of the lines it could not write.
        QVERIFY(held.exists());
        QCOMPARE(held.size(), qint64(0));
    } else {
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("output.txt"))).size(), qint64(lines) * 201);
        QVERIFY(!held.exists());
    }
}

// Another process of the user may plant "output.txt" as a link to a file of theirs, or as a
// FIFO or a folder: the log is not written there; the program says so once on standard error
// and runs on as with a log that cannot be opened.
void tst_DebugLog::plantedLogIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("stays"); // what the planted entry still is afterwards
    QTest::newRow("symbolic link to a foreign file") << "symlink"
                                                     << "is a link"
                                                     << "symlink";
    QTest::newRow("hard link to a foreign file") << "hardlink"
                                                 << "has other hard links"
                                                 << "file";
    QTest::newRow("symbolic link to a missing file") << "dangling"
                                                     << "is a link"
                                                     << "symlink";
    QTest::newRow("FIFO nobody reads") << "fifo"
                                       << "is not a regular file"
                                       << "fifo";
    QTest::newRow("FIFO being read") << "fifo-read"
                                     << "is not a regular file"
                                     << "fifo";
    QTest::newRow("folder") << "folder"
                            << "is not a regular file"
                            << "folder";
}

void tst_DebugLog::plantedLogIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QFETCH(QString, stays);
    static int row = 0;
    ++row;
    QTemporaryDir dir(TestSandbox::current().path(QStringLiteral("tmp/debuglog-XXXXXX")));
    QVERIFY(dir.isValid());
    const QString ssh = TestSandbox::current().path(QStringLiteral("home/.ssh"));
    QVERIFY(QDir().mkpath(ssh));
    const QString keys = ssh + QStringLiteral("/authorized_keys-%1").arg(row);
    const QString missing = ssh + QStringLiteral("/authorized_keys2-%1").arg(row);
    const QByteArray key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIK0wmN alice@laptop\n";
    {
        QFile file(keys);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(key), qint64(key.size()));
    }
    const QString log = dir.filePath(QStringLiteral("output.txt"));
    if (kind == QLatin1String("symlink"))
        QVERIFY(QFile::link(keys, log));
    else if (kind == QLatin1String("hardlink"))
        QCOMPARE(::link(QFile::encodeName(keys).constData(), QFile::encodeName(log).constData()), 0);
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(missing, log));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(log));
    else
        QVERIFY(makeFifo(log));
    // A reader that never reads until the helper has ended: whatever was written would wait in
    // the pipe for it.
    const int reader = kind == QLatin1String("fifo-read")
        ? ::open(QFile::encodeName(log).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
        : -1;
    const auto closeReader = qScopeGuard([reader] {
        if (reader >= 0)
            ::close(reader);
    });
    QVERIFY(reader >= 0 || kind != QLatin1String("fifo-read"));

    QProcess helper;
    helper.setWorkingDirectory(dir.path());
    helper.start(QStringLiteral(QRV_DEBUGLOG_HELPER), {QStringLiteral("100")});
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);

    QFile file(keys);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), key);
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(entryKind(log), stays);
    if (reader >= 0) {
        char byte;
        QCOMPARE(::read(reader, &byte, 1), ssize_t(0)); // no writer and nothing written
    }
    if (stays == QLatin1String("folder"))
        QCOMPARE(QDir(log).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // As with a log that cannot be opened: the stream kept none of the lines.
    const QFileInfo held(dir.filePath(QStringLiteral("held.txt")));
    QVERIFY(held.exists());
    QCOMPARE(held.size(), qint64(0));
    const QString canonical = QFileInfo(dir.path()).canonicalFilePath();
    QCOMPARE(QString::fromLocal8Bit(helper.readAllStandardError()),
             QStringLiteral("Debug log refused: \"%1/output.txt\" %2\n").arg(canonical, why));
}

// The working folder swapped for a link once the log code holds it, the link leading to a folder
// that holds an "output.txt" of its own: the log is appended to in the held folder, where it went,
// and nothing the link leads to is created or appended to.
void tst_DebugLog::logIsOpenedInTheHeldWorkingFolder()
{
    QTemporaryDir base(TestSandbox::current().path(QStringLiteral("tmp/debuglog-XXXXXX")));
    QVERIFY(base.isValid());
    const QString working = base.filePath(QStringLiteral("install"));
    const QString moved = base.filePath(QStringLiteral("install-moved"));
    const QString theirs = base.filePath(QStringLiteral("theirs"));
    QVERIFY(QDir().mkpath(working));
    QVERIFY(QDir().mkpath(theirs));
    for (const QString &folder : {working, theirs}) {
        QFile file(folder + QStringLiteral("/output.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(folder == working ? "ours\n" : "theirs\n");
    }

    QProcess helper;
    helper.setWorkingDirectory(working);
    helper.start(QStringLiteral(QRV_DEBUGLOG_HELPER), {QStringLiteral("1"), moved, theirs});
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);

    // The folder was swapped: the link stands at the working folder's path.
    QCOMPARE(entryKind(working), QStringLiteral("symlink"));
    QFile ours(moved + QStringLiteral("/output.txt"));
    QVERIFY(ours.open(QIODevice::ReadOnly));
    QCOMPARE(ours.readAll(), QByteArray("ours\n") + QByteArray(200, 'x') + '\n');
    QCOMPARE(QDir(theirs).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList {QStringLiteral("output.txt")});
    QFile file(theirs + QStringLiteral("/output.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("theirs\n"));
}

QRV_TEST_MAIN(tst_DebugLog)
#include "tst_debuglog.moc"
