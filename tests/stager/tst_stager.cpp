/*
 * Checks a machine staged by `StagedLauncher` from its demo configuration: the install tree,
 * shortcuts, registry values and sandbox paths. It also checks how the stager executable handles
 * bad input. `initTestCase` builds the stage once, and every later slot reads it through `value()`
 * and `list()` keys. `initTestCase` also loads the same configuration into the `DataCenter`
 * singleton, so names such as the product key or start menu folder come from the code under test
 * rather than from literals. Each path the stage reports must lie under the `TestSandbox` root.
 */
#include "datacenter.h"
#include "registrysettings.h"
#include "stagedlauncher.h"
#include "testsandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtTest>

class tst_Stager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installTree();
    void shortcutsLeadIntoTheInstallation();
    void registryAsTheUninstallerReadsIt();
    void everythingLiesInTheSandbox();
    void systemToolsFirstOnPath();
    void badConfigurationIsRefused();
    void logHoldsNoFalseAlarm();

private:
    // Created once in `initTestCase` and shared by every test slot that follows.
    QScopedPointer<StagedLauncher> m_stage;
};

void tst_Stager::initTestCase()
{
    const QJsonObject config = StagedLauncher::demoConfig();
    QVERIFY(!config.isEmpty());
    m_stage.reset(new StagedLauncher(config));
    // Stops the whole run here if staging failed, with the stager's own error text.
    QVERIFY2(m_stage->isValid(), qPrintable(m_stage->errorString()));

    // The same configuration in this process, as the staged uninstaller would hold it.
    ProductConfig product;
    // Round-trips the configuration through JSON text so `ProductConfig` parses it the same way
    // the staged uninstaller would.
    product.parseJson(QJsonDocument(config).toJson());
    DataCenter::instance()->config = product;
}

void tst_Stager::installTree()
{
    const QDir install(m_stage->installDir());
    for (const char *name : {"launcher.exe", "config.ini", "vc_redist.x64.exe", "vcruntime140.dll",
                             "vcruntime140_1.dll", "gameicon.ico"})
        QVERIFY2(install.exists(QLatin1String(name)), name);
    const QStringList versions = m_stage->list(QStringLiteral("versionDirs"));
    QVERIFY(!versions.isEmpty());
    // Each version directory the stage reports must hold its own executable.
    for (const QString &dir : versions)
        QVERIFY(QDir(dir).exists(QStringLiteral("QRV.exe")));

    QSettings ini(install.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("launcher"));
    const QString gameDir = ini.value(QStringLiteral("game_install_path")).toString();
    const QString gameExe = ini.value(QStringLiteral("game_start_name")).toString();
    // The game path in the launcher's ini file must be the one and only game directory the stage
    // reports.
    QCOMPARE(QStringList {gameDir}, m_stage->list(QStringLiteral("gameDirs")));
    QVERIFY(QFileInfo::exists(gameDir + QLatin1Char('/') + gameExe));
    // The game directory must lie inside the install's games folder.
    QVERIFY(gameDir.startsWith(install.filePath(QStringLiteral("games/"))));
    QVERIFY(QFileInfo::exists(m_stage->value(QStringLiteral("userDataDir"))
                              + QStringLiteral("/settings.json")));
}

void tst_Stager::shortcutsLeadIntoTheInstallation()
{
    DataCenter *dc = DataCenter::instance();
    const QString launcher = m_stage->installDir() + QStringLiteral("/launcher.exe");
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QCOMPARE(m_stage->value(QStringLiteral("desktop")), desktop);

    const QFileInfo launcherLink(desktop + QLatin1Char('/') + dc->defaultProductName()
                                 + QStringLiteral(".lnk"));
    // On this host the desktop shortcuts are checked as symbolic links; their targets stand for
    // the shortcut targets.
    QVERIFY(launcherLink.isSymLink());
    QCOMPARE(launcherLink.symLinkTarget(), launcher);
    const QFileInfo gameLink(desktop + QStringLiteral("/Ember Saga.lnk"));
    QVERIFY(gameLink.isSymLink());
    // The game shortcut may point to a file inside the game directory, so only the prefix is
    // compared.
    QVERIFY(gameLink.symLinkTarget().startsWith(m_stage->list(QStringLiteral("gameDirs")).first()));

    const QString startMenu = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)
        + QLatin1Char('/') + dc->startMenuDir();
    QCOMPARE(m_stage->value(QStringLiteral("startMenuDir")), startMenu);
    // `QDir::System` also lists broken links, so a shortcut whose target is missing still counts.
    QVERIFY(!QDir(startMenu).entryList(QDir::Files | QDir::System).isEmpty());
    for (const QString &foreign : m_stage->list(QStringLiteral("foreignDesktop")))
        QVERIFY(QFileInfo(foreign).exists());
    const QFileInfo otherLink(desktop + QStringLiteral("/Other program.lnk"));
    // The foreign program's shortcut must point exactly where the stage says it does, and that
    // target must exist.
    QCOMPARE(QStringList {otherLink.symLinkTarget()},
             m_stage->list(QStringLiteral("foreignLinkTargets")));
    QVERIFY(QFileInfo::exists(otherLink.symLinkTarget()));
}

void tst_Stager::registryAsTheUninstallerReadsIt()
{
    ProductRegistry *names = DataCenter::instance()->productRegistry();
    QCOMPARE(m_stage->value(QStringLiteral("productKey")), names->productKeyPath());
    const RegistrySettings product(names->productKeyPath());
    // `RegistrySettings` reads the staged hive, so these values are what the uninstaller will
    // find.
    QCOMPARE(product.value(QStringLiteral("language")).toString(), QStringLiteral("en-us"));
    QCOMPARE(DataCenter::instance()->installSource(), QStringLiteral("official_site"));
    QCOMPARE(
        names->gameInstallPaths(),
        QStringList {QDir::toNativeSeparators(m_stage->list(QStringLiteral("gameDirs")).first())});

    const RegistrySettings run(
        QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"));
    QVERIFY(run.value(names->runValueName()).toString().contains(QLatin1String("launcher.exe")));
    // A foreign autostart entry sits next to the product's own entry.
    QVERIFY(run.contains(QStringLiteral("OtherApp")));

    const RegistrySettings uninstall(
        QStringLiteral(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\")
        + names->uninstallKeyName());
    QCOMPARE(uninstall.value(QStringLiteral("InstallLocation")).toString(),
             QDir::toNativeSeparators(m_stage->installDir()));

    const QStringList protocols = m_stage->list(QStringLiteral("protocolKeys"));
    QVERIFY(protocols.contains(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Classes\\")
                               + names->schemaName()));
    // Every protocol key the stage lists, not only the product's own scheme, must carry the "URL
    // Protocol" value.
    for (const QString &key : protocols)
        QVERIFY2(RegistrySettings(key).contains(QStringLiteral("URL Protocol")), qPrintable(key));
}

void tst_Stager::everythingLiesInTheSandbox()
{
    const QString root = TestSandbox::current().root();
    QCOMPARE(m_stage->value(QStringLiteral("root")), QDir(root).absolutePath());
    // The registry hive must be read from the directory the stage wrote it to.
    QCOMPARE(RegistrySettings::hiveDirectory(), m_stage->value(QStringLiteral("registryDir")));
    for (const char *key :
         {"installDir", "userDataDir", "desktop", "startMenuDir", "appData", "fontConfig"})
        QVERIFY2(m_stage->value(QLatin1String(key)).startsWith(root + QLatin1Char('/')), key);
    for (const char *key :
         {"desktopLinks", "gameDirs", "versionDirs", "foreignFiles", "foreignLinkTargets"}) {
        for (const QString &path : m_stage->list(QLatin1String(key)))
            QVERIFY2(path.startsWith(root + QLatin1Char('/')), qPrintable(path));
    }
}

void tst_Stager::systemToolsFirstOnPath()
{
    const QString root = TestSandbox::current().root();
    const QString system = m_stage->value(QStringLiteral("systemDir"));
    // The system tools sit in system32 directly under the sandbox root.
    QCOMPARE(system, QDir(root).absoluteFilePath(QStringLiteral("system32")));
    for (const char *tool : {"tasklist", "taskkill"})
        QVERIFY2(QFileInfo(system + QLatin1Char('/') + QLatin1String(tool)).isExecutable(), tool);

    // A shell of the staged machine finds the stand-ins before anything of the host.
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral(". \"$1/env.sh\" && command -v tasklist && command -v taskkill"),
                 QStringLiteral("sh"), root});
    QVERIFY(shell.waitForFinished(10000));
    const QString expected
        = system + QStringLiteral("/tasklist\n") + system + QStringLiteral("/taskkill\n");
    // Both names must resolve into the staged system folder, in this order, with nothing else
    // printed.
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), expected);
}

void tst_Stager::badConfigurationIsRefused()
{
    QProcess stager;
    const QString bad = TestSandbox::current().path(QStringLiteral("bad.json"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    stager.start(QStringLiteral(QRV_STAGER_EXE),
                 {QStringLiteral("--root"), TestSandbox::current().path(QStringLiteral("other")),
                  QStringLiteral("--config"), bad});
    QVERIFY(stager.waitForFinished(10000));
    QCOMPARE(stager.exitCode(), 1);
    QVERIFY(stager.readAllStandardError().contains("is not JSON"));
    // A refused configuration must leave no stage description behind.
    QVERIFY(!QFileInfo::exists(TestSandbox::current().path(QStringLiteral("other/stage.json"))));
}

// The stager carries no configuration record of its own: its log must not say one is missing.
void tst_Stager::logHoldsNoFalseAlarm()
{
    // The log sits in the sandbox that the shared stage wrote to during `initTestCase`.
    QFile log(TestSandbox::current().path(QStringLiteral("stager.log")));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.errorString()));
    const QByteArray text = log.readAll();
    QVERIFY2(!text.contains("can't find cookie data"), text.constData());
}

QRV_TEST_MAIN(tst_Stager)
#include "tst_stager.moc"
