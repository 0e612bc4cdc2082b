#include "helperprocess.h"
#include "logcapture.h"
#include "registrysettings.h"
#include "systemutil.h"
#include "testsandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

class tst_SystemUtil : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void findsRunningProcesses_data();
    void findsRunningProcesses();
    void nothingFoundAfterProcessesEnd();
    void otherMachineIsNotSeen();
    void slowTasklist_data();
    void slowTasklist();
    void noTasklistOnPath();

    void filePathOfRunningProcess();
    void filePathEmptyForEndedOrZero();
    void killEndsProcess();
    void killOfMissingIdDoesNothing();

    void clearRemovesKeyWithSubkeys();
    void clearOfMissingKeyLeavesItAbsent();
    void clearOfNameWithSlashTakesThatKeyOnly_data();
    void clearOfNameWithSlashTakesThatKeyOnly();
    void clearRefusesEmptyName_data();
    void clearRefusesEmptyName();

private:
    // A folder first on PATH holding a "tasklist" script with the given body.
    void putScriptTasklistFirst(const QByteArray &body);

    HelperProcesses m_helpers {TestSandbox::current().path(QStringLiteral("helpers"))};
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_path;
};

void tst_SystemUtil::initTestCase()
{
    putSystemToolsFirstOnPath();
    m_path = qgetenv("PATH");
}

void tst_SystemUtil::cleanup()
{
    m_helpers.clear();
    m_dir.reset();
    qputenv("PATH", m_path);
}

void tst_SystemUtil::putScriptTasklistFirst(const QByteArray &body)
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString script = m_dir->filePath(QStringLiteral("tasklist"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + '\n');
    file.close();
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    qputenv("PATH",
            QFile::encodeName(pathWithSystemTools(QString::fromLocal8Bit(m_path), m_dir->path())));
}

void tst_SystemUtil::findsRunningProcesses_data()
{
    QTest::addColumn<QStringList>("running"); // image names started, in this order
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QList<int>>("ids"); // indices into running; -1 for an id of 0

    const QString qrv = QStringLiteral("QRV.exe");
    QTest::newRow("none") << QStringList() << qrv << false << QList<int>();
    QTest::newRow("one") << QStringList {qrv} << qrv << true << QList<int> {0};
    QTest::newRow("two-in-order") << QStringList {qrv, qrv} << qrv << true << QList<int> {0, 1};
    QTest::newRow("only-the-asked-name")
        << QStringList {QStringLiteral("QRVHelper.exe"), qrv, QStringLiteral("7z.exe")} << qrv
        << true << QList<int> {1};
    QTest::newRow("helper") << QStringList {QStringLiteral("QRVHelper.exe")}
                            << QStringLiteral("QRVHelper.exe") << true << QList<int> {0};
    QTest::newRow("archiver") << QStringList {QStringLiteral("7z.exe")} << QStringLiteral("7z.exe")
                              << true << QList<int> {0};
    // tasklist matches regardless of case, but its answer holds neither "QRV.EXE" nor "qrv.exe".
    QTest::newRow("asked-in-capitals")
        << QStringList {qrv} << QStringLiteral("QRV.EXE") << false << QList<int>();
    QTest::newRow("running-in-capitals") << QStringList {QStringLiteral("GAME.EXE")}
                                         << QStringLiteral("GAME.EXE") << true << QList<int> {0};
    // The lower-case form of the asked name is searched too.
    QTest::newRow("listed-lower-case") << QStringList {QStringLiteral("game.exe")}
                                       << QStringLiteral("Game.exe") << true << QList<int> {0};
    // The second word of "My Game.exe" is no number.
    QTest::newRow("blank-in-name") << QStringList {QStringLiteral("My Game.exe")}
                                   << QStringLiteral("My Game.exe") << true << QList<int> {-1};
    // The table cuts image names to 25 characters, so a longer name is never in the answer.
    const QString thirty = QStringLiteral("QrvLongImageNameOf30Chars1.exe");
    QTest::newRow("thirty-characters") << QStringList {thirty} << thirty << false << QList<int>();
}

void tst_SystemUtil::findsRunningProcesses()
{
    QFETCH(QStringList, running);
    QFETCH(QString, asked);
    QFETCH(bool, found);
    QFETCH(QList<int>, ids);

    QList<int> pids;
    for (const QString &name : running) {
        HelperProcess *helper = m_helpers.start(name);
        QVERIFY(helper);
        pids.append(int(helper->pid()));
    }
    QList<int> expected;
    for (int index : ids)
        expected.append(index < 0 ? 0 : pids.at(index));

    QCOMPARE(SystemUtil::isProcessRunning(asked), found);
    QCOMPARE(SystemUtil::processIdsByName(asked), expected);
}

void tst_SystemUtil::nothingFoundAfterProcessesEnd()
{
    const QString name = QStringLiteral("QRV.exe");
    HelperProcess *first = m_helpers.start(name);
    HelperProcess *second = m_helpers.start(name);
    QVERIFY(first && second);
    QCOMPARE(SystemUtil::processIdsByName(name).size(), 2);
    first->stop();
    QCOMPARE(SystemUtil::processIdsByName(name), QList<int> {int(second->pid())});
    second->stop();
    QVERIFY(!SystemUtil::isProcessRunning(name));
    QVERIFY(SystemUtil::processIdsByName(name).isEmpty());
}

void tst_SystemUtil::otherMachineIsNotSeen()
{
    QProcessEnvironment other = QProcessEnvironment::systemEnvironment();
    other.insert(QStringLiteral("QRV_REGISTRY_DIR"),
                 TestSandbox::current().path(QStringLiteral("other-machine/registry")));
    HelperProcess *foreign = m_helpers.start(QStringLiteral("QRV.exe"), other);
    QVERIFY(foreign);
    QVERIFY(!SystemUtil::isProcessRunning(QStringLiteral("QRV.exe")));
    QVERIFY(SystemUtil::processIdsByName(QStringLiteral("QRV.exe")).isEmpty());

    // Nor ended: taskkill sees only this machine.
    SystemUtil::killProcess(int(foreign->pid()));
    QTest::qWait(200);
    QVERIFY(foreign->isRunning());
}

void tst_SystemUtil::slowTasklist_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("running");
    // The name arrives at once, the end never: the 5000 ms wait judges what arrived.
    QTest::newRow("prints-then-hangs")
        << QByteArray("printf 'QRV.exe 123\\r\\n'\nexec sleep 60") << true;
    QTest::newRow("silent-and-hangs") << QByteArray("exec sleep 60") << false;
}

void tst_SystemUtil::slowTasklist()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, running);
    putScriptTasklistFirst(body);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(SystemUtil::processIdsByName(QStringLiteral("QRV.exe")).isEmpty());
    const qint64 idsTime = timer.restart();
    QCOMPARE(SystemUtil::isProcessRunning(QStringLiteral("QRV.exe")), running);
    const qint64 runningTime = timer.elapsed();

    // Wide margins: the waits are 3000 ms and 5000 ms.
    QVERIFY2(idsTime >= 2500 && idsTime < 15000, QByteArray::number(idsTime).constData());
    QVERIFY2(runningTime >= 4500 && runningTime < 20000,
             QByteArray::number(runningTime).constData());
}

void tst_SystemUtil::noTasklistOnPath()
{
    HelperProcess *helper = m_helpers.start(QStringLiteral("QRV.exe"));
    QVERIFY(helper);
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    QVERIFY(!SystemUtil::isProcessRunning(QStringLiteral("QRV.exe")));
    QVERIFY(SystemUtil::processIdsByName(QStringLiteral("QRV.exe")).isEmpty());
}

void tst_SystemUtil::filePathOfRunningProcess()
{
    HelperProcess *helper = m_helpers.start(QStringLiteral("QRVHelper.exe"));
    QVERIFY(helper);
    QCOMPARE(SystemUtil::processFilePath(int(helper->pid())),
             QFileInfo(helper->filePath()).canonicalFilePath());
    QCOMPARE(SystemUtil::processFilePath(int(QCoreApplication::applicationPid())),
             QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
}

void tst_SystemUtil::filePathEmptyForEndedOrZero()
{
    HelperProcess *helper = m_helpers.start(QStringLiteral("QRV.exe"));
    QVERIFY(helper);
    const int pid = int(helper->pid());
    helper->stop();
    QVERIFY(SystemUtil::processFilePath(pid).isEmpty());
    QVERIFY(SystemUtil::processFilePath(0).isEmpty());
    QVERIFY(SystemUtil::processFilePath(-1).isEmpty());
}

void tst_SystemUtil::killEndsProcess()
{
    HelperProcess *target = m_helpers.start(QStringLiteral("QRV.exe"));
    HelperProcess *bystander = m_helpers.start(QStringLiteral("QRV.exe"));
    QVERIFY(target && bystander);
    SystemUtil::killProcess(int(target->pid()));
    QVERIFY(target->waitForExit(10000));
    QVERIFY(bystander->isRunning());
    QCOMPARE(SystemUtil::processIdsByName(QStringLiteral("QRV.exe")),
             QList<int> {int(bystander->pid())});
}

void tst_SystemUtil::killOfMissingIdDoesNothing()
{
    HelperProcess *ended = m_helpers.start(QStringLiteral("QRV.exe"));
    HelperProcess *bystander = m_helpers.start(QStringLiteral("QRV.exe"));
    QVERIFY(ended && bystander);
    const int pid = int(ended->pid());
    ended->stop();
    SystemUtil::killProcess(pid);
    SystemUtil::killProcess(0);
    QTest::qWait(100);
    QVERIFY(bystander->isRunning());
}

namespace {

const QString classes = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Classes");

// The registry under test must be the sandbox's own before anything is removed from it.
bool registryInSandbox()
{
    const QString hives = QFileInfo(RegistrySettings::hiveDirectory()).absoluteFilePath();
    return hives.startsWith(TestSandbox::current().root() + QLatin1Char('/'));
}

void plantClasses()
{
    QDir(RegistrySettings::hiveDirectory()).removeRecursively();
    RegistrySettings root(classes);
    root.setValue(QStringLiteral("rootValue"), 1);
    RegistrySettings key(classes + QStringLiteral("\\qrv-global"));
    key.setValue(QStringLiteral("Default"), QStringLiteral("URL:qrv-global"));
    key.setValue(QStringLiteral("URL Protocol"), QString());
    RegistrySettings command(classes + QStringLiteral("\\qrv-global\\shell\\open\\command"));
    command.setValue(QStringLiteral("Default"), QStringLiteral("\"C:\\QRV\\launcher.exe\" \"%1\""));
    RegistrySettings sibling(classes + QStringLiteral("\\otherapp\\shell"));
    sibling.setValue(QStringLiteral("Default"), QStringLiteral("keep"));
    RegistrySettings elsewhere(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Other"));
    elsewhere.setValue(QStringLiteral("keep"), 2);
}

void verifyForeignIntact()
{
    RegistrySettings root(classes);
    QCOMPARE(root.value(QStringLiteral("rootValue")).toInt(), 1);
    QVERIFY(root.childGroups().contains(QStringLiteral("otherapp")));
    RegistrySettings sibling(classes + QStringLiteral("\\otherapp\\shell"));
    QCOMPARE(sibling.value(QStringLiteral("Default")).toString(), QStringLiteral("keep"));
    RegistrySettings elsewhere(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Other"));
    QCOMPARE(elsewhere.value(QStringLiteral("keep")).toInt(), 2);
}

} // namespace

void tst_SystemUtil::clearRemovesKeyWithSubkeys()
{
    QVERIFY(registryInSandbox());
    plantClasses();
    SystemUtil::clearClassesKey(QStringLiteral("qrv-global"));
    RegistrySettings root(classes);
    QVERIFY(!root.childGroups().contains(QStringLiteral("qrv-global")));
    RegistrySettings command(classes + QStringLiteral("\\qrv-global\\shell\\open\\command"));
    QVERIFY(command.childKeys().isEmpty());
    verifyForeignIntact();
}

void tst_SystemUtil::clearOfMissingKeyLeavesItAbsent()
{
    QVERIFY(registryInSandbox());
    plantClasses();
    SystemUtil::clearClassesKey(QStringLiteral("qrv-absent"));
    RegistrySettings root(classes);
    QVERIFY(!root.childGroups().contains(QStringLiteral("qrv-absent")));
    QVERIFY(root.childGroups().contains(QStringLiteral("qrv-global")));
    verifyForeignIntact();
}

// A "/" is part of a key's name, as in the registry: clearing the key named "/" (or "a/b")
// takes that key only.
void tst_SystemUtil::clearOfNameWithSlashTakesThatKeyOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("slash") << QStringLiteral("/");
    QTest::newRow("slashes") << QStringLiteral("//");
    QTest::newRow("slash inside") << QStringLiteral("qrv/global");
    QTest::newRow("climbing") << QStringLiteral("../..");
}

void tst_SystemUtil::clearOfNameWithSlashTakesThatKeyOnly()
{
    QFETCH(QString, name);
    QVERIFY(registryInSandbox());
    plantClasses();
    RegistrySettings(classes + QLatin1Char('\\') + name)
        .setValue(QStringLiteral("Default"), QStringLiteral("go"));
    QVERIFY(RegistrySettings(classes).childGroups().contains(name));

    SystemUtil::clearClassesKey(name);
    RegistrySettings root(classes);
    QVERIFY(!root.childGroups().contains(name));
    QVERIFY(root.childGroups().contains(QStringLiteral("qrv-global")));
    RegistrySettings command(classes + QStringLiteral("\\qrv-global\\shell\\open\\command"));
    QVERIFY(command.value(QStringLiteral("Default")).toString().contains(QStringLiteral("%1")));
    verifyForeignIntact();
}

void tst_SystemUtil::clearRefusesEmptyName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("separators-only") << QStringLiteral("\\\\");
}

void tst_SystemUtil::clearRefusesEmptyName()
{
    QFETCH(QString, name);
    QVERIFY(registryInSandbox());
    plantClasses();
    {
        LogCapture log;
        SystemUtil::clearClassesKey(name);
        const QStringList lines = log.messages().filter(QStringLiteral("clearClassesKey"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("clearClassesKey: refusing")),
                 qPrintable(lines.first()));
    }
    RegistrySettings command(classes + QStringLiteral("\\qrv-global\\shell\\open\\command"));
    QVERIFY(command.value(QStringLiteral("Default")).toString().contains(QStringLiteral("%1")));
    verifyForeignIntact();
}

QRV_TEST_MAIN(tst_SystemUtil)
#include "tst_systemutil.moc"
