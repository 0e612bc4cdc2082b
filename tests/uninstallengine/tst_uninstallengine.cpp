/*
 * Tests of the uninstall engine. Each test builds an EngineSandbox that stages a launcher
 * installation from the demo configuration, with some keys changed, and may then plant files,
 * links, registry values, test roots or folder hooks. It then calls run(), which has the sandbox
 * check the paths, runs UnInstallEngine::run with the chosen options, and keeps the progress
 * values, the pause between 95 and 100 and the log lines in members. verifyForeignKept and
 * verifyAlwaysRemoved then judge the result. init resets the hooks, the working directory and the
 * recorded state before and after every test function. Some tests race the engine, through hooks
 * that fire when a folder is held or listed or through a thread that swaps links; others walk very
 * deep trees on a small stack.
 */
#include "datacenter.h"
#include "enginesandbox.h"
#include "heldfolder.h"
#include "logcapture.h"
#include "nativepath.h"
#include "otheruser.h"
#include "registrysettings.h"
#include "removalguard.h"
#include "sandboxcheck.h"
#include "shellnotify.h"
#include "testsandbox.h"
#include "uninstallengine.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QScopedPointer>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Setup = std::function<void(EngineSandbox &)>;

// Writes `content` to `path` after making every missing parent folder, so a test can name a file
// several levels below folders that do not exist yet. It returns true only when the file opened
// and every byte was written. WriteOnly truncates, so an existing file is replaced, not appended
// to.
bool write(const QString &path, const QByteArray &content = "x\n")
{
    // The result of mkpath is ignored here: a parent that cannot be made shows up as the open
    // below failing, which makes the whole call return false.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Whether a file, folder or link (dangling ones too) lies at `path`.
bool present(const QString &path)
{
    // QFileInfo::exists follows links, so a link whose target is gone would report false. Asking
    // isSymLink first counts such a dangling link as present, which the link-removal checks rely
    // on.
    return QFileInfo(path).isSymLink() || QFileInfo::exists(path);
}

// Builds the line Qt's debug stream writes for a plain text followed by a quoted value, so tests
// can compare it with captured log lines exactly. The text itself already ends in a blank and the
// stream adds another, so formatted("appdata path: ", "/x") gives `appdata path:  "/x"` with two
// blanks.
QString formatted(const char *text, const QString &value)
{
    QString line;
    // The QDebug is a temporary that writes into `line` when it is destroyed at the end of this
    // statement, so `line` is complete on the next one.
    QDebug(&line) << text << value;
    // The stream leaves the blank it puts after every item; a log line has none.
    return line.endsWith(QLatin1Char(' ')) ? line.chopped(1) : line;
}

// The desktop folder as Qt resolves it when called. Tests put their shortcuts here and expect the
// engine to work on this same folder.
QString desktop()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// Starts from the demo configuration and overwrites or adds each key of `changes`. An empty object
// gives the demo configuration unchanged.
QJsonObject configWith(const QJsonObject &changes)
{
    QJsonObject config = StagedLauncher::demoConfig();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        config.insert(it.key(), it.value());
    return config;
}

// Records a game path under the "ember" group of the product key, the value run() collects through
// childGroups and the engine reads. The path is stored as given, so tests can record relative
// paths, native separators, a trailing separator or a path through a link.
void setGamePath(const EngineSandbox &sandbox, const QString &path)
{
    RegistrySettings key(sandbox.stage().value(QStringLiteral("productKey"))
                         + QStringLiteral("\\ember"));
    key.setValue(QStringLiteral("GameInstallPath"), path);
}

// "Épée" in Latin-1, which is no UTF-8 text.
const QByteArray latin1Name = QByteArrayLiteral("\xc9p\xe9\x65");

// Entries named by bytes that are no UTF-8 text, made with the system's own calls: a name that
// passes through Qt's file names is encoded anew from its text.
bool makeRawFolder(const QByteArray &path)
{
    // Makes the folder with the bytes exactly as given, mode 0755. It fails if the entry already
    // exists.
    return ::mkdir(path.constData(), 0755) == 0;
}

// Creates or truncates the file and writes the two bytes "x\n". It returns true only when both
// bytes were written; the descriptor is closed on every path after a successful open.
bool writeRawFile(const QByteArray &path)
{
    // O_CLOEXEC keeps the descriptor from passing into any program started while it is open.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "x\n", 2) == 2;
    ::close(fd);
    return written;
}

// lstat does not follow links, so a link counts as present whatever it leads to, as in present().
bool rawPresent(const QByteArray &path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0;
}

// A chain of `depth` folders named `name` below the folder `top`, each made relative to the one
// above it, as its path is far too long to be named whole.
// A chain of `depth` folders named `name` below `top`; with `file`, a file of that name at its
// bottom. Made relative to a descriptor each, as no path text reaches that deep.
bool plantChain(const QString &top, const QByteArray &name, int depth,
                const QByteArray &file = QByteArray())
{
    // If `top` cannot be opened, fd is negative, the loop never runs and the call returns false.
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each level is made relative to the descriptor of the one above it, so no path text longer
    // than one name is ever handed to the system. EEXIST is accepted, so a second call walks down
    // a chain that is already there. This is how the deep-tree test adds a file at the bottom
    // later.
    for (int level = 0; level < depth && fd >= 0; ++level) {
        int next = -1;
        // O_NOFOLLOW makes the open fail if a level is a link, so the chain is only built through
        // real folders.
        if (::mkdirat(fd, name.constData(), 0755) == 0 || errno == EEXIST)
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        // The parent is closed before the loop moves on, so at most two descriptors are open at
        // once whatever the depth. A failed level leaves next at -1, which ends the loop.
        fd = next;
    }
    // A negative descriptor here means some level could not be made or opened; the chain may then
    // be partly built.
    if (fd < 0)
        return false;
    if (!file.isEmpty()) {
        // The file is created at the bottom without O_EXCL or O_TRUNC. A second call leaves an
        // existing file as it is and still succeeds.
        const int made = ::openat(fd, file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (made < 0) {
            ::close(fd);
            return false;
        }
        ::close(made);
    }
    ::close(fd);
    return true;
}

// Runs `work` on a thread with a stack of 1 MiB: far less than a walk that calls itself once
// per level would take on the deep trees below.
void onSmallStack(const std::function<void()> &work)
{
    // QThread::create wraps the callable. The stack size takes effect only if it is set before
    // start(), and wait() blocks until the work ends, so the references the work captures stay
    // valid. The scoped pointer deletes the thread once it has finished.
    QScopedPointer<QThread> thread(QThread::create(work));
    thread->setStackSize(1024 * 1024);
    thread->start();
    thread->wait();
}

// Peak resident size of the process so far. On Linux getrusage reports ru_maxrss in kibibytes. It
// gives 0 if the call fails.
long peakMemoryKiB()
{
    struct rusage usage;
    return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
}

// The peak so far set back to what the process holds now, where the system offers it, so that
// a peak measured next is that of what runs next.
void resetPeakMemory()
{
    // Where the file cannot be opened, the function returns quietly and the peak stays what it
    // was. A growth measured next then starts from that older peak.
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (::write(fd, "5", 1) != 1)
        qInfo("The peak memory cannot be reset: %s", std::strerror(errno));
    ::close(fd);
}

// What a deep-tree test changed, put back however the test ends: the tree removed with the
// product's own remover (Qt's would name each entry by its whole path), the debug lines and
// the limit of open files as they were.
struct DeepTreeCleanup
{
    // The deep tree's top folder, removed by the destructor.
    QString top;
    // The limit of open files as it was before the test raised it, put back by the destructor.
    struct rlimit files;

    // Runs when the test function leaves, whether it passed, failed or returned early. The debug
    // lines come back first. The tree is removed while the raised limit of open files still holds,
    // since removing it holds a descriptor per level. The limit is put back last.
    ~DeepTreeCleanup()
    {
        QLoggingCategory::setFilterRules(QString());
        // When the top cannot be held, nothing is removed and no warning is written: the condition
        // only warns when the hold succeeded but a removal failed.
        const HeldFolder held = HeldFolder::open(top);
        if (held.isHeld() && !(held.removeContents() && held.removeSelf()))
            qWarning("The deep tree stays: %s", qPrintable(top));
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
};

// Replaces a desktop link by a plain file of the same name, which only a removal by name takes.
void plainShortcut(const QString &path)
{
    // The old entry, the stager's link, is removed before the plain file with the text
    // "shortcut\n" takes its name. A file that exists at a path cannot be replaced by opening
    // through a link, so the removal comes first.
    QFile::remove(path);
    write(path, "shortcut\n");
}

} // namespace

// Lets QTest data columns hold a Setup, a std::function that is not a metatype by itself.
Q_DECLARE_METATYPE(Setup)

class tst_UnInstallEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function, and before each data row of a data-driven one.
    void init();
    // QtTest calls this after each test function or data row.
    void cleanup();
    void choices_data();
    void choices();
    void shortcuts_data();
    void shortcuts();
    void emptyGameNameIsLoggedAsFailedRemoval();
    void shortcutNameThatIsNotOneFileName_data();
    void shortcutNameThatIsNotOneFileName();
    void shortcutRemovedFromTheHeldDesktop();
    void linkToLauncherInOtherCaseIsKept();
    void versionDirectoryNames();
    void sparedGameInVersionDirectory();
    void hiddenEntriesInVersionDirectories();
    void sweepLinesAsTheDebugStreamWritesThem();
    void versionFolderEntriesThatAreNotUtf8();
    void gamesFolderWithoutFiles_data();
    void gamesFolderWithoutFiles();
    void userDataPath_data();
    void userDataPath();
    void adversarial_data();
    void adversarial();
    void movedFolders_data();
    void movedFolders();
    void anchorFlippingToARefusedFolder_data();
    void anchorFlippingToARefusedFolder();
    void desktopLinkThroughALinkAboveTheInstallation();
    void swappedForALinkWhileRemoved_data();
    void swappedForALinkWhileRemoved();
    void installationSwappedOnceHeld();
    void keptFileMetWhereAFolderWasListed();
    void foldersTheRemoverCannotLookInto_data();
    void foldersTheRemoverCannotLookInto();
    void deepTreesOnASmallStack_data();
    void deepTreesOnASmallStack();

private:
    // Runs the engine once the sandbox check has passed; a failed check fails the test.
    void run(EngineSandbox &sandbox, bool removeGameRes, bool removeUserData,
             const QStringList &extraPaths = {});
    // Every foreign entry the stager planted, plus `extra`, still there.
    void verifyForeignKept(const EngineSandbox &sandbox, const QStringList &extra = {},
                           const QStringList &extraKeys = {});
    // The removals that happen whatever the choices.
    // `installFiles`: the engine ran on the staged installation directory; `startMenu`: the
    // staged Start-menu folder was the engine's to remove.
    void verifyAlwaysRemoved(const EngineSandbox &sandbox, bool installFiles = true,
                             bool startMenu = true);

    // The progress values the engine reported during the last run, in order. init clears them.
    QList<int> m_progress;
    // Milliseconds between the engine's reports of 95 and 100 during the last run.
    qint64 m_pause = 0;
    // The log messages captured during the last run.
    QStringList m_log;
};

void tst_UnInstallEngine::init()
{
    // Race hooks capture a test's locals by reference. Clearing them here keeps a hook from being
    // called after the test that set it has ended.
    HeldFolder::setRaceHookForTest(nullptr);
    RemovalGuard::resetTestHooks();
    // Path comparison goes back to the case-sensitive rule. Only the row that tests other letter
    // case turns the Windows rule on.
    NativePath::setCaseInsensitiveForTest(false);
    ShellNotifyHook::reset();
    QDir::setCurrent(TestSandbox::current().root());
    m_progress.clear();
    m_log.clear();
}

// Runs the same reset after the test, so hooks and roots set by the last test function do not
// outlive it either.
void tst_UnInstallEngine::cleanup()
{
    init();
}

// QVERIFY macros only return from this helper. Every caller therefore checks
// QTest::currentTestFailed() after calling it, so a failed sandbox check stops the test before its
// checks run.
void tst_UnInstallEngine::run(EngineSandbox &sandbox, bool removeGameRes, bool removeUserData,
                              const QStringList &extraPaths)
{
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    // The paths the sandbox check must judge: the caller's extra paths plus every game path
    // recorded under the product key.
    QStringList paths = extraPaths;
    const RegistrySettings games(sandbox.stage().value(QStringLiteral("productKey")));
    // Every game path the engine will read, judged against the working directory as it would be.
    RegistrySettings key(sandbox.stage().value(QStringLiteral("productKey")));
    // Each child group of the product key may hold a GameInstallPath. Groups without one, or with
    // an empty value, add nothing.
    for (const QString &game : key.childGroups()) {
        key.beginGroup(game);
        const QString path = key.value(QStringLiteral("GameInstallPath")).toString();
        key.endGroup();
        if (!path.isEmpty())
            paths << path;
    }
    QRV_REQUIRE_ENGINE_SANDBOX(sandbox, paths);

    // Only these two choices are set; any other field of Choices keeps its default.
    UnInstallEngine::Choices choices;
    choices.removeGameRes = removeGameRes;
    choices.removeUserData = removeUserData;
    // The timer starts when 95 is reported and is read at 100, so m_pause measures the engine's
    // last step. verifyAlwaysRemoved then expects between 950 and 9999 ms.
    QElapsedTimer pause;
    // The capture exists before the run starts and is read after it ends, so it takes every
    // message the run writes.
    LogCapture log;
    // The installation path comes from DataCenter, not from the sandbox. Rows that redirect it
    // before calling run make the engine act on another folder.
    UnInstallEngine::run(DataCenter::instance()->installDir, choices, [&](int value) {
        if (value == 95)
            pause.start();
        if (value == 100)
            m_pause = pause.elapsed();
        m_progress << value;
    });
    m_log = log.messages();
}

// Every planted foreign file and desktop entry, the foreign application-data entry and the `extra`
// paths must still be present (a link counts even if it dangles). Every foreign registry entry and
// `extraKeys` entry must still exist. The first loss ends the check with its path.
void tst_UnInstallEngine::verifyForeignKept(const EngineSandbox &sandbox, const QStringList &extra,
                                            const QStringList &extraKeys)
{
    const StagedLauncher &stage = sandbox.stage();
    QStringList files = stage.list(QStringLiteral("foreignFiles"))
        + stage.list(QStringLiteral("foreignDesktop")) + extra;
    files << stage.value(QStringLiteral("foreignAppData"));
    for (const QString &file : qAsConst(files))
        QVERIFY2(present(file), qPrintable(QStringLiteral("lost: ") + file));
    for (const QString &key : stage.list(QStringLiteral("foreignKeys")) + extraKeys)
        QVERIFY2(EngineSandbox::registryEntryExists(key),
                 qPrintable(QStringLiteral("lost: ") + key));
}

// The removals that do not depend on the choices, plus the run's progress pattern, its pause and
// its one shell notification.
void tst_UnInstallEngine::verifyAlwaysRemoved(const EngineSandbox &sandbox, bool installFiles,
                                              bool startMenu)
{
    const StagedLauncher &stage = sandbox.stage();
    // The Start-menu folder is absent exactly when it was the engine's to remove. The path is
    // cleaned so that it names the entry itself, not something reached through a trailing
    // separator.
    QCOMPARE(present(QDir::cleanPath(stage.value(QStringLiteral("startMenuDir")))), !startMenu);
    // The autostart value is gone from the run key, and the uninstall entry is gone as a whole.
    QVERIFY(!RegistrySettings(stage.value(QStringLiteral("runKey")))
                 .contains(stage.value(QStringLiteral("runValue"))));
    QVERIFY(!EngineSandbox::registryEntryExists(stage.value(QStringLiteral("uninstallKey"))));
    // These fixed launcher files must be gone only when the engine ran on the staged installation.
    // The installation folder itself stays in every case.
    for (const char *file : {"config.ini", "launcher.exe", "vc_redist.x64.exe", "vcruntime140.dll",
                             "vcruntime140_1.dll", "gameicon.ico"}) {
        if (installFiles)
            QVERIFY2(!present(sandbox.installDir() + QLatin1Char('/') + QLatin1String(file)), file);
    }
    QVERIFY(QFileInfo(sandbox.installDir()).isDir());
    // The exact progress sequence, with no value missing, repeated or out of order.
    QCOMPARE(m_progress, QList<int>({20, 30, 40, 60, 75, 95, 100}));
    QVERIFY2(m_pause >= 950 && m_pause < 10000, qPrintable(QString::number(m_pause)));
    // Exactly one shell notification: an association change with ID-list flags and no items.
    const QList<ShellNotifyHook::Call> calls = ShellNotifyHook::calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().eventId, LONG(SHCNE_ASSOCCHANGED));
    QCOMPARE(calls.first().flags, UINT(SHCNF_IDLIST));
    QVERIFY(calls.first().itemsNull);
}

// All four combinations of the two choices, each row named by what it removes.
void tst_UnInstallEngine::choices_data()
{
    QTest::addColumn<bool>("removeGameRes");
    QTest::addColumn<bool>("removeUserData");
    QTest::newRow("keep both") << false << false;
    QTest::newRow("user data") << false << true;
    QTest::newRow("games and user data") << true << true;
    QTest::newRow("games only") << true << false;
}

// Staged from the demo configuration, the run removes the desktop links and the version folders in
// every row. The staged game and the games folder stay unless games are removed, and the user data
// folder and the product key stay unless user data is removed.
void tst_UnInstallEngine::choices()
{
    QFETCH(bool, removeGameRes);
    QFETCH(bool, removeUserData);
    EngineSandbox sandbox(QTest::currentDataTag(), StagedLauncher::demoConfig());
    run(sandbox, removeGameRes, removeUserData);
    // run() can only end itself on a failed sandbox check; this return keeps the checks below from
    // running on a sandbox the engine never touched.
    if (QTest::currentTestFailed())
        return;
    const StagedLauncher &stage = sandbox.stage();
    verifyForeignKept(sandbox);
    verifyAlwaysRemoved(sandbox);

    for (const QString &link : stage.list(QStringLiteral("desktopLinks")))
        QVERIFY2(!present(link), qPrintable(link));
    for (const QString &dir : stage.list(QStringLiteral("versionDirs")))
        QVERIFY2(!present(dir), qPrintable(dir));
    // Only the first staged game folder is checked; value(0) gives an empty path if the stage
    // lists none.
    const QString game = stage.list(QStringLiteral("gameDirs")).value(0);
    QCOMPARE(present(game), !removeGameRes);
    QCOMPARE(present(sandbox.installDir() + QStringLiteral("/games")), !removeGameRes);
    if (!removeGameRes)
        QVERIFY(QFile::exists(game + QStringLiteral("/data/level1.pak")));
    QCOMPARE(present(stage.value(QStringLiteral("userDataDir"))), !removeUserData);
    QCOMPARE(EngineSandbox::registryEntryExists(stage.value(QStringLiteral("productKey"))),
             !removeUserData);
    // formatted quotes the value, but the engine's line is expected to carry the bool unquoted, so
    // the quotes are stripped. For example, formatted("removeGameRes: ", "true") gives
    // `removeGameRes:  "true"`, which becomes `removeGameRes:  true`.
    QVERIFY(m_log.contains(formatted("removeGameRes: ", removeGameRes ? "true" : "false")
                               .replace(QLatin1Char('"'), QString())));
}

// Each row gives the package type, channel, sub-channel and primary game, and whether the
// launcher's and the game's desktop shortcuts are removed. In these rows the launcher's shortcut
// goes only for a launcher (not a package) with channel 1 and sub-channel 0 or 1.
void tst_UnInstallEngine::shortcuts_data()
{
    QTest::addColumn<bool>("packageType");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("subChannel");
    QTest::addColumn<QString>("primaryGame");
    QTest::addColumn<bool>("launcherRemoved");
    QTest::addColumn<bool>("gameRemoved");
    QTest::newRow("launcher, official, qrv game") << false << "1"
                                                  << "0"
                                                  << "qrvember" << true << false;
    QTest::newRow("launcher, official, other game") << false << "1"
                                                    << "1"
                                                    << "ember" << true << true;
    QTest::newRow("launcher, channel 1-3, qrv game") << false << "1"
                                                     << "3"
                                                     << "qrvember" << false << true;
    QTest::newRow("package, official, qrv game") << true << "1"
                                                 << "2"
                                                 << "qrvember" << false << false;
    QTest::newRow("package, official, other game") << true << "1"
                                                   << "0"
                                                   << "ember" << false << true;
    QTest::newRow("package, channel 2-0, qrv game") << true << "2"
                                                    << "0"
                                                    << "qrvember" << false << true;
}

// Each row's rules decide which of two fixed shortcut names the engine removes by name. Both are
// plain files, so a removal can only come from the name.
void tst_UnInstallEngine::shortcuts()
{
    QFETCH(bool, packageType);
    QFETCH(QString, channel);
    QFETCH(QString, subChannel);
    QFETCH(QString, primaryGame);
    QFETCH(bool, launcherRemoved);
    QFETCH(bool, gameRemoved);
    // The counter gives every row its own sandbox name, since the data tags hold commas and
    // blanks.
    static int row = 0;
    EngineSandbox sandbox(QStringLiteral("shortcuts-%1").arg(++row),
                          configWith({{"PackageType", packageType},
                                      {"Channel", channel},
                                      {"SubChannel", subChannel},
                                      {"PrimaryGame", primaryGame}}));
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    const QString launcherShortcut = desktop() + QStringLiteral("/Quorvane.lnk");
    const QString gameShortcut = desktop() + QStringLiteral("/Ember Saga.lnk");
    // Both shortcuts are made plain files, so neither can be recognised by the program it leads
    // to. Only the rules of the row can take them.
    plainShortcut(launcherShortcut);
    plainShortcut(gameShortcut);

    // User data is removed and games are kept, so the game shortcut's fate depends on the row's
    // rules alone.
    run(sandbox, false, true);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(!present(launcherShortcut), launcherRemoved);
    QCOMPARE(!present(gameShortcut), gameRemoved);
    verifyForeignKept(sandbox);
    verifyAlwaysRemoved(sandbox);
}

// An I18nName of an empty object gives an empty game name, so the game shortcut's path is the
// desktop followed by "/.lnk". With that file removed first, the engine's removal of it fails and
// must be logged as a failed removal.
void tst_UnInstallEngine::emptyGameNameIsLoggedAsFailedRemoval()
{
    EngineSandbox sandbox(QStringLiteral("empty-i18n"), configWith({{"I18nName", QJsonObject()}}));
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    // On a machine no shortcut has that name; the stager made one, as it names every shortcut.
    QFile::remove(desktop() + QStringLiteral("/.lnk"));
    run(sandbox, false, true);
    if (QTest::currentTestFailed())
        return;
    const QString path = desktop() + QStringLiteral("/.lnk");
    // The failure line must appear with the path quoted as the debug stream quotes it.
    const int at = m_log.indexOf(formatted("Failed to remove game shortcut: ", path));
    QVERIFY2(at >= 0, qPrintable(m_log.join(QLatin1Char('\n'))));
    // The line after the failure carries the error. It begins with two blanks before the quote:
    // one ends the text and the stream adds one.
    QVERIFY(m_log.value(at + 1).startsWith(QStringLiteral("Error:  \"")));
    verifyForeignKept(sandbox);
}

// The game's display name composes the game shortcut's file name: a name that reaches into
// another folder leaves whatever lies where it leads (the climb itself, or on Windows, where a
// backslash separates too, the folder it names) and is logged as refused.
void tst_UnInstallEngine::shortcutNameThatIsNotOneFileName_data()
{
    // The name is put between the desktop folder and ".lnk". With "..", the result is "...lnk",
    // one file name, so it is not refused and is removed.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    QTest::newRow("climbs with a slash") << "../x" << true;
    QTest::newRow("climbs with a backslash") << "..\\x" << true;
    QTest::newRow("into a folder") << "a/b" << true;
    QTest::newRow("into the documents") << "../Documents/Budget 2024" << true;
    QTest::newRow("dots only, one file name") << ".." << false;
}

// A game name that is not one file name must not reach past the desktop, and the refusal must be
// logged instead of a failed removal.
void tst_UnInstallEngine::shortcutNameThatIsNotOneFileName()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);
    static int row = 0;
    EngineSandbox sandbox(
        QStringLiteral("shortcut-name-%1").arg(++row),
        configWith({{"I18nName", QJsonObject {{"en-us", name}, {"zh-cn", name}}}}));
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    // The path the engine composes for the game shortcut from the desktop and the name.
    const QString composed = desktop() + QLatin1Char('/') + name + QStringLiteral(".lnk");
    QStringList foreign;
    // For a refused name, the user's own file is planted at every path the name may lead to. For
    // "../x", cleanPath turns the desktop path followed by "/../x.lnk" into x.lnk in the folder
    // above the desktop. removeDuplicates drops the second path where both spellings clean to the
    // same one.
    if (refused) {
        // The user's own files where the name leads, in place of what the stager linked there.
        foreign = QStringList {QDir::cleanPath(composed),
                               QDir::cleanPath(desktop() + QLatin1Char('/')
                                               + NativePath::toLocalPath(name)
                                               + QStringLiteral(".lnk"))};
        foreign.removeDuplicates();
        for (const QString &file : qAsConst(foreign)) {
            // Whatever the stager put there goes first, so the file written next holds only the
            // user's text.
            QFile::remove(file);
            QVERIFY(write(file, "mine\n"));
        }
    }
    // Before the run, the composed path names something, either the stager's entry or the user's
    // file, so its absence afterwards is the engine's doing.
    QVERIFY(present(composed));

    // The planted files may lie outside the desktop, so they are handed to the sandbox check as
    // well.
    run(sandbox, false, true, foreign);
    if (QTest::currentTestFailed())
        return;
    // The composed path survives exactly when the name was refused; the ".." row's shortcut goes.
    QCOMPARE(present(composed), refused);
    // Each planted file keeps its exact content, not only its name.
    for (const QString &file : qAsConst(foreign)) {
        QFile kept(file);
        QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(file));
        QCOMPARE(kept.readAll(), QByteArray("mine\n"));
    }
    // The refusal line is built the way the engine's debug stream writes it, with the path and the
    // name quoted.
    QString refusal;
    QDebug(&refusal) << "Removal refused:" << composed
                     << "the shortcut name is not one file name:" << name;
    refusal.chop(1); // the blank the stream puts after its last item
    QCOMPARE(m_log.contains(refusal), refused);
    // A refused name must not also be reported as a failed removal.
    QVERIFY(m_log.filter(QStringLiteral("Failed to remove game shortcut:")).isEmpty());
    // The launcher's shortcut goes in every row, whatever the game's name.
    QVERIFY(!present(desktop() + QStringLiteral("/Quorvane.lnk")));
    verifyForeignKept(sandbox, foreign);
    verifyAlwaysRemoved(sandbox);
}

// The desktop swapped for a link once it is held, the link leading to a folder that holds a
// shortcut of the same name: the shortcut goes from the held desktop, where it went, and the one
// the link leads to stays.
void tst_UnInstallEngine::shortcutRemovedFromTheHeldDesktop()
{
    // Only the launcher's shortcut is removed by name.
    EngineSandbox sandbox(QStringLiteral("shortcut-held-desktop"),
                          configWith({{"PackageType", false},
                                      {"Channel", "1"},
                                      {"SubChannel", "0"},
                                      {"PrimaryGame", "qrvember"}}));
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    // The real desktop, its name while moved aside, and a folder of the user's own that will stand
    // at the desktop's path.
    const QString folder = desktop();
    const QString moved = folder + QStringLiteral("-moved");
    const QString theirs = TestSandbox::current().path(QStringLiteral("theirs-desktop"));
    // The shortcut the engine should take is a plain file in the real desktop. A file of the same
    // name with other content lies in the user's folder.
    plainShortcut(folder + QStringLiteral("/Quorvane.lnk"));
    QVERIFY(write(theirs + QStringLiteral("/Quorvane.lnk"), "theirs\n"));
    bool swapped = false;
    // The hook runs for every folder held; it acts once, and only for the desktop. It moves the
    // held desktop aside and puts a link to the user's folder at its path, so the path text now
    // leads elsewhere while the engine still holds the moved folder.
    HeldFolder::setRaceHookForTest([&](const QString &path) {
        if (swapped || path != folder)
            return;
        swapped = QDir().rename(folder, moved) && QFile::link(theirs, folder);
    });
    // The desktop is put back however the test ends: the other tests use it.
    auto restore = qScopeGuard([&] {
        HeldFolder::setRaceHookForTest(nullptr);
        if (QFileInfo(folder).isSymLink() && QFile::remove(folder))
            QDir().rename(moved, folder);
    });

    // The user's folder and the moved desktop lie outside the places the sandbox check knows of,
    // so they are passed as extra paths.
    run(sandbox, false, true, {theirs, moved});
    // The hook captures locals of this function by reference, so it is cleared before any check
    // can end the test.
    HeldFolder::setRaceHookForTest(nullptr);
    // Proves the swap took place; without it, the checks below would pass with no race at all.
    QVERIFY(swapped);
    // The shortcut is gone from the folder the engine held, now at the moved path, while the one
    // in the user's folder keeps its content.
    QVERIFY(!present(moved + QStringLiteral("/Quorvane.lnk")));
    QFile kept(theirs + QStringLiteral("/Quorvane.lnk"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("theirs\n"));
    // Removing from the held folder must not fail and log a failed removal.
    QVERIFY(m_log.filter(QStringLiteral("Failed to remove shortcut:")).isEmpty());
}

// init left path comparison case-sensitive. "Launcher.exe" is therefore another name than the
// installation's "launcher.exe", and a desktop link to it must stay, while the stager's links go.
void tst_UnInstallEngine::linkToLauncherInOtherCaseIsKept()
{
    EngineSandbox sandbox(QStringLiteral("other-case-link"), StagedLauncher::demoConfig());
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    const QString link = desktop() + QStringLiteral("/Launcher upper.lnk");
    QVERIFY(QFile::link(sandbox.installDir() + QStringLiteral("/Launcher.exe"), link));
    run(sandbox, false, true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QFileInfo(link).isSymLink());
    for (const QString &l : sandbox.stage().list(QStringLiteral("desktopLinks")))
        QVERIFY2(!present(l), qPrintable(l));
}

// Which folders in the installation count as version folders is fixed by these names. Four
// dot-separated numbers, alone or followed by ".bak" or "-old", are swept. A prefix before them,
// an underscore after them, only three numbers or a leading dot keep the folder.
void tst_UnInstallEngine::versionDirectoryNames()
{
    EngineSandbox sandbox(QStringLiteral("version-names"), StagedLauncher::demoConfig());
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    const QStringList swept = {"2.3.0.12.bak", "2.3.0.12-old", "10.0.0.1"};
    const QStringList kept = {"app2.3.0.12", "2.3.0.12_old", "2.3.0", ".9.9.9.9"};
    // Every name gets a file two levels down, so a kept folder is proved kept with its contents,
    // not only its name.
    for (const QString &name : swept + kept)
        QVERIFY(
            write(sandbox.installDir() + QLatin1Char('/') + name + QStringLiteral("/sub/f.txt")));
    run(sandbox, false, true);
    if (QTest::currentTestFailed())
        return;
    for (const QString &name : swept)
        QVERIFY2(!present(sandbox.installDir() + QLatin1Char('/') + name), qPrintable(name));
    for (const QString &name : kept)
        QVERIFY2(QFile::exists(sandbox.installDir() + QLatin1Char('/') + name
                               + QStringLiteral("/sub/f.txt")),
                 qPrintable(name));
}

// A game recorded inside a version folder survives that folder's sweep whole, with its hidden
// files and its folder that holds only a hidden file. Everything else in the version folder goes.
void tst_UnInstallEngine::sparedGameInVersionDirectory()
{
    EngineSandbox sandbox(QStringLiteral("spared-game"), StagedLauncher::demoConfig());
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    const QString version = sandbox.installDir() + QStringLiteral("/2.3.0.12");
    const QString game = version + QStringLiteral("/games/G");
    // The game's files include a hidden one and a file inside a folder of its own, so the sweep
    // must keep a subtree, not single names.
    const QStringList gameFiles
        = {game + "/G.exe", game + "/data/a/b.pak", game + "/.hidden", game + "/empty/.keep"};
    for (const QString &file : gameFiles)
        QVERIFY(write(file));
    // A file beside the game in the same games folder, which must go.
    QVERIFY(write(version + QStringLiteral("/games/other.txt")));
    // The game path is recorded with native separators, as an installation would record it.
    setGamePath(sandbox, QDir::toNativeSeparators(game));

    run(sandbox, false, true);
    if (QTest::currentTestFailed())
        return;
    for (const QString &file : gameFiles)
        QVERIFY2(QFile::exists(file), qPrintable(file));
    QVERIFY(!present(version + QStringLiteral("/QRV.exe")));
    QVERIFY(!present(version + QStringLiteral("/resources")));
    QVERIFY(!present(version + QStringLiteral("/games/other.txt")));
    // After the sweep the version folder holds only the games folder, and the games folder only
    // the game.
    QCOMPARE(QDir(version).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"games"}));
    // The sweep logs the game's path in native separators.
    QVERIFY(m_log.contains(formatted("filePath: ", QDir::toNativeSeparators(game))));
    // The other version folder has no kept game and goes whole.
    QVERIFY(!present(sandbox.installDir() + QStringLiteral("/2.2.9.3")));
}

// A hidden file directly in one version folder does not keep that folder from going. A hidden
// folder deeper in another stays, while that folder's program and resource file go.
void tst_UnInstallEngine::hiddenEntriesInVersionDirectories()
{
    EngineSandbox sandbox(QStringLiteral("hidden"), StagedLauncher::demoConfig());
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    const QString direct = sandbox.installDir() + QStringLiteral("/2.2.9.3/.settings");
    const QString nested = sandbox.installDir() + QStringLiteral("/2.3.0.12/resources/.cache");
    QVERIFY(write(direct));
    QVERIFY(write(nested));
    run(sandbox, false, true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!present(sandbox.installDir() + QStringLiteral("/2.2.9.3")));
    QVERIFY(QFile::exists(nested));
    QVERIFY(!present(sandbox.installDir() + QStringLiteral("/2.3.0.12/QRV.exe")));
    QVERIFY(!present(sandbox.installDir() + QStringLiteral("/2.3.0.12/resources/ui.pak")));
}

// Every entry the sweep visits is logged with its path quoted as Qt's debug stream quotes it,
// whatever characters the name holds.
void tst_UnInstallEngine::sweepLinesAsTheDebugStreamWritesThem()
{
    // Each name is written directly in the version folder. The names hold a quote, a backslash, a
    // tab, percent signs, text outside ASCII and a control character.
    EngineSandbox sandbox(QStringLiteral("sweep-lines"), StagedLauncher::demoConfig());
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    const QString version = sandbox.installDir() + QStringLiteral("/2.3.0.12");
    const QStringList names = {"plain.txt",
                               "quote\".txt",
                               "back\\slash.txt",
                               "tab\there.txt",
                               "percent %s %1.txt",
                               QString::fromUtf8("caf\xc3\xa9.txt"),
                               QString::fromUtf8("\xe6\xb8\xb8\xe6\x88\x8f"),
                               "del\x7f.txt"};
    for (const QString &name : names)
        QVERIFY2(write(version + QLatin1Char('/') + name), qPrintable(name));
    run(sandbox, false, true);
    if (QTest::currentTestFailed())
        return;
    // Each expected line is built with formatted, so the escaping compared is Qt's own. Every such
    // file must also be gone after the run.
    for (const QString &name : names) {
        const QString line
            = formatted("filePath: ", QDir::toNativeSeparators(version + '/' + name));
        QVERIFY2(m_log.contains(line), qPrintable(line));
        QVERIFY(!present(version + QLatin1Char('/') + name));
    }
}

// The sweep acts on each name as the system listed it, also one that is no UTF-8 text.
void tst_UnInstallEngine::versionFolderEntriesThatAreNotUtf8()
{
    // The paths are handled as bytes throughout: a folder with an undecodable name holding two
    // files, and a file with an undecodable name inside the staged resources folder.
    EngineSandbox sandbox(QStringLiteral("not-utf8"), StagedLauncher::demoConfig());
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    const QByteArray version = QFile::encodeName(sandbox.installDir()) + "/2.3.0.12";
    const QByteArray folder = version + '/' + latin1Name;
    // Qt's removal of the sandbox names entries by their text, which misses these.
    const auto removeUndecodable = qScopeGuard([&] {
        if (rawPresent(version))
            HeldFolder::open(QFile::decodeName(version)).removeContents();
    });
    QVERIFY(makeRawFolder(folder));
    QVERIFY(writeRawFile(folder + "/epee.exe"));
    QVERIFY(writeRawFile(folder + "/save.dat"));
    // The resources folder is assumed staged; if it were missing, writing the file would fail the
    // test here.
    QVERIFY(writeRawFile(version + "/resources/\xc9t\xe9.pak"));
    run(sandbox, false, true);
    if (QTest::currentTestFailed())
        return;
    // The whole version folder must be gone, undecodable entries included.
    QVERIFY(!rawPresent(version));
    verifyForeignKept(sandbox);
}

// A games folder goes only when it holds no file. In these rows that means only empty folders or
// only hidden files. A file deep down, a link to a folder, a link loop or a game with an
// undecodable name keeps it, and a missing folder stays missing.
void tst_UnInstallEngine::gamesFolderWithoutFiles_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("removed");
    QTest::newRow("empty folders") << "dirs" << true;
    QTest::newRow("hidden files only") << "hidden" << true;
    QTest::newRow("a file deep down") << "file" << false;
    QTest::newRow("a link to a folder") << "link" << false;
    QTest::newRow("a link loop") << "loop" << false;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("a game whose name is not UTF-8") << "undecodable" << false;
}

void tst_UnInstallEngine::gamesFolderWithoutFiles()
{
    QFETCH(QString, content);
    QFETCH(bool, removed);
    // The content key is part of the sandbox name, so every row has its own sandbox.
    EngineSandbox sandbox(QStringLiteral("games-") + content, StagedLauncher::demoConfig());
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    const QString games = sandbox.installDir() + QStringLiteral("/games");
    const QString outside = sandbox.path(QStringLiteral("outside"));
    const QByteArray undecodable = QFile::encodeName(games) + '/' + latin1Name;
    // The staged games folder is replaced by an empty chain a/b, so each row's content alone
    // decides.
    QVERIFY(QDir(games).removeRecursively());
    QVERIFY(QDir().mkpath(games + QStringLiteral("/a/b")));
    // The folder the "link" row links to; it lies outside the games folder and must survive.
    QVERIFY(QDir().mkpath(outside));
    // Qt's removal of the sandbox names entries by their text, which misses this one.
    const auto removeUndecodable = qScopeGuard([&] {
        if (rawPresent(undecodable))
            HeldFolder::open(games).removeContents();
    });
    if (content == QLatin1String("hidden"))
        QVERIFY(write(games + QStringLiteral("/a/.hidden")));
    else if (content == QLatin1String("file"))
        QVERIFY(write(games + QStringLiteral("/a/b/f.pak")));
    else if (content == QLatin1String("link"))
        QVERIFY(QFile::link(outside, games + QStringLiteral("/a/outside")));
    else if (content == QLatin1String("loop"))
        QVERIFY(QFile::link(games, games + QStringLiteral("/a/loop")));
    else if (content == QLatin1String("missing"))
        QVERIFY(QDir(games).removeRecursively());
    else if (content == QLatin1String("undecodable"))
        QVERIFY(makeRawFolder(undecodable) && writeRawFile(undecodable + "/epee.exe")
                && writeRawFile(undecodable + "/save.dat"));

    run(sandbox, false, true);
    if (QTest::currentTestFailed())
        return;
    // In the missing row, the games folder must still be absent; the run must not create it.
    if (content == QLatin1String("missing"))
        QVERIFY(!present(games));
    else
        QCOMPARE(!present(games), removed);
    // The undecodable game's files must still be there byte for byte, not just some folder at the
    // games path.
    if (content == QLatin1String("undecodable"))
        QVERIFY(rawPresent(undecodable + "/epee.exe") && rawPresent(undecodable + "/save.dat"));
    // The folder a link led to must survive, so the link was never followed.
    QVERIFY(QFileInfo(outside).isDir());
}

// Each row gives the environment value, the package type, the user-data path the engine logs after
// APPDATA, and the last key of the launcher's registry path it logs. The production and pre values
// add no segment, an empty value adds an empty one, and a package adds a standalone level and the
// game and AppId at the end.
void tst_UnInstallEngine::userDataPath_data()
{
    QTest::addColumn<QString>("envValue");
    QTest::addColumn<bool>("packageType");
    QTest::addColumn<QString>("composed"); // after APPDATA
    QTest::addColumn<QString>("lastKey");
    QTest::newRow("production") << "production" << false << "\\Corvalith\\QRV//1_0"
                                << "1_0";
    QTest::newRow("pre") << "pre" << false << "\\Corvalith\\QRV//1_0"
                         << "1_0";
    QTest::newRow("empty") << "" << false << "\\Corvalith\\QRV\\//1_0"
                           << "1_0";
    QTest::newRow("test") << "test" << false << "\\Corvalith\\QRV\\test//1_0"
                          << "1_0";
    QTest::newRow("package") << "production" << true
                             << "\\Corvalith\\QRV\\standalone//1_0\\ember\\1001"
                             << "1001";
}

void tst_UnInstallEngine::userDataPath()
{
    QFETCH(QString, envValue);
    QFETCH(bool, packageType);
    QFETCH(QString, composed);
    QFETCH(QString, lastKey);
    // The data tag names the sandbox, so rows differ.
    EngineSandbox sandbox(QStringLiteral("userdata-") + QString::fromLatin1(QTest::currentDataTag()),
                          configWith({{"EnvValue", envValue}, {"PackageType", packageType}}));
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    const StagedLauncher &stage = sandbox.stage();
    const QString productKey = stage.value(QStringLiteral("productKey"));
    // Drops the last component of the product key. For a key a\b\c, the parts are a, b and c; c
    // goes and the parent is a\b.
    QStringList parts = productKey.split(QLatin1Char('\\'));
    parts.removeLast();
    const QString parentKey = parts.join(QLatin1Char('\\'));
    const QString sibling = parentKey + QStringLiteral("\\Sibling");
    // A value under a sibling of the product key; removing user data must take the product key
    // only, not its parent.
    RegistrySettings(sibling).setValue(QStringLiteral("kept"), QStringLiteral("yes"));

    run(sandbox, false, true);
    if (QTest::currentTestFailed())
        return;
    // The expected path is APPDATA followed by the row's composed part, written as the debug
    // stream quotes it.
    const QString path = qEnvironmentVariable("APPDATA") + composed;
    QVERIFY2(m_log.contains(formatted("appdata path: ", path)), qPrintable(m_log.join('\n')));
    QVERIFY(m_log.contains(formatted("launcher reg's last key: ", lastKey)));
    // The registry path logged is the product key's parent.
    QVERIFY(m_log.contains(formatted("launcherRegPath: ", parentKey)));
    QVERIFY(!present(stage.value(QStringLiteral("userDataDir"))));
    QVERIFY(!EngineSandbox::registryEntryExists(productKey));
    QVERIFY(EngineSandbox::registryEntryExists(sibling + QStringLiteral("\\kept")));
    verifyForeignKept(sandbox);
    verifyAlwaysRemoved(sandbox);
}

// Each row gives a setup, the choice to remove games, the foreign paths that must survive, the
// paths that must be gone, changes to the demo configuration and the installation's name. User
// data is always removed in these rows.
void tst_UnInstallEngine::adversarial_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("removeGameRes");
    // Foreign entries of the row (relative to the sandbox) that must survive.
    QTest::addColumn<QStringList>("foreign");
    // Targets of the row (relative to the sandbox) that must be gone.
    QTest::addColumn<QStringList>("gone");
    QTest::addColumn<QJsonObject>("config"); // changes to the demo configuration
    QTest::addColumn<QString>("installName");

    // Makes a setup that records a game path relative to the sandbox; an empty path records the
    // sandbox root itself.
    auto gamePath = [](const QString &relative) {
        return Setup([relative](EngineSandbox &s) {
            setGamePath(s, relative.isEmpty() ? s.root() : s.path(relative));
        });
    };
    QTest::newRow("game at the stand-in root") << Setup([](EngineSandbox &s) {
        write(s.path("fakeroot/etc/passwd"));
        RemovalGuard::setTestRoots({s.path("fakeroot")});
        setGamePath(s, s.path("fakeroot"));
    }) << true << QStringList {"fakeroot/etc/passwd"}
                                               << QStringList {"launcher/games"} << QJsonObject()
                                               << QStringLiteral("launcher");
    QTest::newRow("game at the home")
        << gamePath("home") << true << QStringList {"home/Desktop/shopping list.txt"}
        << QStringList {"launcher/games"} << QJsonObject() << QStringLiteral("launcher");
    QTest::newRow("game above the home")
        << gamePath("") << true
        << QStringList {"home/Desktop/shopping list.txt", "registry/HKEY_CURRENT_USER.ini"}
        << QStringList {"launcher/games"} << QJsonObject() << QStringLiteral("launcher");
    // Relative recorded game paths, judged against a working directory moved into the sandbox. A
    // folder whose name holds a backslash sits beside a real nested one, so neither spelling of
    // "games\ember" may remove anything. Nothing around the working directory may go either.
    for (const char *relative : {".", "..", "games\\ember", "games/ember"}) {
        QTest::newRow(qPrintable(QStringLiteral("game at \"%1\"").arg(relative)))
            << Setup([relative](EngineSandbox &s) {
                   write(s.path("cwd/deep/games/ember/save.dat"));
                   write(s.path("cwd/deep/games\\ember/save.dat"));
                   write(s.path("cwd/beside.txt"));
                   QDir::setCurrent(s.path("cwd/deep"));
                   setGamePath(s, QString::fromLatin1(relative));
               })
            << true
            << QStringList {"cwd/deep/games/ember/save.dat", "cwd/deep/games\\ember/save.dat",
                            "cwd/beside.txt"}
            << QStringList {"launcher/games"} << QJsonObject() << QStringLiteral("launcher");
    }
    // Without a usable APPDATA the user-data path has nothing to begin with; the staged user data
    // must stay untouched.
    QTest::newRow("APPDATA unset") << Setup([](EngineSandbox &) { qunsetenv("APPDATA"); }) << false
                                   << QStringList {"appdata/Corvalith/QRV/1_0/settings.json"}
                                   << QStringList {} << QJsonObject() << QStringLiteral("launcher");
    QTest::newRow("APPDATA empty")
        << Setup([](EngineSandbox &) { qputenv("APPDATA", ""); }) << false
        << QStringList {"appdata/Corvalith/QRV/1_0/settings.json"} << QStringList {}
        << QJsonObject() << QStringLiteral("launcher");
    // Links inside version folders, one directly in a folder and one deeper, go with their
    // folders, but the library they lead to stays.
    QTest::newRow("link in a version folder")
        << Setup([](EngineSandbox &s) {
               write(s.path("library/keep.pak"));
               QFile::link(s.path("library"), s.path("launcher/2.3.0.12/library-link"));
               QFile::link(s.path("library"), s.path("launcher/2.2.9.3/resources/deep-link"));
           })
        << false << QStringList {"library/keep.pak"}
        << QStringList {"launcher/2.3.0.12", "launcher/2.2.9.3"} << QJsonObject()
        << QStringLiteral("launcher");
    // A version-named entry that is a link to a folder goes as a link; its target's file stays.
    QTest::newRow("version folder that is a link") << Setup([](EngineSandbox &s) {
        write(s.path("library/keep.pak"));
        QFile::link(s.path("library"), s.path("launcher/9.9.9.9"));
    }) << true << QStringList {"library/keep.pak"} << QStringList {"launcher/9.9.9.9"}
                                                   << QJsonObject() << QStringLiteral("launcher");
    // The staged games folder is replaced by a link to another library; removing games takes the
    // link, never the other program.
    QTest::newRow("games folder that is a link") << Setup([](EngineSandbox &s) {
        write(s.path("library/other-game/game.exe"));
        QDir(s.path("launcher/games")).removeRecursively();
        QFile::link(s.path("library"), s.path("launcher/games"));
    }) << true << QStringList {"library/other-game/game.exe"}
                                                 << QStringList {"launcher/games"} << QJsonObject()
                                                 << QStringLiteral("launcher");
    // Each version folder is judged before anything in it is touched; only links to folders go.
    QTest::newRow("version folder the guard refuses")
        << Setup([](EngineSandbox &s) {
               // The guard refuses this version folder, so its note stays while the other version
               // folders go.
               write(s.path("launcher/9.9.9.9/notes.txt"));
               RemovalGuard::setTestSystemFolders({s.path("launcher/9.9.9.9")});
           })
        << false << QStringList {"launcher/9.9.9.9/notes.txt"}
        << QStringList {"launcher/2.3.0.12", "launcher/2.2.9.3"} << QJsonObject()
        << QStringLiteral("launcher");
    // A version-named link to a file is neither followed nor removed.
    QTest::newRow("version-named link to a file") << Setup([](EngineSandbox &s) {
        write(s.path("library/keep.pak"));
        QFile::link(s.path("library/keep.pak"), s.path("launcher/9.9.9.9"));
    }) << false << QStringList {"library/keep.pak", "launcher/9.9.9.9"}
                                                  << QStringList {"launcher/2.3.0.12"}
                                                  << QJsonObject() << QStringLiteral("launcher");
    // Two loops: one in the games folder leading back to itself, one in a version folder leading
    // up to the installation. Games are kept, so the game and the user's note beside the
    // installation must survive, while the version folder goes.
    QTest::newRow("link loop in the games folder") << Setup([](EngineSandbox &s) {
        QFile::link(s.path("launcher/games"), s.path("launcher/games/loop"));
        QFile::link(s.path("launcher"), s.path("launcher/2.3.0.12/up"));
    }) << false << QStringList {"launcher/games/ember/ember.exe", "launcher/my-notes.txt"}
                                                   << QStringList {"launcher/2.3.0.12"}
                                                   << QJsonObject() << QStringLiteral("launcher");
    // The recorded game path ends with a separator, yet it names the same folder, which stays
    // while the version folder's program goes.
    QTest::newRow("kept game with a trailing separator")
        << Setup([](EngineSandbox &s) {
               write(s.path("launcher/2.3.0.12/games/G/G.exe"));
               setGamePath(s, s.path("launcher/2.3.0.12/games/G/"));
           })
        << false << QStringList {"launcher/2.3.0.12/games/G/G.exe"}
        << QStringList {"launcher/2.3.0.12/QRV.exe"} << QJsonObject() << QStringLiteral("launcher");
    // With the Windows rule on, a path recorded in other letter case names the game folder and
    // keeps it.
    QTest::newRow("kept game in other letter case, Windows rule")
        << Setup([](EngineSandbox &s) {
               NativePath::setCaseInsensitiveForTest(true);
               write(s.path("launcher/2.3.0.12/games/G/G.exe"));
               setGamePath(s, s.path("LAUNCHER/2.3.0.12/Games/g"));
           })
        << false << QStringList {"launcher/2.3.0.12/games/G/G.exe"}
        << QStringList {"launcher/2.3.0.12/QRV.exe"} << QJsonObject() << QStringLiteral("launcher");
    // The installation path is redirected to the desktop, where user files carry the launcher's
    // file names and a version-form folder. None of them may go; adversarial() then skips the
    // installation-file check, as the path no longer matches the staged installation.
    QTest::newRow("installation directory is the desktop")
        << Setup([](EngineSandbox &s) {
               const QString d = desktop();
               for (const char *f : {"/launcher.exe", "/config.ini", "/gameicon.ico",
                                     "/1.0.0.1/report.doc", "/games/photo.jpg"})
                   write(d + QLatin1String(f));
               DataCenter::instance()->installDir = d;
               Q_UNUSED(s)
           })
        << false
        << QStringList {"home/Desktop/launcher.exe", "home/Desktop/config.ini",
                        "home/Desktop/gameicon.ico", "home/Desktop/1.0.0.1/report.doc",
                        "home/Desktop/games/photo.jpg"}
        << QStringList {} << QJsonObject() << QStringLiteral("launcher");
    // With an empty AppId, the product key ends with the separator before it. Chopping one
    // character gives the parent key, where a sibling product's key and its user data must
    // survive.
    QTest::newRow("package with an empty AppId beside a sibling")
        << Setup([](EngineSandbox &s) {
               const QString parent = s.stage().value("productKey").chopped(1);
               RegistrySettings(parent + QStringLiteral("\\2002"))
                   .setValue(QStringLiteral("QRVDeviceId"), QStringLiteral("sibling"));
               write(s.path("appdata/Corvalith/QRV/standalone/1_0/ember/2002/settings.json"));
           })
        << false << QStringList {"appdata/Corvalith/QRV/standalone/1_0/ember/2002/settings.json"}
        << QStringList {} << QJsonObject {{"PackageType", true}, {"AppId", ""}}
        << QStringLiteral("launcher");
    // Game folders judged as folders that go whole.
    QTest::newRow("game at the documents folder") << Setup([](EngineSandbox &s) {
        write(s.path("home/Documents/thesis.doc"));
        setGamePath(s, s.path("home/Documents"));
    }) << true << QStringList {"home/Documents/thesis.doc"}
                                                  << QStringList {"launcher/games"} << QJsonObject()
                                                  << QStringLiteral("launcher");
    QTest::newRow("game at the pictures folder, trailing separator")
        << Setup([](EngineSandbox &s) {
               write(s.path("home/Pictures/2023.07.14.1/beach.jpg"));
               setGamePath(s, s.path("home/Pictures/"));
           })
        << true << QStringList {"home/Pictures/2023.07.14.1/beach.jpg"}
        << QStringList {"launcher/games"} << QJsonObject() << QStringLiteral("launcher");
    // A game path recorded as the folder above the installation, which holds another program: only
    // the installation's games folder goes.
    QTest::newRow("game holding the installation") << Setup([](EngineSandbox &s) {
        write(s.path("Games/Other/other.exe"));
        setGamePath(s, s.installDir() + QStringLiteral("/.."));
    }) << true << QStringList {"Games/Other/other.exe", "Games/Quorvane/my-notes.txt"}
                                                   << QStringList {"Games/Quorvane/games"}
                                                   << QJsonObject()
                                                   << QStringLiteral("Games/Quorvane");
    // The game path reaches the installation through a link; the link and the user's note stay,
    // the games folder goes.
    QTest::newRow("game at the installation through a link") << Setup([](EngineSandbox &s) {
        QFile::link(s.path("Games"), s.path("games-link"));
        setGamePath(s, s.path("games-link/Quorvane"));
    }) << true << QStringList {"Games/Quorvane/my-notes.txt", "games-link"}
                                                             << QStringList {"Games/Quorvane/games"}
                                                             << QJsonObject()
                                                             << QStringLiteral("Games/Quorvane");
    QTest::newRow("game inside a stand-in system folder")
        << Setup([](EngineSandbox &s) {
               write(s.path("fakeusr/share/doc/bash/README"));
               RemovalGuard::setTestSystemFolders({s.path("fakeusr")});
               setGamePath(s, s.path("fakeusr/share/doc/bash"));
           })
        << true << QStringList {"fakeusr/share/doc/bash/README"} << QStringList {"launcher/games"}
        << QJsonObject() << QStringLiteral("launcher");
    QTest::newRow("game at a stand-in shared root") << Setup([](EngineSandbox &s) {
        write(s.path("fakeprograms/Other/other.exe"));
        RemovalGuard::setTestSharedRoots({s.path("fakeprograms")});
        setGamePath(s, s.path("fakeprograms"));
    }) << true << QStringList {"fakeprograms/Other/other.exe"}
                                                    << QStringList {"launcher/games"}
                                                    << QJsonObject() << QStringLiteral("launcher");
    QTest::newRow("game at another user's profile") << Setup([](EngineSandbox &s) {
        write(s.path("users/bob/.ssh/id_ed25519"));
        RemovalGuard::setTestProfilesFolders({s.path("users")});
        setGamePath(s, s.path("users/bob"));
    }) << true << QStringList {"users/bob/.ssh/id_ed25519"}
                                                    << QStringList {"launcher/games"}
                                                    << QJsonObject() << QStringLiteral("launcher");
    QTest::newRow("game inside another user's profile") << Setup([](EngineSandbox &s) {
        write(s.path("users/bob/Documents/thesis.odt"));
        RemovalGuard::setTestProfilesFolders({s.path("users")});
        setGamePath(s, s.path("users/bob/Documents"));
    }) << true << QStringList {"users/bob/Documents/thesis.odt"}
                                                        << QStringList {"launcher/games"}
                                                        << QJsonObject()
                                                        << QStringLiteral("launcher");
    // The installation path is redirected to the pictures folder, which holds files named like the
    // launcher's; none may go.
    QTest::newRow("installation directory is the pictures folder")
        << Setup([](EngineSandbox &) {
               const QString pictures
                   = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
               for (const char *f : {"/launcher.exe", "/gameicon.ico", "/2023.07.14.1/beach.jpg",
                                     "/games/photo.jpg"})
                   write(pictures + QLatin1String(f));
               DataCenter::instance()->installDir = pictures;
           })
        << false
        << QStringList {"home/Pictures/launcher.exe", "home/Pictures/gameicon.ico",
                        "home/Pictures/2023.07.14.1/beach.jpg", "home/Pictures/games/photo.jpg"}
        << QStringList {} << QJsonObject() << QStringLiteral("launcher");

    // Spared games, recognised through a link or another spelling of their path.
    QTest::newRow("kept game recorded through a link")
        << Setup([](EngineSandbox &s) {
               write(s.path("launcher/2.3.0.12/games/G/G.exe"));
               QFile::link(s.path("launcher/2.3.0.12/games/G"), s.path("game-link"));
               setGamePath(s, s.path("game-link"));
           })
        << false << QStringList {"launcher/2.3.0.12/games/G/G.exe", "game-link"}
        << QStringList {"launcher/2.3.0.12/QRV.exe"} << QJsonObject() << QStringLiteral("launcher");
    // The recorded path runs through a link to the installation; the game inside the version
    // folder is still recognised and kept.
    QTest::newRow("kept game recorded through a linked parent")
        << Setup([](EngineSandbox &s) {
               write(s.path("launcher/2.3.0.12/games/G/G.exe"));
               QFile::link(s.path("launcher"), s.path("launcher-link"));
               setGamePath(s, s.path("launcher-link/2.3.0.12/games/G"));
           })
        << false << QStringList {"launcher/2.3.0.12/games/G/G.exe"}
        << QStringList {"launcher/2.3.0.12/QRV.exe"} << QJsonObject() << QStringLiteral("launcher");
    // A kept game that is itself a version-named folder, recorded through a link or directly,
    // survives the sweep of version folders. The other version folder's program still goes.
    QTest::newRow("kept game that is a version folder, recorded through a link")
        << Setup([](EngineSandbox &s) {
               write(s.path("launcher/3.0.0.1/G.exe"));
               QFile::link(s.path("launcher/3.0.0.1"), s.path("game-link"));
               setGamePath(s, s.path("game-link"));
           })
        << false << QStringList {"launcher/3.0.0.1/G.exe", "game-link"}
        << QStringList {"launcher/2.3.0.12/QRV.exe"} << QJsonObject() << QStringLiteral("launcher");
    QTest::newRow("kept game that is a version folder")
        << Setup([](EngineSandbox &s) {
               write(s.path("launcher/3.0.0.1/G.exe"));
               setGamePath(s, s.path("launcher/3.0.0.1"));
           })
        << false << QStringList {"launcher/3.0.0.1/G.exe"}
        << QStringList {"launcher/2.3.0.12/QRV.exe"} << QJsonObject() << QStringLiteral("launcher");

    // A game recorded as one file inside a version folder, through a linked parent: only that file
    // stays, the rest of the version folder goes.
    QTest::newRow("kept game recorded as a file through a linked parent")
        << Setup([](EngineSandbox &s) {
               write(s.path("launcher/2.3.0.12/ember.pak"));
               QFile::link(s.path("launcher"), s.path("launcher-link"));
               setGamePath(s, s.path("launcher-link/2.3.0.12/ember.pak"));
           })
        << false << QStringList {"launcher/2.3.0.12/ember.pak"}
        << QStringList {"launcher/2.3.0.12/QRV.exe", "launcher/2.3.0.12/resources"} << QJsonObject()
        << QStringLiteral("launcher");
    // Only the kept names themselves: a sibling whose name begins with one goes.
    QTest::newRow("siblings whose names begin with a kept game's")
        << Setup([](EngineSandbox &s) {
               // Three entries whose names begin with the kept game's name; only the exact name
               // stays.
               write(s.path("launcher/2.3.0.12/ember/ember.exe"));
               write(s.path("launcher/2.3.0.12/ember-old/ember.exe"));
               write(s.path("launcher/2.3.0.12/ember.bak"));
               setGamePath(s, s.path("launcher/2.3.0.12/ember"));
           })
        << false << QStringList {"launcher/2.3.0.12/ember/ember.exe"}
        << QStringList {"launcher/2.3.0.12/ember-old", "launcher/2.3.0.12/ember.bak",
                        "launcher/2.3.0.12/QRV.exe"}
        << QJsonObject() << QStringLiteral("launcher");
    // A version folder whose name begins with the kept version-named game's goes, as does the
    // staged version folder.
    QTest::newRow("version folder beside a kept game that is a version folder")
        << Setup([](EngineSandbox &s) {
               write(s.path("launcher/3.0.0.1/G.exe"));
               write(s.path("launcher/3.0.0.1-old/G.exe"));
               setGamePath(s, s.path("launcher/3.0.0.1"));
           })
        << false << QStringList {"launcher/3.0.0.1/G.exe"}
        << QStringList {"launcher/3.0.0.1-old", "launcher/2.3.0.12"} << QJsonObject()
        << QStringLiteral("launcher");
    // A game beside the installation whose path text begins with the installation's: it is
    // not inside the installation, nor are the installation's version folders inside it.
    QTest::newRow("kept game beside the installation, its path continuing the installation's")
        << Setup([](EngineSandbox &s) {
               write(s.path("Games/Quorvane-2.3.0.12/game.exe"));
               setGamePath(s, s.path("Games/Quorvane-2.3.0.12"));
           })
        << false << QStringList {"Games/Quorvane-2.3.0.12/game.exe"}
        << QStringList {"Games/Quorvane/2.3.0.12"} << QJsonObject()
        << QStringLiteral("Games/Quorvane");
    // With games removed, a registered game beside the installation goes, together with the
    // installation's games folder, but the user's note in the installation stays.
    QTest::newRow("game beside the installation, its path continuing the installation's")
        << Setup([](EngineSandbox &s) {
               write(s.path("Games/Quorvane2/game.exe"));
               setGamePath(s, s.path("Games/Quorvane2"));
           })
        << true << QStringList {"Games/Quorvane/my-notes.txt"}
        << QStringList {"Games/Quorvane2", "Games/Quorvane/games"} << QJsonObject()
        << QStringLiteral("Games/Quorvane");
    // The games folder is never followed: a link in its place is no folder without files.
    QTest::newRow("games kept, the games folder a link to folders without files")
        << Setup([](EngineSandbox &s) {
               QDir(s.path("launcher/games")).removeRecursively();
               QDir().mkpath(s.path("library/empty-game/saves"));
               QFile::link(s.path("library"), s.path("launcher/games"));
           })
        << false << QStringList {"launcher/games", "library/empty-game/saves"}
        << QStringList {"launcher/2.3.0.12"} << QJsonObject() << QStringLiteral("launcher");

    // Levels composed from the configuration stay one folder name each.
    QTest::newRow("StartMenuDir climbing into the documents")
        << Setup([](EngineSandbox &s) { write(s.path("home/Documents/thesis/chapter1.doc")); })
        << false << QStringList {"home/Documents/thesis/chapter1.doc"} << QStringList {}
        << QJsonObject {{"StartMenuDir", "../../home/Documents/thesis"}}
        << QStringLiteral("launcher");
    // Start-menu names of two levels, split by a backslash or a slash; a foreign entry in the
    // applications folder must stay.
    QTest::newRow("StartMenuDir nested")
        << Setup([](EngineSandbox &) {}) << false << QStringList {} << QStringList {}
        << QJsonObject {{"StartMenuDir", "Corvalith\\Quorvane"}} << QStringLiteral("launcher");
    QTest::newRow("StartMenuDir nested with a slash")
        << Setup([](EngineSandbox &s) {
               write(s.path("home/.local/share/applications/other.desktop"));
           })
        << false << QStringList {"home/.local/share/applications/other.desktop"} << QStringList {}
        << QJsonObject {{"StartMenuDir", "Corvalith/Quorvane"}} << QStringLiteral("launcher");
    // AppId "." beside a sibling product: the parent key is taken up to the last backslash, and
    // the sibling's key and data must survive.
    QTest::newRow("package with AppId \".\" beside a sibling")
        << Setup([](EngineSandbox &s) {
               const QString key = s.stage().value("productKey");
               RegistrySettings(key.left(key.lastIndexOf(QLatin1Char('\\')))
                                + QStringLiteral("\\2002"))
                   .setValue(QStringLiteral("QRVDeviceId"), QStringLiteral("sibling"));
               write(s.path("appdata/Corvalith/QRV/standalone/1_0/ember/2002/settings.json"));
           })
        << false << QStringList {"appdata/Corvalith/QRV/standalone/1_0/ember/2002/settings.json"}
        << QStringList {} << QJsonObject {{"PackageType", true}, {"AppId", "."}}
        << QStringLiteral("launcher");
    // Each with what its path would name without the rule.
    const struct
    {
        const char *field;
        const char *value;
        const char *named;
    } levels[] = {{"CompanyName", "..", "QRV/1_0/keep.json"},
                  {"ProductName", ".", "appdata/Corvalith/1_0/keep.json"},
                  {"EnvValue", ".", "appdata/Corvalith/QRV/1_0/keep.json"},
                  {"Channel", "..", "appdata/Corvalith/QRV/.._0/settings.json"},
                  {"SubChannel", "..", "appdata/Corvalith/QRV/1_../settings.json"}};
    for (const auto &level : levels) {
        const QString named = QString::fromLatin1(level.named);
        // Each row is named by its field and value, and the planted file must survive the run.
        QTest::newRow(qPrintable(QStringLiteral("%1 \"%2\"").arg(level.field, level.value)))
            << Setup([named](EngineSandbox &s) { write(s.path(named)); }) << false
            << QStringList {named} << QStringList {} << QJsonObject {{level.field, level.value}}
            << QStringLiteral("launcher");
    }
    // An installation name with blanks, percent signs, an ampersand, exclamation marks, brackets
    // and text outside ASCII; its games folder must still go.
    QTest::newRow("installation directory with awkward characters")
        << Setup([](EngineSandbox &) {}) << true << QStringList {}
        << QStringList {"Q R V %PATH% & !x! (1) [2] Überspiel 游戏/games"} << QJsonObject()
        << QStringLiteral("Q R V %PATH% & !x! (1) [2] Überspiel 游戏");
}

void tst_UnInstallEngine::adversarial()
{
    QFETCH(Setup, setup);
    QFETCH(bool, removeGameRes);
    QFETCH(QStringList, foreign);
    QFETCH(QStringList, gone);
    QFETCH(QJsonObject, config);
    QFETCH(QString, installName);
    // The counter gives each row its own sandbox, as the row names hold quotes and path text.
    static int row = 0;
    EngineSandbox sandbox(QStringLiteral("adversarial-%1").arg(++row), configWith(config),
                          installName);
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    // The setup runs after the sandbox is valid, so it can rely on the staged installation and
    // registry.
    setup(sandbox);
    QStringList foreignPaths;
    // Every foreign path must exist before the run, so a setup that failed to plant one fails here
    // instead of passing later.
    for (const QString &f : qAsConst(foreign)) {
        foreignPaths << sandbox.path(f);
        QVERIFY2(present(sandbox.path(f)), qPrintable(f));
    }
    // With APPDATA unset the user-data path would begin at the root: nothing may be there.
    if (qEnvironmentVariable("APPDATA").isEmpty())
        QVERIFY(!present(QStringLiteral("/Corvalith")));

    // User data is removed in every row; only the games choice varies.
    run(sandbox, removeGameRes, true);
    if (QTest::currentTestFailed())
        return;
    verifyForeignKept(sandbox, foreignPaths);
    for (const QString &g : qAsConst(gone))
        QVERIFY2(!present(sandbox.path(g)), qPrintable(g));
    // The staged Start-menu folder is the engine's to remove, unless its name climbs out of the
    // Start menu or the folder above it became a link: then its path names the user's folder.
    const bool menuClimbs = config.value(QLatin1String("StartMenuDir")).toString().contains("..");
    const QString menu = QDir::cleanPath(sandbox.stage().value(QStringLiteral("startMenuDir")));
    const bool menuKept = menuClimbs || QFileInfo(QFileInfo(menu).path()).isSymLink();
    // The installation files are checked only while DataCenter still points at the staged
    // installation; the desktop and pictures rows redirect it.
    verifyAlwaysRemoved(sandbox, DataCenter::instance()->installDir == sandbox.installDir(),
                        !menuKept);
    const QString productKey = sandbox.stage().value("productKey");
    // Rows that set AppId keep a sibling key under the product key's parent, and that key's value
    // must still be there; every other row removes the product key.
    if (!config.contains(QLatin1String("AppId")))
        QVERIFY(!EngineSandbox::registryEntryExists(productKey));
    else
        QVERIFY(EngineSandbox::registryEntryExists(
            productKey.left(productKey.lastIndexOf(QLatin1Char('\\')))
            + QStringLiteral("\\2002\\QRVDeviceId")));
}

// Folders a user moved to another drive, a link left at the old path: what the engine removes is
// removed where it really lies, nothing else goes, and a link that goes has its line.
void tst_UnInstallEngine::movedFolders_data()
{
    // Each row gives a setup that moves folders, the games choice, the link path the run is
    // started through (empty: the staged path), the paths gone and kept, and the lines the log
    // must hold.
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("removeGameRes");
    QTest::addColumn<QString>("startedThrough"); // the installation's path the run is given
    QTest::addColumn<QStringList>("gone"); // relative to the sandbox
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QStringList>("lines"); // "%1" is the sandbox
    QTest::addColumn<QJsonObject>("config");

    // Moves `from` to `to` (relative to the sandbox) and leaves a link to it at `from`.
    static const auto move = [](EngineSandbox &s, const QString &from, const QString &to) {
        QDir().mkpath(QFileInfo(s.path(to)).path());
        if (!QDir().rename(s.path(from), s.path(to)) || !QFile::link(s.path(to), s.path(from)))
            qFatal("cannot move %s", qPrintable(from));
    };
    // The installation is moved and the run started through the link at its old path. The contents
    // go where they really lie, while the link and the user's note stay.
    QTest::newRow("the installation folder, started through the link")
        << Setup([](EngineSandbox &s) { move(s, "launcher", "D/launcher"); }) << true
        << "launcher"
        << QStringList {"D/launcher/config.ini", "D/launcher/launcher.exe", "D/launcher/2.3.0.12",
                        "D/launcher/2.2.9.3", "D/launcher/games"}
        << QStringList {"D/launcher/my-notes.txt", "launcher"} << QStringList {} << QJsonObject();
    // With the games folder moved, the link goes with its own line and the game in the moved
    // folder goes, but another program beside it stays.
    QTest::newRow("the games folder, a game through it and another program's beside it")
        << Setup([](EngineSandbox &s) {
               move(s, "launcher/games", "D/Games");
               write(s.path("D/Games/other/other.exe"));
           })
        << true << QString() << QStringList {"D/Games/ember", "launcher/games"}
        << QStringList {"D/Games/other/other.exe"}
        << QStringList {"Removed as a link: \"%1/launcher/games\" leading to \"%1/D/Games\""}
        << QJsonObject();
    // A registered game moved out of the installation: the link and the folder it leads to go
    // together, the drive folder above stays.
    QTest::newRow("a registered game inside the installation")
        << Setup([](EngineSandbox &s) { move(s, "launcher/games/ember", "D/ember"); }) << true
        << QString() << QStringList {"D/ember", "launcher/games"} << QStringList {"D"}
        << QStringList {"Removed with the folder it leads to, the link: "
                        "\"%1/launcher/games/ember\" leading to \"%1/D/ember\""}
        << QJsonObject();
    // A registered game reached through a link in a library: both go, and so does nothing else in
    // the library.
    QTest::newRow("a registered game outside the installation")
        << Setup([](EngineSandbox &s) {
               write(s.path("D/ember/ember.exe"));
               write(s.path("library/other/other.exe"));
               QFile::link(s.path("D/ember"), s.path("library/ember"));
               setGamePath(s, QDir::toNativeSeparators(s.path("library/ember")));
           })
        << true << QString() << QStringList {"D/ember", "library/ember"}
        << QStringList {"library/other/other.exe", "D"}
        << QStringList {"Removed with the folder it leads to, the link: \"%1/library/ember\" "
                        "leading to \"%1/D/ember\""}
        << QJsonObject();
    // Games are kept, so the game reached through a link in a version folder stays with its link,
    // while the version folder's program goes.
    QTest::newRow("a registered game kept, its link and folder spared")
        << Setup([](EngineSandbox &s) {
               write(s.path("D/ember/ember.exe"));
               QDir().mkpath(s.path("launcher/2.3.0.12/games"));
               QFile::link(s.path("D/ember"), s.path("launcher/2.3.0.12/games/ember"));
               setGamePath(s, QDir::toNativeSeparators(s.path("launcher/2.3.0.12/games/ember")));
           })
        << false << QString() << QStringList {"launcher/2.3.0.12/QRV.exe"}
        << QStringList {"D/ember/ember.exe", "launcher/2.3.0.12/games/ember"} << QStringList {}
        << QJsonObject();
    // A level above the user data is moved. Only the user-data folder goes; the levels above,
    // another program's data and the link stay.
    QTest::newRow("a level of the user data")
        << Setup([](EngineSandbox &s) {
               move(s, "appdata/Corvalith", "D/Corvalith");
               write(s.path("D/Corvalith/Other/keep.json"));
           })
        << false << QString() << QStringList {"D/Corvalith/QRV/1_0"}
        << QStringList {"D/Corvalith/QRV", "D/Corvalith/Other/keep.json", "appdata/Corvalith"}
        << QStringList {} << QJsonObject();
    QTest::newRow("the user-data folder")
        << Setup([](EngineSandbox &s) { move(s, "appdata/Corvalith/QRV/1_0", "D/userdata"); })
        << false << QString() << QStringList {"D/userdata", "appdata/Corvalith/QRV/1_0"}
        << QStringList {"appdata/Corvalith/QRV", "D"}
        << QStringList {"Removed with the folder it leads to, the link: "
                        "\"%1/appdata/Corvalith/QRV/1_0\" leading to \"%1/D/userdata\""}
        << QJsonObject();
    // A user-data folder that is a link leading nowhere goes as a link, with its own line.
    QTest::newRow("the user-data folder, a link that leads nowhere")
        << Setup([](EngineSandbox &s) {
               QDir(s.path("appdata/Corvalith/QRV/1_0")).removeRecursively();
               QFile::link(s.path("D/gone"), s.path("appdata/Corvalith/QRV/1_0"));
           })
        << false << QString() << QStringList {"appdata/Corvalith/QRV/1_0"}
        << QStringList {"appdata/Corvalith/QRV"}
        << QStringList {"Removed as a link, it leads to no folder: "
                        "\"%1/appdata/Corvalith/QRV/1_0\" leading to \"%1/D/gone\""}
        << QJsonObject();
    // A level above a nested Start-menu folder is moved: the Start-menu folder goes where it lies,
    // another program's entry and the link stay.
    QTest::newRow("a level of the Start-menu folder")
        << Setup([](EngineSandbox &s) {
               move(s, "xdg-data/applications/Corvalith", "D/menu");
               write(s.path("D/menu/Other program.lnk"));
           })
        << false << QString() << QStringList {"D/menu/Quorvane"}
        << QStringList {"D/menu/Other program.lnk", "xdg-data/applications/Corvalith"}
        << QStringList {} << QJsonObject {{"StartMenuDir", "Corvalith\\Quorvane"}};
    // The Start-menu folder itself is moved: its link and the folder go, another entry on the same
    // drive folder stays.
    QTest::newRow("the Start-menu folder")
        << Setup([](EngineSandbox &s) {
               move(s, "xdg-data/applications/Quorvane", "D/menu");
               write(s.path("D/other.lnk"));
           })
        << false << QString() << QStringList {"D/menu", "xdg-data/applications/Quorvane"}
        << QStringList {"D/other.lnk"}
        << QStringList {"Removed with the folder it leads to, the link: "
                        "\"%1/xdg-data/applications/Quorvane\" leading to \"%1/D/menu\""}
        << QJsonObject();
}

void tst_UnInstallEngine::movedFolders()
{
    QFETCH(Setup, setup);
    QFETCH(bool, removeGameRes);
    QFETCH(QString, startedThrough);
    QFETCH(QStringList, gone);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, lines);
    QFETCH(QJsonObject, config);
    static int row = 0;
    EngineSandbox sandbox(QStringLiteral("moved-%1").arg(++row), configWith(config));
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    // The Start-menu folder must exist before the setup, so the rows that move it have a real
    // folder to move.
    QVERIFY(QFileInfo(sandbox.stage().value(QStringLiteral("startMenuDir"))).isDir());
    setup(sandbox);
    QStringList keptPaths;
    for (const QString &k : qAsConst(kept)) {
        keptPaths << sandbox.path(k);
        // Both the kept and the gone paths must exist before the run, so a gone path's absence
        // afterwards is the engine's doing.
        QVERIFY2(present(sandbox.path(k)), qPrintable(k));
    }
    for (const QString &g : qAsConst(gone))
        QVERIFY2(present(sandbox.path(g)), qPrintable(g));
    // Only the row that starts through the link changes the path the engine is given.
    if (!startedThrough.isEmpty())
        DataCenter::instance()->installDir = sandbox.path(startedThrough);

    // The drive folder lies outside the places the sandbox check knows of, so it is passed as an
    // extra path.
    run(sandbox, removeGameRes, true, {sandbox.path("D")});
    if (QTest::currentTestFailed())
        return;
    for (const QString &g : qAsConst(gone))
        QVERIFY2(!present(sandbox.path(g)), qPrintable(g));
    verifyForeignKept(sandbox, keptPaths);
    // Each expected line names sandbox paths through "%1". On failure every line holding "Remov"
    // is shown, which takes in both removal and refusal lines.
    for (const QString &line : qAsConst(lines)) {
        const QString expected = line.arg(sandbox.root());
        QVERIFY2(m_log.contains(expected),
                 qPrintable(expected + QStringLiteral("\nnot in:\n")
                            + m_log.filter(QStringLiteral("Remov")).join('\n')));
    }
    // No moved folder may be refused; each row's removals are allowed ones.
    QVERIFY2(m_log.filter(QStringLiteral("Removal refused:")).isEmpty(),
             qPrintable(m_log.join('\n')));
    verifyAlwaysRemoved(sandbox);
}

// A link at an anchor that another process turns, over and over while the run goes on, between
// a folder the guard allows and one it refuses: the allowed one may go, nothing of the refused
// one ever does.
void tst_UnInstallEngine::anchorFlippingToARefusedFolder_data()
{
    // Each row gives the link path that flips, the folder it leads to every other turn, and
    // whether it is recorded as a game path.
    QTest::addColumn<QString>("anchor"); // the link, relative to the sandbox
    QTest::addColumn<QString>("refused"); // the folder it leads to in turn
    QTest::addColumn<bool>("game");
    QTest::newRow("a game folder and another user's profile")
        << "library/ember"
        << "users/bob" << true;
    QTest::newRow("the user-data folder and the documents")
        << "appdata/Corvalith/QRV/1_0"
        << "home/Documents" << false;
    QTest::newRow("the installation's games folder's game and the pictures")
        << "launcher/games/ember"
        << "home/Pictures" << true;
}

void tst_UnInstallEngine::anchorFlippingToARefusedFolder()
{
    QFETCH(QString, anchor);
    QFETCH(QString, refused);
    QFETCH(bool, game);
    static int row = 0;
    EngineSandbox sandbox(QStringLiteral("flipping-%1").arg(++row), configWith({}));
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    // Profiles under the sandbox's users folder become ones the guard refuses, so the first row's
    // target is refused.
    RemovalGuard::setTestProfilesFolders({sandbox.path("users")});
    // Two files in the refused folder, one a level down, both of which must survive however the
    // flips fall.
    const QStringList refusedFiles
        = {sandbox.path(refused + "/secret.txt"), sandbox.path(refused + "/deep/notes.txt")};
    for (const QString &file : refusedFiles)
        QVERIFY(write(file));
    const QString link = sandbox.path(anchor);
    const QString allowed = sandbox.path("D/allowed");
    QVERIFY(write(allowed + QStringLiteral("/data.pak")));
    // Whatever the stager put at the anchor is removed, so the link can take its place.
    QVERIFY(QDir(link).removeRecursively());
    QVERIFY(QDir().mkpath(QFileInfo(link).path()));
    QVERIFY(QFile::link(allowed, link));
    // For the game rows, the link is what the engine reads as a recorded game path.
    if (game)
        setGamePath(sandbox, QDir::toNativeSeparators(link));
    // A second link beside the anchor, to the refused folder, with which the anchor swaps names.
    const QString other = link + QStringLiteral(".flip");
    QVERIFY(QFile::link(sandbox.path(refused), other));
    QRV_REQUIRE_IN_SANDBOX((QStringList {link, other, allowed}));
    // Exchanged with one atomic rename, as a racing process would do it, until the run ends.
    std::atomic<bool> stop {false};
    std::atomic<int> flips {0};
    QScopedPointer<QThread> flipper(QThread::create([&] {
        const QByteArray a = QFile::encodeName(link);
        const QByteArray b = QFile::encodeName(other);
        // Each exchange swaps the two names in one step, so the anchor always names one of the two
        // links, never nothing. A failed exchange just tries again, and only successful ones are
        // counted.
        while (!stop.load()) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE)
                == 0)
                ++flips;
        }
    }));
    flipper->start();
    // Games and user data are both removed while the thread keeps flipping; the links and the
    // allowed folder are passed to the sandbox check.
    run(sandbox, true, true, {link, other, allowed});
    // run() returns even when its check fails, so the thread is always stopped and joined before
    // the locals it uses go away.
    stop.store(true);
    flipper->wait();
    if (QTest::currentTestFailed())
        return;
    // At least one exchange must have happened, or the run did not race at all.
    QVERIFY(flips.load() > 0);
    for (const QString &file : refusedFiles)
        QVERIFY2(QFile::exists(file), qPrintable(file));
    verifyForeignKept(sandbox, refusedFiles);
}

// A desktop link made through a link above the installation names the launcher by another path
// text than the one the program runs from: it is recognised by the file it leads to.
void tst_UnInstallEngine::desktopLinkThroughALinkAboveTheInstallation()
{
    // The installation lies under a folder reached through a link, so the desktop link names the
    // launcher by other path text. It must still be recognised and removed, while a link to a copy
    // of the launcher with the same file name stays.
    EngineSandbox sandbox(QStringLiteral("desktop-through-link"), configWith({}),
                          QStringLiteral("D/Games/Quorvane"));
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    QVERIFY(QFile::link(sandbox.path("D/Games"), sandbox.path("Games")));
    const QString throughLink = desktop() + QStringLiteral("/Quorvane (Games).lnk");
    QVERIFY(QFile::link(sandbox.path("Games/Quorvane/launcher.exe"), throughLink));
    const QString toCopy = desktop() + QStringLiteral("/Copy of the launcher.lnk");
    QVERIFY(write(sandbox.path("D/copy/launcher.exe")));
    QVERIFY(QFile::link(sandbox.path("D/copy/launcher.exe"), toCopy));
    run(sandbox, false, true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!present(throughLink));
    QVERIFY(QFileInfo(toCopy).isSymLink());
    for (const QString &l : sandbox.stage().list(QStringLiteral("desktopLinks")))
        QVERIFY2(!present(l), qPrintable(l));
    verifyForeignKept(sandbox);
}

void tst_UnInstallEngine::swappedForALinkWhileRemoved_data()
{
    // The remover names the folder `trigger` (relative to the sandbox) just before it acts on it;
    // at that moment `swapped` is moved aside and a link to the user's thesis takes its place,
    // as a racing process would do it.
    QTest::addColumn<QString>("trigger");
    // Each row gives the folder whose hold triggers the swap, the folder swapped, the games
    // choice, the registered game folder and changes to the configuration. Mostly the trigger is
    // the folder swapped; in the last rows a removal's parent is swapped when the removal itself
    // is held.
    QTest::addColumn<QString>("swapped");
    QTest::addColumn<bool>("removeGameRes");
    QTest::addColumn<QString>("game"); // the registered game folder, relative to the sandbox
    QTest::addColumn<QJsonObject>("config"); // changes to the demo configuration
    const QString library = QStringLiteral("library/ember");
    QTest::newRow("a version folder's subfolder")
        << "launcher/2.3.0.12/resources"
        << "launcher/2.3.0.12/resources" << false << library << QJsonObject();
    QTest::newRow("a game folder") << "library/ember"
                                   << "library/ember" << true << library << QJsonObject();
    QTest::newRow("a game folder's subfolder")
        << "library/ember/data"
        << "library/ember/data" << true << library << QJsonObject();
    QTest::newRow("the user data")
        << "appdata/Corvalith/QRV/1_0"
        << "appdata/Corvalith/QRV/1_0" << false << library << QJsonObject();
    QTest::newRow("a subfolder of the user data")
        << "appdata/Corvalith/QRV/1_0/logs"
        << "appdata/Corvalith/QRV/1_0/logs" << false << library << QJsonObject();
    QTest::newRow("the games folder") << "launcher/games"
                                      << "launcher/games" << true << library << QJsonObject();
    QTest::newRow("a parent of a game folder") << "library/ember"
                                               << "library" << true << library << QJsonObject();
    // The folder above a removal, swapped the moment the engine first holds it.
    QTest::newRow("the games folder, above a game in it")
        << "launcher/games"
        << "launcher/games" << true << "launcher/games/ember" << QJsonObject();
    QTest::newRow("the folder above the user data")
        << "appdata/Corvalith/QRV/1_0"
        << "appdata/Corvalith/QRV" << false << library << QJsonObject();
    QTest::newRow("the folder above the Start-menu folder")
        << "xdg-data/applications/Corvalith/Quorvane"
        << "xdg-data/applications/Corvalith" << false << library
        << QJsonObject {{"StartMenuDir", "Corvalith\\Quorvane"}};
}

// When the remover holds the trigger folder, the swapped folder moves aside and a link to the
// user's thesis takes its place. The thesis must survive whole, and the launcher's files must be
// gone from where the folder was moved.
void tst_UnInstallEngine::swappedForALinkWhileRemoved()
{
    QFETCH(QString, trigger);
    QFETCH(QString, swapped);
    QFETCH(bool, removeGameRes);
    QFETCH(QString, game);
    QFETCH(QJsonObject, config);
    static int row = 0;
    EngineSandbox sandbox(QStringLiteral("swapped-%1").arg(++row), configWith(config));
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    // The game (a second one beside the installation, or the staged one), and the thesis the
    // links lead to; it holds a folder of every name a swapped path continues with.
    const QStringList launcherFiles = {game + "/ember.exe", game + "/data/level1.pak"};
    for (const QString &file : launcherFiles)
        QVERIFY(write(sandbox.path(file)));
    setGamePath(sandbox, QDir::toNativeSeparators(sandbox.path(game)));
    const QString thesis = sandbox.path("home/Documents/thesis");
    QStringList foreign;
    // The thesis holds a folder for every name a swapped path continues with. When the library is
    // swapped, the path continues with ember/data, which leads to the thesis's
    // ember/data/chapter3.txt.
    for (const char *file :
         {"chapter1.txt", "ember/chapter2.txt", "ember/data/chapter3.txt", "resources/chapter4.txt",
          "logs/chapter5.txt", "data/chapter6.txt", "1_0/chapter7.txt", "Quorvane/chapter8.txt"}) {
        QVERIFY(write(thesis + QLatin1Char('/') + QLatin1String(file)));
        foreign << thesis + QLatin1Char('/') + QLatin1String(file);
    }
    const QString target = sandbox.path(swapped);
    const QString aside = target + QStringLiteral(".aside");
    // The folder to swap must be a real folder before the run.
    QVERIFY(QFileInfo(target).isDir());
    bool swappedOnce = false;
    // The hook compares cleaned paths, so a trailing separator in what the remover names still
    // matches. It swaps only once, and a swap that fails ends the program.
    HeldFolder::setRaceHookForTest([&, trigger = sandbox.path(trigger)](const QString &path) {
        if (swappedOnce || QDir::cleanPath(path) != trigger)
            return;
        swappedOnce = true;
        if (!QFile::rename(target, aside) || !QFile::link(thesis, target))
            qFatal("cannot swap %s", qPrintable(target));
    });
    run(sandbox, removeGameRes, true);
    HeldFolder::setRaceHookForTest(nullptr);
    if (QTest::currentTestFailed())
        return;
    // Proves the remover reached the trigger; otherwise the survival checks would mean nothing.
    QVERIFY2(swappedOnce, "the remover never reached the swapped folder");
    verifyForeignKept(sandbox, foreign);
    // What the launcher had there is gone, wherever the racing process put it.
    QDirIterator left(aside, QDir::Files | QDir::Hidden | QDir::System,
                      QDirIterator::Subdirectories);
    QStringList leftFiles;
    while (left.hasNext())
        leftFiles << left.next();
    QVERIFY2(leftFiles.isEmpty(), qPrintable(leftFiles.join(QLatin1String(", "))));
    // With games removed, the registered game's files must be gone from their recorded path.
    if (removeGameRes) {
        for (const QString &file : launcherFiles)
            QVERIFY2(!QFile::exists(sandbox.path(file)), qPrintable(file));
    }
    // In every row, the user data's settings and the version folder's program must be gone.
    QVERIFY(!present(sandbox.path("appdata/Corvalith/QRV/1_0/settings.json")));
    QVERIFY(!present(sandbox.installDir() + QStringLiteral("/2.3.0.12/QRV.exe")));
}

// The installation folder moved aside and its path made a link to the user's documents the
// moment the engine holds it: everything the engine removes in it, the games folder included, is
// reached from the folder held, never by the path text that now leads into the documents. (A
// registered game is an anchor of its own, reached by its recorded path: here it lies outside.)
void tst_UnInstallEngine::installationSwappedOnceHeld()
{
    // The installation is moved aside and replaced by a link to the user's projects folder the
    // moment the engine first holds it. Games are removed, user data kept.
    EngineSandbox sandbox(QStringLiteral("installation-swapped"), configWith({}));
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    const QString install = QDir::cleanPath(sandbox.installDir());
    const QString aside = install + QStringLiteral(".aside");
    const QString documents = sandbox.path("home/Documents/projects");
    QStringList foreign;
    // The projects folder holds files named like the installation's, so a removal by path text
    // would hit them.
    for (const char *file : {"config.ini", "launcher.exe", "games/keep.txt",
                             "games/ember/notes.txt", "2.3.0.12/plan.txt"}) {
        QVERIFY(write(documents + QLatin1Char('/') + QLatin1String(file)));
        foreign << documents + QLatin1Char('/') + QLatin1String(file);
    }
    // A game inside the installation's games folder, and a registered game outside it.
    QVERIFY(write(install + QStringLiteral("/games/ember/ember.exe")));
    const QString game = sandbox.path("library/ember");
    QVERIFY(write(game + QStringLiteral("/ember.exe")));
    setGamePath(sandbox, QDir::toNativeSeparators(game));
    QRV_REQUIRE_IN_SANDBOX((QStringList {aside, documents, game}));
    bool swapped = false;
    HeldFolder::setRaceHookForTest([&](const QString &path) {
        // Only the installation's first hold swaps it; cleaned paths are compared, and a failed
        // swap ends the program.
        if (swapped || QDir::cleanPath(path) != install)
            return;
        swapped = true;
        if (!QFile::rename(install, aside) || !QFile::link(documents, install))
            qFatal("cannot swap %s", qPrintable(install));
    });
    run(sandbox, true, false);
    HeldFolder::setRaceHookForTest(nullptr);
    // The swap must have happened before the checks mean anything.
    QVERIFY(swapped);
    for (const QString &file : qAsConst(foreign))
        QVERIFY2(QFile::exists(file), qPrintable(file));
    // What the engine removes went from the folder it held, wherever that was moved.
    for (const char *gone : {"/config.ini", "/launcher.exe", "/games", "/2.3.0.12/QRV.exe"})
        QVERIFY2(!present(aside + QLatin1String(gone)), gone);
    // The registered game lies outside the installation and is reached by its own recorded path,
    // so it goes.
    QVERIFY(!present(game));
}

// A folder of a version folder that turns, between the listing and its opening, into another
// name of a kept game (here a game recorded as one file): the sweep takes the entry as what it
// is then and spares it.
void tst_UnInstallEngine::keptFileMetWhereAFolderWasListed()
{
    // The kept game is one file outside the installation, and an empty folder is made in a version
    // folder.
    EngineSandbox sandbox(QStringLiteral("kept-file-listed-as-folder"), configWith({}));
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    const QString game = sandbox.path("library/ember.pak");
    QVERIFY(write(game));
    setGamePath(sandbox, QDir::toNativeSeparators(game));
    const QString entry = QDir::cleanPath(sandbox.installDir()) + QStringLiteral("/2.3.0.12/x");
    QVERIFY(QDir().mkpath(entry));
    QRV_REQUIRE_IN_SANDBOX((QStringList {entry, game}));
    bool turned = false;
    // The moment hook acts once, when the entry has just been listed as a folder. It removes the
    // folder and puts a hard link to the game file at its name. ::link makes a second name of the
    // same file, not a symbolic link.
    HeldFolder::setMomentHookForTest([&](HeldFolder::Moment moment, const QString &path) {
        if (moment != HeldFolder::Listed || turned || path != entry)
            return;
        turned = true;
        if (!QDir().rmdir(entry)
            || ::link(QFile::encodeName(game).constData(), QFile::encodeName(entry).constData()) != 0)
            qFatal("cannot turn %s", qPrintable(entry));
    });
    // Neither games nor user data are removed, so the game is to be kept.
    run(sandbox, false, false);
    HeldFolder::setMomentHookForTest(nullptr);
    QVERIFY(turned);
    // The entry is still there as a file, and the game file survives too.
    QVERIFY(QFileInfo(entry).isFile());
    QVERIFY(QFile::exists(game));
}

// Folders the remover may not open or list, made so for another user than root (who may open
// anything) and run as that user: what cannot be looked at is not known to hold no file.
void tst_UnInstallEngine::foldersTheRemoverCannotLookInto_data()
{
    // Each row gives the locked folder relative to the installation, whether it is listable first
    // and locked once held, and a log line expected ("%1" is the locked folder's path).
    QTest::addColumn<QString>("locked"); // relative to the installation
    QTest::addColumn<bool>("listedFirst"); // opened, then no longer listable
    QTest::addColumn<QString>("line"); // "%1" is the locked folder's path

    QTest::newRow("a folder in the games folder that cannot be opened")
        << "games/a/locked" << false << QString();
    QTest::newRow("a folder in the games folder that cannot be listed")
        << "games/a/locked" << true << QString();
    QTest::newRow("the games folder that cannot be listed") << "games" << true << QString();
    QTest::newRow("games kept, the games folder cannot be opened") << "games" << false << QString();
    QTest::newRow("games kept, a version folder's games folder cannot be opened")
        << "2.3.0.12/games" << false << "The sweep leaves an entry it cannot open: \"%1\"";
}

void tst_UnInstallEngine::foldersTheRemoverCannotLookInto()
{
    QFETCH(QString, locked);
    QFETCH(bool, listedFirst);
    QFETCH(QString, line);
    static int row = 0;
    EngineSandbox sandbox(QStringLiteral("cannot-look-%1").arg(++row), configWith({}));
    QVERIFY2(sandbox.isValid(), qPrintable(sandbox.errorString()));
    const QString install = QDir::cleanPath(sandbox.installDir());
    const QString games = install + QStringLiteral("/games");
    const QString target = install + QLatin1Char('/') + locked;
    // A games folder without files but for what cannot be looked into, everything of the
    // installation the other user's to remove.
    QVERIFY(QDir(games).removeRecursively());
    QVERIFY(QDir().mkpath(games + QStringLiteral("/a")));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(write(target + QStringLiteral("/inside/f.pak")));
    // Every folder of the installation, and the installation itself, gets mode 0777, so the other
    // user may remove all of them except what is locked.
    QDirIterator folders(install, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
    QVERIFY(::chmod(QFile::encodeName(install).constData(), 0777) == 0);
    while (folders.hasNext())
        QVERIFY(::chmod(QFile::encodeName(folders.next()).constData(), 0777) == 0);
    // When the lock is outside the games folder, a game is recorded below the locked folder, so
    // the sweep must look into it.
    const bool inGames = locked.startsWith(QLatin1String("games"));
    if (!inGames)
        setGamePath(sandbox, QDir::toNativeSeparators(target + QStringLiteral("/G")));
    const QByteArray targetName = QFile::encodeName(target);
    // The other user changes the mode of a folder that is its own.
    if (::geteuid() == 0)
        QVERIFY(::chown(targetName.constData(), 65534, 65534) == 0);
    // The locked folder is opened again however the test ends, so the sandbox can be removed.
    const auto restore = qScopeGuard([&] { ::chmod(targetName.constData(), 0755); });
    // A folder that is not listed first is locked from the start, so it cannot even be opened.
    if (!listedFirst)
        QVERIFY(::chmod(targetName.constData(), 0) == 0);
    QRV_REQUIRE_ENGINE_SANDBOX(sandbox, QStringList {target});
    // The other user passes through the folders above the sandbox's, as the engine reaches its
    // places by their paths.
    QVector<QPair<QByteArray, mode_t>> above;
    // Walks from the sandbox root up to the test sandbox root, saving each folder's mode and
    // adding execute for everyone. A folder of mode 0700 becomes 0711, which lets the other user
    // pass through without listing it.
    for (QString dir = sandbox.root(); dir.startsWith(TestSandbox::current().root());
         dir = QFileInfo(dir).path()) {
        struct stat status;
        const QByteArray name = QFile::encodeName(dir);
        QVERIFY(::stat(name.constData(), &status) == 0);
        above.append({name, status.st_mode & 07777});
        QVERIFY(::chmod(name.constData(), (status.st_mode & 07777) | 0111) == 0);
    }
    // Puts each of those folders back to its saved mode however the test ends.
    const auto restoreAbove = qScopeGuard([&] {
        for (const auto &dir : qAsConst(above))
            ::chmod(dir.first.constData(), dir.second);
    });

    // A listed-first folder turns unlistable once held. Once the games folder is held to be
    // removed (held again, after the look into it), everything is open again, so that a
    // removal the engine should not have tried succeeds and shows.
    const int removalHold = locked == QLatin1String("games") && !listedFirst ? 1 : 2;
    QMap<QString, int> held;
    // Counts holds per path. A listed-first folder is locked on its first hold, after it was
    // opened.
    HeldFolder::setRaceHookForTest([&](const QString &where) {
        const int times = ++held[where];
        if (listedFirst && where == target && times == 1)
            ::chmod(targetName.constData(), 0);
        else if (where == games && times == removalHold)
            ::chmod(targetName.constData(), 0777);
    });
    UnInstallEngine::Choices choices;
    bool ran = false;
    // The engine runs as the other user, with the default choices and no progress callback. Its
    // log comes back as the answer, joined by newlines in UTF-8, and `ran` tells whether it ran at
    // all.
    const QByteArray answer = runAsOtherUser(
        [&] {
            LogCapture log;
            UnInstallEngine::run(DataCenter::instance()->installDir, choices, [](int) {});
            return log.messages().join(QLatin1Char('\n')).toUtf8();
        },
        &ran);
    // The hook captures locals, so it is cleared at once, and the lock is undone so the checks and
    // cleanup can look inside.
    HeldFolder::setRaceHookForTest(nullptr);
    ::chmod(targetName.constData(), 0755);
    QVERIFY(ran);
    // The run reached the installation as the other user: its files went.
    QVERIFY2(!present(install + QStringLiteral("/launcher.exe")), answer.constData());
    // In every row, the file inside the locked folder survives.
    QVERIFY2(QFile::exists(target + QStringLiteral("/inside/f.pak")), qPrintable(locked));
    // A games folder holding a folder that could not be looked into cannot be known to hold no
    // file, so it stays.
    if (inGames)
        QVERIFY(QFileInfo(games).isDir());
    // The last row expects the sweep to log the entry it cannot open, and the version folder's
    // program to go regardless.
    if (!line.isEmpty()) {
        const QStringList log = QString::fromUtf8(answer).split(QLatin1Char('\n'));
        QVERIFY2(log.contains(line.arg(target)), answer.constData());
        QVERIFY(!present(install + QStringLiteral("/2.3.0.12/QRV.exe")));
    }
}

void tst_UnInstallEngine::deepTreesOnASmallStack_data()
{
    // Each row gives a depth, a folder-name length and a bound on the sweep's memory growth. At
    // 4,000 levels of 255-byte names, every level's path text together would take about 256 ×
    // 8,002,000 bytes, near 2 GB, far beyond the 64 MiB bound.
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("maxGrowthMiB"); // the bound on the sweep's peak memory growth; 0: none
    QTest::newRow("4,000 levels of 255-byte names") << 4000 << 255 << 64;
    QTest::newRow("100,000 levels of one-letter names") << 100000 << 1 << 0;
}

// The sweep and the emptiness check walk trees of any depth on a small stack, in memory that
// grows with the depth only, not with the length of the paths.
void tst_UnInstallEngine::deepTreesOnASmallStack()
{
    QFETCH(int, depth);
    QFETCH(int, nameLength);
    QFETCH(int, maxGrowthMiB);
    // Each level of a walk holds its folder open.
    struct rlimit files;
    // The limit as it stands is saved first, so the cleanup can put it back.
    QVERIFY(::getrlimit(RLIMIT_NOFILE, &files) == 0);
    const rlim_t margin = 200;
    // When the hard limit cannot cover the depth plus a margin of 200, the depth is lowered to
    // fit. A hard limit of 4,096 with a depth of 4,000 gives a depth of 3,896.
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < rlim_t(depth) + margin) {
        const int lower = int(files.rlim_max - margin);
        qInfo("At most %llu files may be open here: a depth of %d instead of %d",
              static_cast<unsigned long long>(files.rlim_max), lower, depth);
        depth = lower;
    }
    // The tree lies in the test sandbox under a top named by the name length, with a version
    // folder below it.
    const QString top = TestSandbox::current().path(QStringLiteral("deep-%1").arg(nameLength));
    const QString version = top + QStringLiteral("/2.3.0.12");
    QRV_REQUIRE_IN_SANDBOX(QStringList {top});
    QRV_REQUIRE_ENGINE_IN_SANDBOX(version);
    // Built before the limit is raised and the tree planted, so both are undone whatever happens
    // afterwards.
    DeepTreeCleanup cleanup {top, files};
    struct rlimit raised = files;
    // The soft limit is raised to the depth plus the margin, capped at the hard limit unless that
    // is infinite.
    raised.rlim_cur = files.rlim_max == RLIM_INFINITY
        ? rlim_t(depth) + margin
        : std::min(rlim_t(depth) + margin, files.rlim_max);
    QVERIFY(::setrlimit(RLIMIT_NOFILE, &raised) == 0);
    QVERIFY(QDir().mkpath(version));
    // On failure, the system's message for the last error is shown.
    QVERIFY2(plantChain(version, QByteArray(nameLength, 'd'), depth), std::strerror(errno));
    // Without its debug lines the sweep composes no path text at all.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    // A chain without files must be judged to hold no file, walking on a 1 MiB stack.
    bool noFiles = false;
    onSmallStack([&] { noFiles = UnInstallEngine::dirHasNoFiles(QDir(version)); });
    QVERIFY(noFiles);
    // A file at the bottom: the answer comes from the deepest level, and the walk lets go of
    // every level above it at once.
    QVERIFY(plantChain(version, QByteArray(nameLength, 'd'), depth, "save.dat"));
    noFiles = true;
    onSmallStack([&] { noFiles = UnInstallEngine::dirHasNoFiles(QDir(version)); });
    QVERIFY(!noFiles);

    // The peak is reset just before the removal, so the growth measured is the removal's own where
    // the system allows the reset.
    resetPeakMemory();
    const long before = peakMemoryKiB();
    // Removes everything below the version folder with no exceptions; the version folder itself
    // must stay, empty.
    onSmallStack([&] { UnInstallEngine::removeDirContentsExcept(version, {}); });
    const long growth = peakMemoryKiB() - before;
    QVERIFY(QFileInfo(version).isDir());
    QVERIFY(QDir(version).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot));
    // A bound of 0 means none. 64 MiB is compared as 65,536 KiB, the unit the peak is read in.
    if (maxGrowthMiB > 0)
        QVERIFY2(growth < maxGrowthMiB * 1024L, qPrintable(QStringLiteral("%1 KiB").arg(growth)));
}

QRV_TEST_MAIN(tst_UnInstallEngine)
#include "tst_uninstallengine.moc"
