#include "qtlocalpeer.h"
#include "stampedinstall.h"
#include "testsandbox.h"

#include <QLocalSocket>
#include <QtTest>

#include <memory>

namespace {

// Builds the JSON configuration record stamped into each install. Only the single-instance id
// varies between calls.
QByteArray recordWithId(const QString &id)
{
    return QStringLiteral("{\"InstallerSingleId\": \"%1\", \"ProductName\": \"QRV\"}")
        .arg(id)
        .toUtf8();
}

// True once a process owns `id`: its single-instance server accepts connections.
bool idIsHeld(const QString &id)
{
    QLocalSocket socket;
    socket.connectToServer(QtLocalPeer::serverNameFor(id));
    // Waits at most 200 ms, so a `QTRY_` loop can poll this many times within its timeout.
    const bool connected = socket.waitForConnected(200);
    socket.abort();
    return connected;
}

// Ends the uninstaller when the test leaves, also on a failed check.
struct ProcessStopper
{
    // Lets `std::unique_ptr` stop the process on destruction, so the process still ends when a
    // failed check returns early.
    void operator()(QProcess *process) const { stopProcess(process); }
};
using Running = std::unique_ptr<QProcess, ProcessStopper>;

// A directory whose path is longer than the 260 characters of a first module-name buffer.
QString deepDirectory(const QString &base)
{
    QString path = base;
    // Appends the same long segment until the path first exceeds 300 characters.
    while (path.size() <= 300)
        path += QStringLiteral("/a-rather-long-folder-name-for-the-installation-path");
    return path;
}

} // namespace

// Starts real stamped installs with `StampedInstall` and checks single-instance behaviour through
// the local server each running instance opens for its id. A second start with the same record
// must exit cleanly while the first keeps running. Installs stamped with different ids, or with
// different flags, must run side by side. Each id includes the test's process id, so concurrent
// test runs never share a server name.
class tst_StampedStart : public QObject
{
    Q_OBJECT

private slots:
    void secondStartWithTheSameRecordExits_data();
    void secondStartWithTheSameRecordExits();
    void differentRecordsRunSideBySide();
};

void tst_StampedStart::secondStartWithTheSameRecordExits_data()
{
    QTest::addColumn<bool>("deep");
    QTest::newRow("short path") << false;
    QTest::newRow("path longer than 260 characters") << true;
}

void tst_StampedStart::secondStartWithTheSameRecordExits()
{
    QFETCH(bool, deep);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The deep row nests the install beyond 300 characters; the short row uses a plain subfolder.
    const QString dir = deep ? deepDirectory(base.path()) : base.filePath(QStringLiteral("QRV"));
    const QString id = QStringLiteral("qrv-e2e-%1-%2")
                           .arg(QCoreApplication::applicationPid())
                           .arg(deep ? QStringLiteral("deep") : QStringLiteral("short"));
    const StampedInstall install(dir, recordWithId(id));
    QVERIFY2(install.isValid(), qPrintable(install.errorString()));
    // In the deep row the executable path itself must pass 260 characters; the short row checks
    // nothing here.
    QVERIFY(install.exe().size() > 260 || !deep);

    // No one may hold the id before the first start, or the later checks would prove nothing.
    QVERIFY(!idIsHeld(id));
    const Running first(install.start());
    // Startup can be slow, so the test polls for up to 30 s until the first instance's server
    // answers.
    QTRY_VERIFY_WITH_TIMEOUT(idIsHeld(id), 30000);
    QCOMPARE(first->state(), QProcess::Running);

    const Running second(install.start());
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    // The second start must not have ended or disturbed the first instance.
    QCOMPARE(first->state(), QProcess::Running);
}

void tst_StampedStart::differentRecordsRunSideBySide()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString idA = QStringLiteral("qrv-e2e-%1-a").arg(QCoreApplication::applicationPid());
    const QString idB = QStringLiteral("qrv-e2e-%1-b").arg(QCoreApplication::applicationPid());
    const StampedInstall a(base.filePath(QStringLiteral("a")), recordWithId(idA));
    const StampedInstall b(base.filePath(QStringLiteral("b")), recordWithId(idB),
                           {QStringLiteral("--flags"), QStringLiteral("compressed,sha1")});
    QVERIFY2(a.isValid(), qPrintable(a.errorString()));
    QVERIFY2(b.isValid(), qPrintable(b.errorString()));

    const Running first(a.start());
    const Running second(b.start());
    // Both servers must answer together, which shows that neither instance treated the other as a
    // duplicate.
    QTRY_VERIFY_WITH_TIMEOUT(idIsHeld(idA) && idIsHeld(idB), 30000);
    QCOMPARE(first->state(), QProcess::Running);
    QCOMPARE(second->state(), QProcess::Running);
}

QRV_TEST_MAIN(tst_StampedStart)
#include "tst_stampedstart.moc"
