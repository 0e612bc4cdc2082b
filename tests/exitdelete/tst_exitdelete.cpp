/*
 * Tests what UnInstallerAppManager::onExitDelete does when the program closes after an uninstall:
 * it handles the product registry key again, writes "del.bat" into the installation folder and
 * hands it to the shell. Each case sets the DataCenter choices through setChoices, plants a folder
 * tree and registry game entries, then runs the slot either directly or queued on the event loop.
 * It then checks the script bytes against fixtures, the captured log lines and the calls recorded
 * by ShellExecuteHook. init resets the key, the RemovalGuard hooks and the recorded calls, and
 * takes the system tools off PATH, so a script only runs when a case puts them first again or
 * starts cmd itself. Some cases first run UnInstallEngine on a worker thread, and others use
 * HeldFolder hooks to change the file system between the slot's steps.
 */
#include "batchrun.h"
#include "datacenter.h"
#include "filetree.h"
#include "heldfolder.h"
#include "helperprocess.h"
#include "logcapture.h"
#include "mainwindow.h"
#include "registrysettings.h"
#include "removalguard.h"
#include "sandboxcheck.h"
#include "selfdeletionscript.h"
#include "shellexecute.h"
#include "stagedlauncher.h"
#include "testsandbox.h"
#include "uninstallengine.h"
#include "uninstallerappmanager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScopedPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// Closing after a finished uninstall: UnInstallerAppManager::onExitDelete clears the product key
// again, writes "del.bat" and has the shell start it. The script's bytes are judged against
// fixtures with no interpreter on PATH (so nothing runs); the scripts it writes are then run by
// the interpreter stand-in on hostile folder names; and the slot's whole road, event loop and
// detached interpreter included, runs on a staged installation.
class tst_ExitDelete : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void scriptBytes_data();
    void scriptBytes();
    void fullDeletionByListing_data();
    void fullDeletionByListing();
    void productKeyClearedAgain_data();
    void productKeyClearedAgain();
    void productKeyWithoutNameIsNotCleared();
    void scriptThatCannotBeOpened();
    void plantedScriptEntryIsReplaced_data();
    void plantedScriptEntryIsReplaced();
    void entryPlantedAfterTheOldOneWent();
    void unquotableInstallationGetsNoScript_data();
    void unquotableInstallationGetsNoScript();
    void scriptIsMadeInTheHeldFolder();
    void scriptNamesOnlyTheGamesThatStand_data();
    void scriptNamesOnlyTheGamesThatStand();
    void scriptsDeleteExactlyTheirTargets();
    void scriptStartedByTheFinalPath();
    void detachedRunOutlivesTheSlot();

private:
    // The key path depends on DataCenter's current config, so it is read fresh each time rather
    // than cached. Cases that swap the config (the empty AppId case and the staged cases) get
    // their own key this way.
    static QString productKey()
    {
        return DataCenter::instance()->productRegistry()->productKeyPath();
    }
    static void registerGames(const QStringList &paths);
    static void makeGameFolders(const QStringList &paths);
    QString newBase();
    // Counts the case folders made by newBase. It starts at 0 and is pre-incremented, so the first
    // base is "case-1" and "case-0" stays free for the environment check in initTestCase. Cases
    // also append its value to file names in Documents so that rows of one test never share a
    // file.
    int m_bases = 0;
    // Filled once in initTestCase and copied into DataCenter by init before every case. A case
    // that changes the config therefore cannot leak its change into the next case.
    ProductConfig m_config;
};

namespace {

// Gives an empty array when the file cannot be opened, so a missing script shows up as a byte
// mismatch in QCOMPARE rather than as an error.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fixture(const QString &name)
{
    // Fixtures live in the folder named by the QRV_TEST_DATA environment variable. Callers replace
    // each "{base}" marker in them with the case's base folder before comparing.
    return readFile(QString::fromLocal8Bit(qgetenv("QRV_TEST_DATA")) + QLatin1Char('/') + name);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders first, so callers can write nested paths such as
    // "chapters-N/one.txt" in one call. It reports false on a short write as well as on a failed
    // open.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// AppId is set, so the product key path ends in a named subkey. productKeyWithoutNameIsNotCleared
// clears AppId to get the other shape.
ProductConfig testConfig()
{
    ProductConfig config;
    config.CompanyName = QStringLiteral("Corvalith");
    config.ProductName = QStringLiteral("QRV");
    config.Channel = QStringLiteral("1");
    config.SubChannel = QStringLiteral("0");
    config.EnvValue = QStringLiteral("production");
    config.PrimaryGame = QStringLiteral("ember");
    config.AppId = QStringLiteral("1001");
    return config;
}

// The choices are strings, not booleans. The data rows show that only the exact lower-case "true"
// counts: the "True" row of scriptBytes expects partial.bat.
void setChoices(const QString &installDir, const QString &ifDeleteGame,
                const QString &ifDeleteUserData)
{
    DataCenter *dc = DataCenter::instance();
    dc->installDir = installDir;
    dc->ifDeleteGame = ifDeleteGame;
    dc->ifDeleteUserData = ifDeleteUserData;
}

// Matches by prefix, unlike QStringList::indexOf, which needs the whole line. It is used for log
// lines that end in a path or a reason, and gives -1 when no line starts with the text.
int indexOf(const QStringList &lines, const QString &start)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(start))
            return i;
    }
    return -1;
}

} // namespace

void tst_ExitDelete::initTestCase()
{
    // Captured before the check so init can restore the same config into the singleton before
    // every case.
    m_config = testConfig();
    // Every case runs the slot that clears registry keys and writes and runs the script: the
    // home, APPDATA, desktop, Start menu and registry directory must be the sandbox's.
    const QString violation = environmentViolation(TestSandbox::current().path("case-0"));
    // Checked once for all cases; a failure here stops the whole run before any slot touches the
    // registry or the file system.
    QVERIFY2(violation.isEmpty(), qPrintable(violation));
}

void tst_ExitDelete::init()
{
    DataCenter::instance()->config = m_config;
    // Every case starts with an empty product key, so game paths registered by an earlier case are
    // never named in this case's script.
    RegistrySettings(productKey()).clear();
    RemovalGuard::resetTestHooks();
    // Without this, calls().size() would also count the launches made by earlier cases.
    ShellExecuteHook::clearCalls();
    // No interpreter: a script written here is judged, never run, unless a test says so.
    removeSystemToolsFromPath();
}

// The desktop rows of scriptBytes plant uninstall.exe and get a del.bat in the sandbox's desktop,
// which all cases share, so both are removed after every case.
void tst_ExitDelete::cleanup()
{
    RemovalGuard::resetTestHooks();
    const QString desktop = TestSandbox::current().path(QStringLiteral("home/Desktop"));
    QFile::remove(desktop + QStringLiteral("/uninstall.exe"));
    QFile::remove(desktop + QStringLiteral("/del.bat"));
}

QString tst_ExitDelete::newBase()
{
    // Each call makes a new "case-N" folder, so no case sees another case's leftovers even when an
    // earlier script is still running.
    const QString base = TestSandbox::current().path(QStringLiteral("case-%1").arg(++m_bases));
    QDir().mkpath(base);
    return base;
}

// The game folders still stand when the script is written, as if the engine could not remove
// them: a folder that is gone gets no line.
void tst_ExitDelete::makeGameFolders(const QStringList &paths)
{
    for (const QString &game : paths) {
        // Relative entries such as ".", ".." or "games/G" are registered but never created,
        // because creating them would touch the working directory rather than the sandbox.
        if (QFileInfo(game).isAbsolute())
            QDir().mkpath(game);
    }
}

void tst_ExitDelete::registerGames(const QStringList &paths)
{
    RegistrySettings key(productKey());
    for (int i = 0; i < paths.size(); ++i) {
        // The paths go into groups game0, game1 and so on, in list order. The order matters where
        // a test picks a game by position from gameInstallPaths.
        key.beginGroup(QStringLiteral("game%1").arg(i));
        key.setValue(QStringLiteral("GameInstallPath"), paths.at(i));
        key.endGroup();
    }
    // Flushed so that the slot, reading the key through its own settings object, sees the paths.
    key.sync();
}

// The listing as the installation folder gives it, in a fixed order: on tmpfs the order would
// hide a fault that Windows' sorted listing shows.
void tst_ExitDelete::fullDeletionByListing_data()
{
    // The entries are handed to isFullDeletion as the listing, so their order is exactly the one
    // given here. Only the folder's existence is taken from disk.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("ifDeleteGame");
    QTest::addColumn<bool>("full");
    // Full deletion needs uninstall.exe to be the only entry unless games are chosen; any other
    // entry, before or after it, makes the script partial.
    QTest::newRow("uninstall.exe alone") << QStringList {"uninstall.exe"} << "false" << true;
    QTest::newRow("uninstall.exe first, then a log")
        << QStringList {"uninstall.exe", "output.txt"} << "false" << false;
    QTest::newRow("a log first, then uninstall.exe")
        << QStringList {"output.txt", "uninstall.exe"} << "false" << false;
    QTest::newRow("uninstall.exe first, then a folder")
        << QStringList {"uninstall.exe", "2.3.0.12"} << "false" << false;
    // An empty listing is not full: the uninstall executable must be present.
    QTest::newRow("nothing") << QStringList {} << "false" << false;
    // With games chosen, the extra folder no longer prevents full deletion.
    QTest::newRow("games chosen, uninstall.exe first, then a folder")
        << QStringList {"uninstall.exe", "2.3.0.12"} << "true" << true;
}

void tst_ExitDelete::fullDeletionByListing()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, ifDeleteGame);
    QFETCH(bool, full);
    // Every row reuses this one folder; it only has to exist, since its contents come from the
    // row.
    const QString installDir = TestSandbox::current().path(QStringLiteral("listing/launcher"));
    QVERIFY(QDir().mkpath(installDir));
    QCOMPARE(SelfDeletionScript::isFullDeletion(installDir, entries, ifDeleteGame), full);
}

void tst_ExitDelete::scriptBytes_data()
{
    // The hook column names the RemovalGuard overrides that scriptBytes installs: "home", "root",
    // "places", "system", or none.
    QTest::addColumn<QString>("installDir"); // empty: <base>/install
    QTest::addColumn<QString>("hook");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("ifDeleteGame");
    QTest::addColumn<QStringList>("games");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("refusal");

    const QStringList none;
    // "{base}" is replaced by the case's base folder in scriptBytes, so the same rows work in each
    // new case folder.
    const QStringList two = {"{base}/games/Ember", "{base}/games/Frost Peak"};
    QTest::newRow("uninstall.exe alone")
        << ""
        << "" << QStringList {"uninstall.exe"} << "false" << none << "full.bat" << false;
    QTest::newRow("and a log") << ""
                               << "" << QStringList {"uninstall.exe", "output.txt"} << "false"
                               << none << "partial.bat" << false;
    QTest::newRow("and a folder") << ""
                                  << "" << QStringList {"uninstall.exe", "games/"} << "false"
                                  << none << "partial.bat" << false;
    // A dot-named entry does not block full deletion here, while any other extra entry does.
    QTest::newRow("and a hidden file")
        << ""
        << "" << QStringList {"uninstall.exe", ".hidden"} << "false" << none << "full.bat" << false;
    // Registered games are left out of the script when the game choice is "false", so the plain
    // full script results.
    QTest::newRow("games registered, not chosen")
        << ""
        << "" << QStringList {"uninstall.exe"} << "false" << two << "full.bat" << false;
    QTest::newRow("another executable name alone")
        << ""
        << "" << QStringList {"setup-uninstall.exe"} << "false" << none << "partial.bat" << false;
    QTest::newRow("other letter case alone")
        << ""
        << "" << QStringList {"Uninstall.exe"} << "false" << none << "partial.bat" << false;
    // The old del.bat, 500 bytes of filler, counts as a foreign entry and makes the script
    // partial. The byte comparison also proves the old content is replaced rather than kept in
    // front of or behind the new script.
    QTest::newRow("an old del.bat is replaced") << ""
                                                << "" << QStringList {"uninstall.exe", "del.bat"}
                                                << "false" << none << "partial.bat" << false;
    QTest::newRow("games, two paths") << ""
                                      << "" << QStringList {"uninstall.exe", "output.txt", "games/"}
                                      << "true" << two << "full-two-games.bat" << false;
    QTest::newRow("games, none") << ""
                                 << "" << QStringList {"uninstall.exe", "output.txt"} << "true"
                                 << none << "full.bat" << false;
    QTest::newRow("games, other letter case") << ""
                                              << "" << QStringList {"uninstall.exe", "output.txt"}
                                              << "True" << two << "partial.bat" << false;
    QTest::newRow("games, non-ASCII")
        << ""
        << "" << QStringList {"uninstall.exe"} << "true" << QStringList {"{base}/游戏/Grüße"}
        << "full-non-ascii.bat" << false;
    QTest::newRow("games, percent") << ""
                                    << "" << QStringList {"uninstall.exe"} << "true"
                                    << QStringList {"{base}/games/50% off", "{base}/games/%PATH%"}
                                    << "full-percent.bat" << false;
    // Only the plain path appears in the expected script, and refusal is false: paths with a quote
    // or a line break are dropped without a "Removal refused:" log line.
    QTest::newRow("games, quote and line breaks")
        << ""
        << "" << QStringList {"uninstall.exe"} << "true"
        << QStringList {"{base}/games/Say \"Hi\"", "{base}/games/line\nfeed",
                        "{base}/games/carriage\rreturn", "{base}/games/Plain"}
        << "full-plain.bat" << false;

    // The guard: no full deletion of a folder it refuses whole, no game path it refuses.
    QTest::newRow("desktop, uninstall.exe alone")
        << "{desktop}"
        << "" << QStringList {"uninstall.exe"} << "false" << none << "partial.bat" << true;
    // The desktop is refused whole, so even with games chosen and two registered, only the partial
    // script is written.
    QTest::newRow("desktop, games")
        << "{desktop}"
        << "" << QStringList {"uninstall.exe"} << "true" << two << "partial.bat" << true;
    QTest::newRow("stand-in home")
        << ""
        << "home" << QStringList {"uninstall.exe"} << "false" << none << "partial.bat" << true;
    QTest::newRow("stand-in root")
        << ""
        << "root" << QStringList {"uninstall.exe"} << "true" << two << "partial.bat" << true;
    // Relative paths, the overridden root and home, the base folder itself and APPDATA are each
    // refused; only the plain game folder is named in the script.
    QTest::newRow("refused game paths")
        << ""
        << "places" << QStringList {"uninstall.exe"} << "true" << QStringList {".",
                                                                               "..",
                                                                               "games/G",
                                                                               "{base}/fake-root",
                                                                               "{base}/fake-home",
                                                                               "{base}",
                                                                               "{appdata}",
                                                                               "{base}/games/Plain"}
        << "full-plain.bat" << true;
    // "install/.." resolves to the base folder above the installation, and "install/games/../"
    // resolves back to the installation itself, so all three are refused as holding it.
    QTest::newRow("game paths holding the installation")
        << ""
        << "" << QStringList {"uninstall.exe"} << "true"
        << QStringList {"{base}/install/..", "{base}/install", "{base}/install/games/../",
                        "{base}/games/Plain"}
        << "full-plain.bat" << true;
    // The system folders, shared roots and profile folders come from the hooks set for the
    // "system" row; Documents and Pictures are the sandbox's own locations.
    QTest::newRow("game paths in the system's places")
        << ""
        << "system" << QStringList {"uninstall.exe"} << "true"
        << QStringList {"{base}/fake-usr/share/doc/bash",
                        "{base}/fake-opt",
                        "{base}/fake-users/bob",
                        "{documents}",
                        "{pictures}",
                        "{base}/games/Plain"}
        << "full-plain.bat" << true;
    // Paths with "!" are left out of the script, but without a refusal log line.
    QTest::newRow("game paths with \"!\"")
        << ""
        << "" << QStringList {"uninstall.exe"} << "true"
        << QStringList {"{base}/games/!x!", "{base}/games/wow!", "{base}/games/Plain"}
        << "full-plain.bat" << false;
}

void tst_ExitDelete::scriptBytes()
{
    QFETCH(QString, installDir);
    QFETCH(QString, hook);
    QFETCH(QStringList, entries);
    QFETCH(QString, ifDeleteGame);
    QFETCH(QStringList, games);
    QFETCH(QString, fixture);
    QFETCH(bool, refusal);

    const QString base = newBase();
    // The desktop rows write into the shared sandbox desktop, which cleanup empties afterwards;
    // every other row uses "<base>/install".
    const QString dir = installDir == QLatin1String("{desktop}")
        ? TestSandbox::current().path(QStringLiteral("home/Desktop"))
        : base + QStringLiteral("/install");
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(plantTree(dir, entries));
    if (entries.contains(QStringLiteral("del.bat")))
        QVERIFY(writeFile(dir + QStringLiteral("/del.bat"), QByteArray(500, 'x')));
    if (hook == QLatin1String("home"))
        RemovalGuard::setTestHome(dir);
    if (hook == QLatin1String("root"))
        RemovalGuard::setTestRoots({dir});
    // The fake root and home are set apart from the installation so that only the matching game
    // paths are refused, not the installation folder.
    if (hook == QLatin1String("places")) {
        RemovalGuard::setTestRoots({base + QStringLiteral("/fake-root")});
        RemovalGuard::setTestHome(base + QStringLiteral("/fake-home"));
    }
    if (hook == QLatin1String("system")) {
        RemovalGuard::setTestSystemFolders({base + QStringLiteral("/fake-usr")});
        RemovalGuard::setTestSharedRoots({base + QStringLiteral("/fake-opt")});
        RemovalGuard::setTestProfilesFolders({base + QStringLiteral("/fake-users")});
    }
    // The replacements chain on one string, so a path may hold several markers; unreplaced
    // relative entries stay as given.
    for (QString &game : games)
        game.replace(QLatin1String("{base}"), base)
            .replace(QLatin1String("{appdata}"), TestSandbox::current().appDataDir())
            .replace(QLatin1String("{documents}"),
                     QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .replace(QLatin1String("{pictures}"),
                     QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    makeGameFolders(games);
    registerGames(games);
    const QString script = dir + QStringLiteral("/del.bat");
    QRV_REQUIRE_IN_SANDBOX((QStringList {dir, script}));

    // User data stays, so these rows compare only the script and the log, not the key.
    setChoices(dir, ifDeleteGame, QStringLiteral("false"));
    LogCapture log;
    UnInstallerAppManager::instance()->onExitDelete();

    const QByteArray bytes = readFile(script);
    // The fixture holds "{base}" markers, so the base folder's UTF-8 bytes are put in before the
    // byte-for-byte comparison.
    QCOMPARE(bytes, ::fixture(fixture).replace("{base}", base.toUtf8()));
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    // filter matches by substring, so any log line holding the text counts; a refusal must be
    // logged exactly in the rows marked refusal.
    QCOMPARE(log.messages().filter(QStringLiteral("Removal refused:")).isEmpty(), !refusal);

    // Even a refusing or partial script is started: every row expects exactly one "open" call on
    // the script, with no parameters or working directory and a hidden window.
    const QList<ShellExecuteHook::Call> calls = ShellExecuteHook::calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().operation, QStringLiteral("open"));
    QCOMPARE(calls.first().file, script);
    QVERIFY(calls.first().parameters.isNull());
    QVERIFY(calls.first().directory.isNull());
    QCOMPARE(calls.first().showCommand, SW_HIDE);
}

void tst_ExitDelete::productKeyClearedAgain_data()
{
    QTest::addColumn<QString>("ifDeleteUserData");
    QTest::newRow("user data goes") << "true";
    QTest::newRow("user data stays") << "false";
}

// The device id a report wrote back after the engine goes again; the game paths were read
// before, so the script still names them.
void tst_ExitDelete::productKeyClearedAgain()
{
    QFETCH(QString, ifDeleteUserData);

    const QString base = newBase();
    const QString dir = base + QStringLiteral("/install");
    QVERIFY(plantTree(dir, {QStringLiteral("uninstall.exe")}));
    makeGameFolders({base + QStringLiteral("/games/Plain")});
    registerGames({base + QStringLiteral("/games/Plain")});
    // A sibling key under the same parent, which must survive whatever the slot clears.
    const QString sibling = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Corvalith\\Other");
    {
        RegistrySettings key(productKey());
        key.setValue(QStringLiteral("QRVDeviceId"), QStringLiteral("device-1"));
        RegistrySettings other(sibling);
        other.setValue(QStringLiteral("kept"), QStringLiteral("yes"));
    }
    QRV_REQUIRE_IN_SANDBOX((QStringList {dir}));

    setChoices(dir, QStringLiteral("true"), ifDeleteUserData);
    LogCapture log;
    UnInstallerAppManager::instance()->onExitDelete();

    // The key is cleared only when user data is chosen. Both the values and the game groups go
    // then, and both stay otherwise.
    const bool cleared = ifDeleteUserData == QLatin1String("true");
    RegistrySettings key(productKey());
    QCOMPARE(key.childKeys().isEmpty(), cleared);
    QCOMPARE(key.childGroups().isEmpty(), cleared);
    QCOMPARE(RegistrySettings(sibling).value(QStringLiteral("kept")).toString(),
             QStringLiteral("yes"));
    // The script still names the registered game even when the key was cleared, since the paths
    // are read before clearing.
    QCOMPARE(readFile(dir + QStringLiteral("/del.bat")),
             fixture(QStringLiteral("full-plain.bat")).replace("{base}", base.toUtf8()));

    const QStringList lines = log.messages();
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const int quit = lines.indexOf(QStringLiteral("\"%1\"  quit").arg(exe));
    const int keyLine = lines.indexOf(
        QStringLiteral("launcherRegPath:  \"%1\"")
            .arg(QString(productKey()).replace(QLatin1String("\\"), QLatin1String("\\\\"))));
    const int pathLine = lines.indexOf(
        QStringLiteral("del.bat path:  \"%1\"").arg(dir + QStringLiteral("/del.bat")));
    const int opened = lines.indexOf(QStringLiteral("File opened successfully"));
    QVERIFY(quit >= 0);
    QCOMPARE(keyLine >= 0, cleared);
    // When the key is not cleared keyLine is -1, so only the order after the quit line is really
    // checked.
    QVERIFY(pathLine > quit && pathLine > keyLine);
    // The success line must come after the path line, so it is the open of the script just named.
    QVERIFY(opened > pathLine);
}

// A standalone package with an empty AppId gives a key path ending in a backslash: clearing it
// would empty its parent, the key of every app of that game.
void tst_ExitDelete::productKeyWithoutNameIsNotCleared()
{
    ProductConfig config = m_config;
    // PackageType together with an empty AppId gives the key path ending in a backslash, which the
    // next line checks.
    config.PackageType = true;
    config.AppId.clear();
    DataCenter::instance()->config = config;
    const QString keyPath = productKey();
    QVERIFY(keyPath.endsWith(QLatin1Char('\\')));
    const QString parent = keyPath.chopped(1);
    {
        // Another app's key under the same parent; it must keep its value even though user data is
        // chosen.
        RegistrySettings sibling(parent + QStringLiteral("\\1002"));
        sibling.setValue(QStringLiteral("QRVDeviceId"), QStringLiteral("other-app"));
    }
    const QString dir = newBase() + QStringLiteral("/install");
    QVERIFY(plantTree(dir, {QStringLiteral("uninstall.exe"), QStringLiteral("output.txt")}));
    QRV_REQUIRE_IN_SANDBOX((QStringList {dir}));

    setChoices(dir, QStringLiteral("false"), QStringLiteral("true"));
    LogCapture log;
    UnInstallerAppManager::instance()->onExitDelete();

    QCOMPARE(RegistrySettings(parent + QStringLiteral("\\1002"))
                 .value(QStringLiteral("QRVDeviceId"))
                 .toString(),
             QStringLiteral("other-app"));
    QVERIFY(!log.messages().filter(QStringLiteral("Registry removal refused")).isEmpty());
    // The partial fixture is compared raw, without the "{base}" replacement, because the
    // output.txt entry makes the script partial.
    QCOMPARE(readFile(dir + QStringLiteral("/del.bat")), fixture(QStringLiteral("partial.bat")));
}

// A directory named "del.bat" (tests run as root, so permissions would not stop the write).
void tst_ExitDelete::scriptThatCannotBeOpened()
{
    const QString dir = newBase() + QStringLiteral("/install");
    // The trailing slash makes plantTree create "del.bat" as a folder, so the slot cannot open it
    // for writing.
    QVERIFY(plantTree(dir, {QStringLiteral("uninstall.exe"), QStringLiteral("del.bat/")}));
    QRV_REQUIRE_IN_SANDBOX((QStringList {dir}));
    // The tools go first on PATH so that a wrongly started script would actually run; the empty
    // call list then shows nothing was started.
    putSystemToolsFirstOnPath();

    setChoices(dir, QStringLiteral("true"), QStringLiteral("false"));
    LogCapture log;
    UnInstallerAppManager *manager = UnInstallerAppManager::instance();
    // Queued on the event loop, so exec returning 0 shows the slot also ends the loop when writing
    // fails.
    QTimer::singleShot(0, manager, &UnInstallerAppManager::onExitDelete);
    QCOMPARE(QCoreApplication::exec(), 0);

    const int failed = indexOf(log.messages(), QStringLiteral("Failed to open file:  \""));
    QVERIFY(failed >= 0);
    QVERIFY2(log.messages().at(failed).contains(dir + QStringLiteral("/del.bat")),
             qPrintable(log.messages().at(failed)));
    QVERIFY(!log.messages().contains(QStringLiteral("File opened successfully")));
    QVERIFY(ShellExecuteHook::calls().isEmpty());
    // The listing is unchanged: nothing was deleted and the folder entry was not replaced.
    QCOMPARE(treeListing(dir), (QStringList {"del.bat/", "uninstall.exe"}));
}

// Another process of the user may plant "del.bat" before the program writes it: the planted
// entry goes as itself (a link as a link, a hard link as this one name), the script is a file
// of its own, and what the entry led to stays as it was.
void tst_ExitDelete::plantedScriptEntryIsReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("symbolic link to a foreign file") << "symlink";
    QTest::newRow("hard link to a foreign file") << "hardlink";
    QTest::newRow("symbolic link to a missing file") << "dangling";
    QTest::newRow("symbolic link to a foreign folder") << "folder";
}

void tst_ExitDelete::plantedScriptEntryIsReplaced()
{
    QFETCH(QString, kind);
    const QString dir = newBase() + QStringLiteral("/install");
    QVERIFY(plantTree(dir, {QStringLiteral("uninstall.exe")}));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Each row gets its own file names in the shared Documents folder through m_bases.
    const QString thesis = documents + QStringLiteral("/thesis-%1.txt").arg(m_bases);
    const QString folder = documents + QStringLiteral("/chapters-%1").arg(m_bases);
    const QByteArray words = "Chapter 1. It was a dark and stormy night.\n";
    QVERIFY(writeFile(thesis, words));
    QVERIFY(writeFile(folder + QStringLiteral("/one.txt"), words));
    const QString script = dir + QStringLiteral("/del.bat");
    const QString missing = documents + QStringLiteral("/draft-%1.txt").arg(m_bases);
    if (kind == QLatin1String("symlink"))
        QVERIFY(QFile::link(thesis, script));
    else if (kind == QLatin1String("hardlink"))
        QCOMPARE(
            ::link(QFile::encodeName(thesis).constData(), QFile::encodeName(script).constData()), 0);
    else if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(missing, script));
    else
        QVERIFY(QFile::link(folder, script));
    QRV_REQUIRE_IN_SANDBOX((QStringList {dir, script, thesis, folder, missing}));
    putSystemToolsFirstOnPath();

    // Games chosen, none registered: the full script, which takes the installation folder.
    setChoices(dir, QStringLiteral("true"), QStringLiteral("false"));
    LogCapture log;
    UnInstallerAppManager *manager = UnInstallerAppManager::instance();
    QTimer::singleShot(0, manager, &UnInstallerAppManager::onExitDelete);
    QCOMPARE(QCoreApplication::exec(), 0);

    // The interpreter waits three seconds before it deletes anything.
    const QFileInfo written(script);
    QVERIFY(!written.isSymLink());
    QVERIFY(written.isFile());
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(script).constData(), &status), 0);
    // A link count of 1 shows the script is a new file, not the hard link to the thesis written
    // through.
    QCOMPARE(status.st_nlink, nlink_t(1));
    QCOMPARE(readFile(script), fixture(QStringLiteral("full.bat")));
    QVERIFY(log.messages().contains(QStringLiteral("File opened successfully")));
    QCOMPARE(ShellExecuteHook::calls().size(), 1);

    // Waiting for the folder to go proves the started script ran; up to 60 s are allowed for its
    // pause.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir), 60000);
    QCOMPARE(readFile(thesis), words);
    QCOMPARE(::stat(QFile::encodeName(thesis).constData(), &status), 0);
    // The thesis is back to one link, so the planted hard link was removed as a name, not emptied.
    QCOMPARE(status.st_nlink, nlink_t(1));
    QCOMPARE(readFile(folder + QStringLiteral("/one.txt")), words);
    // The dangling link's target was never created by the write.
    QVERIFY(!QFileInfo::exists(missing));
}

// Planted between the moment the old entry went and the moment the script is created: the
// script is not written through it, and what it leads to stays as it was.
void tst_ExitDelete::entryPlantedAfterTheOldOneWent()
{
    const QString dir = newBase() + QStringLiteral("/install");
    QVERIFY(plantTree(dir, {QStringLiteral("uninstall.exe")}));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString thesis = documents + QStringLiteral("/thesis-%1.txt").arg(m_bases);
    const QByteArray words = "Chapter 1. It was a dark and stormy night.\n";
    QVERIFY(writeFile(thesis, words));
    const QString script = dir + QStringLiteral("/del.bat");
    QRV_REQUIRE_IN_SANDBOX((QStringList {dir, script, thesis}));
    // The hook plants a hard link to the thesis at the moment the script is about to be created.
    // qFatal stops the run if planting fails, so the case cannot pass without the race.
    HeldFolder::setMomentHookForTest([&](HeldFolder::Moment moment, const QString &path) {
        if (moment == HeldFolder::BeforeCreate && path == script
            && ::link(QFile::encodeName(thesis).constData(), QFile::encodeName(script).constData())
                != 0)
            qFatal("cannot plant %s", qPrintable(script));
    });
    setChoices(dir, QStringLiteral("true"), QStringLiteral("false"));
    LogCapture log;
    UnInstallerAppManager::instance()->onExitDelete();
    // Cleared at once, so no later HeldFolder call in other cases runs the planting hook.
    HeldFolder::setMomentHookForTest(nullptr);
    // The thesis is unchanged, and no script was opened or started: the slot gives up rather than
    // write through the planted entry.
    QCOMPARE(readFile(thesis), words);
    QVERIFY(ShellExecuteHook::calls().isEmpty());
    QVERIFY(!log.messages().contains(QStringLiteral("File opened successfully")));
}

// "%~dp0" stands between double quotes in the script: a folder whose path would end the quoted
// text, the line, or (with delayed expansion on) name a variable gets no script at all.
void tst_ExitDelete::unquotableInstallationGetsNoScript_data()
{
    QTest::addColumn<QString>("name");
    // Each name would break the quoted "%~dp0" text: a quote ends it, a line break ends the line,
    // and "!" reads as a variable with delayed expansion.
    QTest::newRow("double quotes") << "..\"\"";
    QTest::newRow("quote inside") << "Say \"Hi\"";
    QTest::newRow("line feed") << "line\nfeed";
    QTest::newRow("carriage return") << "carriage\rreturn";
    QTest::newRow("exclamation mark") << "wow!";
}

void tst_ExitDelete::unquotableInstallationGetsNoScript()
{
    QFETCH(QString, name);
    const QString base = newBase();
    const QString dir = base + QLatin1Char('/') + name;
    // keep.txt beside the installation lets the final listing show that nothing outside it was
    // touched either.
    QVERIFY(plantTree(base, {name + QStringLiteral("/uninstall.exe"), QStringLiteral("keep.txt")}));
    QRV_REQUIRE_IN_SANDBOX((QStringList {dir}));
    setChoices(dir, QStringLiteral("true"), QStringLiteral("false"));

    LogCapture log;
    UnInstallerAppManager::instance()->onExitDelete();
    // Matched by prefix, since the reason follows the colon.
    QVERIFY(indexOf(log.messages(), QStringLiteral("No del.bat:")) >= 0);
    QVERIFY(ShellExecuteHook::calls().isEmpty());
    QStringList expected = {QStringLiteral("keep.txt"), name + "/", name + "/uninstall.exe"};
    expected.sort();
    // The listing is sorted to match treeListing's order; uninstall.exe and the folder stay
    // because no script was written.
    QCOMPARE(treeListing(base), expected);
}

// The installation folder swapped for a link once it is held, the link leading to a folder
// that holds a "del.bat" of its own: the script is made in the held folder, where it went, and
// nothing the link leads to is created or replaced.
void tst_ExitDelete::scriptIsMadeInTheHeldFolder()
{
    const QString base = newBase();
    const QString dir = base + QStringLiteral("/install");
    const QString moved = base + QStringLiteral("/install-moved");
    const QString theirs = base + QStringLiteral("/theirs");
    QVERIFY(plantTree(dir, {QStringLiteral("uninstall.exe")}));
    QVERIFY(writeFile(dir + QStringLiteral("/del.bat"), "old"));
    QVERIFY(writeFile(theirs + QStringLiteral("/del.bat"), "theirs"));
    QRV_REQUIRE_IN_SANDBOX((QStringList {dir, moved, theirs}));
    bool swapped = false;
    // The hook runs when a folder is held; the first time it sees the installation it moves the
    // folder away and puts a link to "theirs" in its place.
    HeldFolder::setRaceHookForTest([&](const QString &path) {
        if (swapped || path != dir)
            return;
        swapped = QDir().rename(dir, moved) && QFile::link(theirs, dir);
    });
    // The guard clears the hook if a check returns early; on the normal path it is dismissed and
    // the hook cleared by hand right after the slot.
    auto unhook = qScopeGuard([] { HeldFolder::setRaceHookForTest(nullptr); });

    setChoices(dir, QStringLiteral("true"), QStringLiteral("false"));
    LogCapture log;
    UnInstallerAppManager::instance()->onExitDelete();
    unhook.dismiss();
    HeldFolder::setRaceHookForTest(nullptr);
    QVERIFY(swapped);
    QVERIFY(log.messages().contains(QStringLiteral("File opened successfully")));
    // Games are chosen, so the old del.bat does not prevent the full script, which lands in the
    // moved folder the slot was holding.
    QCOMPARE(readFile(moved + QStringLiteral("/del.bat")), fixture(QStringLiteral("full.bat")));
    // "theirs" still holds only its own del.bat with its old content.
    QCOMPARE(treeListing(theirs), QStringList {QStringLiteral("del.bat")});
    QCOMPARE(readFile(theirs + QStringLiteral("/del.bat")), QByteArray("theirs"));
}

// After the engine, games chosen: a game folder it removed gets no line in the script; one it
// could not remove (another process keeps filling it) gets its line, as the only game line.
void tst_ExitDelete::scriptNamesOnlyTheGamesThatStand_data()
{
    QTest::addColumn<bool>("oneStays");
    QTest::newRow("every game removed by the engine") << false;
    QTest::newRow("a game the engine could not remove") << true;
}

void tst_ExitDelete::scriptNamesOnlyTheGamesThatStand()
{
    QFETCH(bool, oneStays);
    StagedLauncher staged(StagedLauncher::demoConfig());
    QVERIFY2(staged.isValid(), qPrintable(staged.errorString()));
    ProductConfig config;
    // The DataCenter config comes from the staged installation, so the product key and game paths
    // are the staged ones.
    config.parseJson(readFile(staged.configFile()));
    DataCenter::instance()->config = config;
    const QString dir = staged.installDir();
    QVERIFY(writeFile(dir + QStringLiteral("/uninstall.exe"), "MZ"));
    // A game of its own folder beside the installation, whose folder above stays.
    const QString beside = QFileInfo(dir).path() + QStringLiteral("/Games/Frost Peak");
    QVERIFY(writeFile(beside + QStringLiteral("/data/level1.pak"), "x"));
    {
        RegistrySettings key(productKey() + QStringLiteral("\\frost"));
        key.setValue(QStringLiteral("GameInstallPath"), QDir::toNativeSeparators(beside));
    }
    const QStringList games = DataCenter::instance()->productRegistry()->gameInstallPaths();
    QVERIFY(games.contains(QDir::toNativeSeparators(beside)));
    QVERIFY(!games.isEmpty());
    QRV_REQUIRE_ENGINE_IN_SANDBOX(dir);
    QRV_REQUIRE_IN_SANDBOX(games);
    // The first registered game is the one kept from emptying; it is compared in cleaned,
    // forward-slash form with the paths the hook receives.
    const QString stuck = QDir::cleanPath(QDir::fromNativeSeparators(games.first()));
    // What the staging does not make goes again: the next staging of the same place starts clean.
    auto cleanup = qScopeGuard([&dir, &stuck, &beside] {
        HeldFolder::setMomentHookForTest(nullptr);
        for (const QString &folder : {stuck, dir, QFileInfo(beside).path()}) {
            const HeldFolder held = HeldFolder::open(folder);
            if (held.isHeld())
                held.removeContents();
        }
    });
    int filled = 0;
    if (oneStays)
        HeldFolder::setMomentHookForTest([&](HeldFolder::Moment moment, const QString &path) {
            if (moment == HeldFolder::BeforeUnlink && path.startsWith(stuck + QLatin1Char('/')))
                writeFile(stuck + QStringLiteral("/late-%1").arg(++filled), "x");
        });

    UnInstallEngine::Choices choices;
    choices.removeGameRes = true;
    choices.removeUserData = false;
    // On a worker thread, as the program runs it.
    QScopedPointer<QThread> worker(
        QThread::create([&] { UnInstallEngine::run(dir, choices, [](int) {}); }));
    worker->start();
    QVERIFY(worker->wait(60000));
    HeldFolder::setMomentHookForTest(nullptr);
    // The stuck game stands only when the hook filled it; every other registered game must be
    // gone.
    QCOMPARE(QFileInfo::exists(stuck), oneStays);
    for (const QString &game : games.mid(1))
        QVERIFY2(!QFileInfo::exists(game), qPrintable(game));

    setChoices(dir, QStringLiteral("true"), QStringLiteral("false"));
    UnInstallerAppManager::instance()->onExitDelete();
    const QStringList lines = QString::fromUtf8(readFile(dir + QStringLiteral("/del.bat")))
                                  .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Game lines quote their path, while the last line removes %DELETE_DIR% unquoted, so this
    // filter keeps only game lines.
    const QStringList gameLines = lines.filter(QRegularExpression(QStringLiteral("^RD /S /Q \"")));
    // The expected line holds the native path as registered, and only the game still standing gets
    // a line.
    QCOMPARE(gameLines,
             oneStays ? QStringList {QStringLiteral("RD /S /Q \"%1\"").arg(games.first())}
                      : QStringList());
    QCOMPARE(lines.value(lines.size() - 1), QStringLiteral("RD /S /Q %DELETE_DIR%"));
}

// The scripts the slot writes, run by the interpreter stand-in, for installation folders with
// names the interpreter could misread, and game folders beside and inside them: what the
// script names goes, every file beside it stays. All cases run at once; each waits 3 s.
void tst_ExitDelete::scriptsDeleteExactlyTheirTargets()
{
    const QStringList names = {QStringLiteral("Program Files (x86)/Qrv Launcher"),
                               QStringLiteral("50% off"),
                               QStringLiteral("%PATH%"),
                               QStringLiteral("%~dp0"),
                               QStringLiteral("R&D"),
                               QStringLiteral("[brackets] {braces}"),
                               QStringLiteral("游戏 Grüße"),
                               QStringLiteral("a^b"),
                               QStringLiteral("semi;colon,comma=equals"),
                               QStringLiteral("it's")};
    // Games: games chosen, full script. Partial: output.txt blocks full deletion. Alone:
    // uninstall.exe is the only entry, so the script is full without games.
    enum Mode { Games, Partial, Alone };
    struct Case
    {
        QString label;
        QString base;
        QString dir;
        QStringList expected;
        std::unique_ptr<QProcess> process;
    };
    std::vector<Case> cases;
    for (const QString &name : names) {
        for (Mode mode : {Games, Partial, Alone}) {
            Case c;
            c.label = name + QStringLiteral(" / ") + QString::number(mode);
            c.base = newBase();
            c.dir = c.base + QLatin1Char('/') + name;
            // One game inside the installation and one beside it; "name games/other" shares the
            // beside game's parent and must stay.
            const QString inside = QStringLiteral("games/G&%(") + QStringLiteral(")");
            const QString beside = name + QStringLiteral(" games/G");
            QStringList tree
                = {name + QStringLiteral("/uninstall.exe"), beside + QStringLiteral("/data.pak"),
                   name + QStringLiteral(" games/other/keep.txt"),
                   name + QStringLiteral("-sibling/keep.txt"), QStringLiteral("foreign.txt")};
            if (mode != Alone)
                tree << name + QLatin1Char('/') + inside + QStringLiteral("/data.pak")
                     << name + QStringLiteral("/output.txt");
            QVERIFY(plantTree(c.base, tree));
            const QStringList games
                = {c.dir + QLatin1Char('/') + inside, c.base + QLatin1Char('/') + beside};
            // All cases of this loop share one test, so the key is emptied before each case's two
            // games are registered.
            RegistrySettings(productKey()).clear();
            registerGames(games);
            QRV_REQUIRE_IN_SANDBOX((QStringList {c.base, c.dir} + games));

            setChoices(c.dir, mode == Games ? QStringLiteral("true") : QStringLiteral("false"),
                       QStringLiteral("false"));
            UnInstallerAppManager::instance()->onExitDelete();

            // What stays, by mode: the foreign files always; the games unless chosen; the
            // installation folder's other entries only without full deletion.
            QStringList left = treeListing(c.base);
            const QString prefix = name + QLatin1Char('/');
            // The partial script removes only uninstall.exe and del.bat; the game inside and
            // output.txt stay.
            if (mode == Partial) {
                left.removeAll(prefix + QStringLiteral("uninstall.exe"));
                left.removeAll(prefix + QStringLiteral("del.bat"));
            } else {
                for (const QString &entry : treeListing(c.base)) {
                    if (entry.startsWith(prefix))
                        left.removeAll(entry);
                }
                // A full script removes everything under the installation, including the game
                // inside it, and the folder itself.
                left.removeAll(prefix); // the folder itself
                // A nested installation folder leaves its (now empty) parent.
                if (mode == Games) {
                    left.removeAll(beside + QLatin1Char('/'));
                    left.removeAll(beside + QStringLiteral("/data.pak"));
                }
            }
            c.expected = left;
            // Each process is started and not awaited here, so all thirty scripts run at once and
            // their three-second pauses overlap.
            c.process = std::make_unique<QProcess>();
            c.process->setWorkingDirectory(c.base);
            // The interpreter from the system tools runs the script by its full path, from the
            // base folder as working directory.
            c.process->start(systemToolsDir() + QStringLiteral("/cmd"),
                             {QStringLiteral("/c"), c.dir + QStringLiteral("/del.bat")});
            cases.push_back(std::move(c));
        }
    }
    for (Case &c : cases) {
        QVERIFY2(c.process->waitForFinished(60000), qPrintable(c.label));
        const QByteArray err = c.process->readAllStandardError();
        // A non-zero exit shows the case's label and the interpreter's error output.
        QVERIFY2(c.process->exitCode() == 0, qPrintable(c.label + QLatin1Char(' ') + err));
        const QStringList left = treeListing(c.base);
        QVERIFY2(left == c.expected,
                 qPrintable(c.label + QStringLiteral("\nleft: ") + left.join(QLatin1String(" | "))
                            + QStringLiteral("\nexpected: ") + c.expected.join(QLatin1String(" | "))
                            + QLatin1Char('\n') + err));
    }
}

// The installation folder moved and reached through a link: the script is written into the
// folder where it really lies and started by that path, so that "%~dp0" names that folder and
// its RD /S /Q removes it rather than the link alone.
void tst_ExitDelete::scriptStartedByTheFinalPath()
{
    const QString base = newBase();
    const QString real = base + QStringLiteral("/D/Quorvane");
    const QString link = base + QStringLiteral("/Quorvane");
    QVERIFY(writeFile(real + QStringLiteral("/uninstall.exe"), "exe\n"));
    QVERIFY(writeFile(base + QStringLiteral("/D/beside.txt"), "mine\n"));
    // The installation is reached through a link in "base", while its real folder sits under "D".
    QVERIFY(QFile::link(real, link));
    QRV_REQUIRE_IN_SANDBOX((QStringList {base, real, link}));
    // uninstall.exe alone and no games chosen gives the full script, which ends by removing its
    // own folder.
    setChoices(link, QStringLiteral("false"), QStringLiteral("false"));
    UnInstallerAppManager::instance()->onExitDelete();

    const QList<ShellExecuteHook::Call> calls = ShellExecuteHook::calls();
    QCOMPARE(calls.size(), 1);
    const QString script = real + QStringLiteral("/del.bat");
    // The shell is given the real path, not the link path, so "%~dp0" names the real folder.
    QCOMPARE(QDir::fromNativeSeparators(calls.first().file), script);
    QVERIFY(QFileInfo(script).isFile());

    QProcess interpreter;
    interpreter.setWorkingDirectory(base);
    // The exact file string from the recorded call is run, as the shell would run it.
    interpreter.start(systemToolsDir() + QStringLiteral("/cmd"),
                      {QStringLiteral("/c"), calls.first().file});
    QVERIFY(interpreter.waitForFinished(60000));
    QCOMPARE(interpreter.exitCode(), 0);
    // The real folder is gone, while beside.txt in "D" remains, so only the installation was
    // removed.
    QVERIFY2(!QFileInfo::exists(real), qPrintable(treeListing(base).join(QLatin1String(" | "))));
    QVERIFY(QFileInfo::exists(base + QStringLiteral("/D/beside.txt")));
}

// The slot on a staged installation after the engine, games and user data chosen: it returns at
// once, the event loop ends, and the interpreter it left
// running removes the installation folder about three seconds later while this process goes
// on; everything foreign stays.
void tst_ExitDelete::detachedRunOutlivesTheSlot()
{
    StagedLauncher staged(StagedLauncher::demoConfig());
    QVERIFY2(staged.isValid(), qPrintable(staged.errorString()));
    ProductConfig config;
    config.parseJson(readFile(staged.configFile()));
    DataCenter::instance()->config = config;
    const QString dir = staged.installDir();
    // The test's own executable is copied in as uninstall.exe, so the folder holds a real
    // executable when it is removed.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(),
                        dir + QStringLiteral("/uninstall.exe")));
    const QString beside = QFileInfo(dir).path() + QStringLiteral("/launcher-backup/keep.txt");
    QVERIFY(writeFile(beside, "mine\n"));
    // The foreign desktop entries, the foreign APPDATA entry and the backup beside the
    // installation must all outlive the script.
    QStringList foreign = staged.list(QStringLiteral("foreignDesktop"));
    foreign << staged.value(QStringLiteral("foreignAppData")) << beside;
    const QStringList games = DataCenter::instance()->productRegistry()->gameInstallPaths();
    QVERIFY(!games.isEmpty());
    QRV_REQUIRE_ENGINE_IN_SANDBOX(dir);
    QRV_REQUIRE_IN_SANDBOX(games);
    // The tools go first on PATH so the shell launch really starts the script.
    putSystemToolsFirstOnPath();

    UnInstallEngine::Choices choices;
    choices.removeGameRes = true;
    choices.removeUserData = true;
    // On a worker thread, as the program runs it.
    QList<int> progress;
    // Progress values are collected from the worker thread and read only after wait returns.
    QScopedPointer<QThread> worker(QThread::create(
        [&] { UnInstallEngine::run(dir, choices, [&](int value) { progress << value; }); }));
    worker->start();
    QVERIFY(worker->wait(60000));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 100);
    // The engine leaves uninstall.exe behind; removing it is left to the script.
    QVERIFY(QFileInfo::exists(dir + QStringLiteral("/uninstall.exe")));

    setChoices(dir, QStringLiteral("true"), QStringLiteral("true"));
    UnInstallerAppManager *manager = UnInstallerAppManager::instance();
    // The main window is shown so the test can check that the slot's exit path deletes it;
    // QPointer turns null when it is destroyed.
    manager->showMainWindow();
    QPointer<MainWindow> window;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *main = qobject_cast<MainWindow *>(widget))
            window = main;
    }
    QVERIFY(window);
    QElapsedTimer clock;
    qint64 slotTook = -1;
    // The slot is timed inside the event loop; exec returning 0 shows it ended the loop.
    QTimer::singleShot(0, manager, [&] {
        clock.start();
        manager->onExitDelete();
        slotTook = clock.elapsed();
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(slotTook >= 0);
    // Under 2.5 s: the slot does not wait for the script's pause.
    QVERIFY2(slotTook < 2500, qPrintable(QString::number(slotTook)));
    QVERIFY(window.isNull());
    QCOMPARE(ShellExecuteHook::calls().size(), 1);
    // User data was chosen, so the product key holds no groups.
    QVERIFY(RegistrySettings(productKey()).childGroups().isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(dir), 60000);
    // Measured from the slot's start, at least 2.5 s passed before the folder went, so the removal
    // came from the delayed script, not from the slot.
    QVERIFY2(clock.elapsed() >= 2500, qPrintable(QString::number(clock.elapsed())));
    for (const QString &game : games)
        QVERIFY2(!QFileInfo::exists(game), qPrintable(game));
    for (const QString &file : foreign)
        QVERIFY2(QFileInfo::exists(file) || QFileInfo(file).isSymLink(), qPrintable(file));
}

int main(int argc, char *argv[])
{
    // The sandbox is made before the application, so everything created afterwards sees the
    // sandbox's environment.
    TestSandbox::current();
    // Made by the manager, as the program makes it, so that its exit slots end the event loop.
    QApplication *app = UnInstallerAppManager::instance()->createApplication(argc, argv, QString());
    // A fixed 96 DPI keeps the main window's layout the same on every machine that runs the test.
    app->setAttribute(Qt::AA_Use96Dpi, true);
    tst_ExitDelete tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_exitdelete.moc"
