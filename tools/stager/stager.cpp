#include "stager.h"

#include "datacenter.h"
#include "nativepath.h"
#include "registrysettings.h"
#include "standinfonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTranslator>

namespace {
const char gameKey[] = "ember";
const char gameExeName[] = "ember.exe";

QJsonArray toArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// The text in single quotes for a POSIX shell.
QByteArray shellQuoted(const QString &text)
{
    QByteArray quoted = text.toUtf8();
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}
} // namespace

Stager::Stager(const Options &options)
    : m_options(options)
{
    m_options.root = QDir(options.root).absolutePath();
}

bool Stager::fail(const QString &error)
{
    m_error = error;
    return false;
}

bool Stager::stage()
{
    if (m_options.root.isEmpty())
        return fail(QStringLiteral("no root directory given"));
    if (!QDir().mkpath(m_options.root))
        return fail(QStringLiteral("cannot create %1").arg(m_options.root));
    pointEnvironmentAtRoot();
    QString fontError;
    m_fontConfig = StandInFonts::writeConfig(m_options.root, &fontError);
    if (m_fontConfig.isEmpty())
        return fail(fontError);
    if (!readConfig())
        return false;
    if (!stageInstallTree() || !stageShortcuts() || !stageUserData() || !stageSystemTools())
        return false;
    stageRegistry();
    return writeOutputs();
}

void Stager::pointEnvironmentAtRoot()
{
    const QString root = m_options.root;
    const QString dirs[] = {homeDir(root),    homeDir(root) + QStringLiteral("/Desktop"),
                            appDataDir(root), registryDir(root),
                            xdgDataDir(root), xdgConfigDir(root)};
    for (const QString &dir : dirs)
        QDir().mkpath(dir);
    // Qt insists on a private runtime directory.
    QDir().mkpath(runtimeDir(root));
    QFile::setPermissions(runtimeDir(root),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(homeDir(root)));
    qputenv("APPDATA", QFile::encodeName(appDataDir(root)));
    qputenv("QRV_REGISTRY_DIR", QFile::encodeName(registryDir(root)));
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdgDataDir(root)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdgConfigDir(root)));
}

bool Stager::readConfig()
{
    QFile file(m_options.configFile);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the configuration %1: %2")
                        .arg(m_options.configFile, file.errorString()));
    QJsonParseError error;
    QJsonObject json = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError)
        return fail(
            QStringLiteral("%1 is not JSON: %2").arg(m_options.configFile, error.errorString()));
    if (!m_options.reportUrl.isEmpty())
        json.insert(QStringLiteral("ReportUrl"), m_options.reportUrl);
    const QByteArray text = QJsonDocument(json).toJson();

    // The names come from the same code the uninstaller uses, so they match what it looks for.
    DataCenter *dc = DataCenter::instance();
    ProductConfig config;
    config.parseJson(text);
    dc->config = config;
    dc->languageOperator()->setSupportLanguages(config.SupportLanguage);
    dc->languageOperator()->setDefaultLanguage(config.DefaultLanguage);
    QTranslator unused;
    dc->languageOperator()->loadLanguage(&unused, m_options.language);

    const QString staged = m_options.root + QStringLiteral("/config.json");
    if (!writeFile(staged, text))
        return false;
    m_manifest.insert(QStringLiteral("config"), staged);
    return true;
}

QString Stager::defaultSystemTools()
{
    return QStringLiteral(QRV_SYSTEM_DIR);
}

bool Stager::stageSystemTools()
{
    const QDir tools(m_options.systemTools);
    const QStringList names = tools.entryList(QDir::Files | QDir::Executable);
    if (m_options.systemTools.isEmpty() || names.isEmpty())
        return fail(QStringLiteral("no stand-in system tools in %1").arg(m_options.systemTools));
    const QString target = systemDir(m_options.root);
    QDir().mkpath(target);
    for (const QString &name : names) {
        const QString copy = target + QLatin1Char('/') + name;
        QFile::remove(copy);
        if (!QFile::copy(tools.filePath(name), copy))
            return fail(QStringLiteral("cannot copy %1").arg(tools.filePath(name)));
    }
    m_manifest.insert(QStringLiteral("systemDir"), target);
    return true;
}

bool Stager::writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

// Desktop and Start-menu shortcuts are symbolic links here.
bool Stager::link(const QString &target, const QString &linkPath)
{
    QDir().mkpath(QFileInfo(linkPath).absolutePath());
    QFile::remove(linkPath);
    if (!QFile::link(target, linkPath))
        return fail(QStringLiteral("cannot link %1 to %2").arg(linkPath, target));
    return true;
}

bool Stager::stageInstallTree()
{
    m_installDir = m_options.root + QLatin1Char('/') + m_options.installName;
    m_gameDir = m_installDir + QStringLiteral("/games/") + QLatin1String(gameKey);
    m_gameExe = m_gameDir + QLatin1Char('/') + QLatin1String(gameExeName);
    const QString version = DataCenter::instance()->config.LauncherVersion.isEmpty()
        ? QStringLiteral("2.3.0.12")
        : DataCenter::instance()->config.LauncherVersion;

    const QStringList installFiles = {
        QStringLiteral("launcher.exe"),
        QStringLiteral("vc_redist.x64.exe"),
        QStringLiteral("vcruntime140.dll"),
        QStringLiteral("vcruntime140_1.dll"),
        QStringLiteral("gameicon.ico"),
        version + QStringLiteral("/QRV.exe"),
        version + QStringLiteral("/QRVHelper.exe"),
        version + QStringLiteral("/7z.exe"),
        version + QStringLiteral("/resources/ui.pak"),
        QStringLiteral("2.2.9.3/QRV.exe"),
        QStringLiteral("2.2.9.3/resources/ui.pak"),
        QStringLiteral("games/") + QLatin1String(gameKey) + QLatin1Char('/')
            + QLatin1String(gameExeName),
        QStringLiteral("games/") + QLatin1String(gameKey) + QStringLiteral("/data/level1.pak"),
    };
    for (const QString &name : installFiles) {
        if (!writeFile(m_installDir + QLatin1Char('/') + name, name.toUtf8() + '\n'))
            return false;
    }
    const QByteArray ini = "[launcher]\ngame_install_path=" + m_gameDir.toUtf8()
        + "\ngame_start_name=" + QByteArray(gameExeName) + "\n";
    if (!writeFile(m_installDir + QStringLiteral("/config.ini"), ini))
        return false;
    // Not the launcher's: no step of the uninstall names it.
    const QString foreign = m_installDir + QStringLiteral("/my-notes.txt");
    if (!writeFile(foreign, "kept by the user\n"))
        return false;

    if (!m_options.uninstaller.isEmpty()) {
        const QString target = m_installDir + QStringLiteral("/uninstall.exe");
        QFile::remove(target);
        if (!QFile::copy(m_options.uninstaller, target))
            return fail(QStringLiteral("cannot copy %1").arg(m_options.uninstaller));
        m_manifest.insert(QStringLiteral("uninstaller"), target);
    }

    m_manifest.insert(QStringLiteral("installDir"), m_installDir);
    m_manifest.insert(QStringLiteral("gameDirs"), toArray({m_gameDir}));
    m_manifest.insert(QStringLiteral("gameStartName"), QLatin1String(gameExeName));
    m_manifest.insert(QStringLiteral("versionDirs"),
                      toArray({m_installDir + QLatin1Char('/') + version,
                               m_installDir + QStringLiteral("/2.2.9.3")}));
    m_manifest.insert(QStringLiteral("foreignFiles"), toArray({foreign}));
    return true;
}

bool Stager::stageShortcuts()
{
    DataCenter *dc = DataCenter::instance();
    const QString launcher = m_installDir + QStringLiteral("/launcher.exe");
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString startMenu = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)
        + QLatin1Char('/') + NativePath::toLocalPath(dc->startMenuDir());

    const QString launcherLink
        = desktop + QLatin1Char('/') + dc->defaultProductName() + QStringLiteral(".lnk");
    const QString gameLink = desktop + QLatin1Char('/') + dc->i18nName() + QStringLiteral(".lnk");
    const QString extraLink = desktop + QStringLiteral("/Launcher shortcut (2).lnk");
    const QString foreignLink = desktop + QStringLiteral("/Other program.lnk");
    const QString foreignFile = desktop + QStringLiteral("/shopping list.txt");
    const QString foreignTarget = m_options.root + QStringLiteral("/other-program/other.exe");

    if (!writeFile(foreignTarget, "another program\n") || !writeFile(foreignFile, "milk\n"))
        return false;
    if (!link(launcher, launcherLink) || !link(m_gameExe, gameLink) || !link(launcher, extraLink)
        || !link(foreignTarget, foreignLink)
        || !link(launcher,
                 startMenu + QLatin1Char('/') + dc->defaultProductName() + QStringLiteral(".lnk"))
        || !link(m_installDir + QStringLiteral("/uninstall.exe"),
                 startMenu + QStringLiteral("/Uninstall.lnk")))
        return false;

    m_manifest.insert(QStringLiteral("desktop"), desktop);
    m_manifest.insert(QStringLiteral("desktopLinks"), toArray({launcherLink, gameLink, extraLink}));
    m_manifest.insert(QStringLiteral("startMenuDir"), startMenu);
    m_manifest.insert(QStringLiteral("foreignDesktop"), toArray({foreignLink, foreignFile}));
    // What the foreign link points to, beside the installation.
    m_manifest.insert(QStringLiteral("foreignLinkTargets"), toArray({foreignTarget}));
    return true;
}

bool Stager::stageUserData()
{
    const ProductConfig c = DataCenter::instance()->config;
    QString dir = appDataDir(m_options.root) + QLatin1Char('/') + c.CompanyName + QLatin1Char('/')
        + c.ProductName;
    if (c.EnvValue != QLatin1String("production") && c.EnvValue != QLatin1String("pre"))
        dir += QLatin1Char('/') + c.EnvValue;
    if (c.PackageType)
        dir += QStringLiteral("/standalone");
    dir += QLatin1Char('/') + c.Channel + QLatin1Char('_') + c.SubChannel;
    if (c.PackageType)
        dir += QLatin1Char('/') + c.PrimaryGame + QLatin1Char('/') + c.AppId;

    if (!writeFile(dir + QStringLiteral("/settings.json"), "{\"autostart\": true}\n")
        || !writeFile(dir + QStringLiteral("/logs/launcher.log"), "started\n"))
        return false;
    const QString foreign = appDataDir(m_options.root) + QStringLiteral("/OtherApp/state.json");
    if (!writeFile(foreign, "{}\n"))
        return false;
    m_manifest.insert(QStringLiteral("userDataDir"), QDir::cleanPath(dir));
    m_manifest.insert(QStringLiteral("foreignAppData"), foreign);
    return true;
}

void Stager::stageRegistry()
{
    DataCenter *dc = DataCenter::instance();
    const ProductRegistry *names = dc->productRegistry();
    const ProductConfig c = dc->config;
    const QString launcher
        = QDir::toNativeSeparators(m_installDir + QStringLiteral("/launcher.exe"));

    const QString productKey = names->productKeyPath();
    {
        RegistrySettings key(productKey);
        key.setValue(QStringLiteral("language"), m_options.language);
        key.setValue(QStringLiteral("Source"), m_options.source);
        key.beginGroup(QLatin1String(gameKey));
        key.setValue(QStringLiteral("GameInstallPath"), QDir::toNativeSeparators(m_gameDir));
        key.endGroup();
    }

    const QString runKey
        = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
    {
        RegistrySettings key(runKey);
        key.setValue(names->runValueName(), QStringLiteral("\"%1\" --autostart").arg(launcher));
        key.setValue(QStringLiteral("OtherApp"), QStringLiteral("other.exe"));
    }

    const QString uninstallKey
        = QStringLiteral(
              "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\")
        + names->uninstallKeyName();
    {
        RegistrySettings key(uninstallKey);
        key.setValue(QStringLiteral("DisplayName"), dc->defaultProductName());
        key.setValue(QStringLiteral("DisplayVersion"), c.LauncherVersion);
        key.setValue(QStringLiteral("Publisher"), c.Publisher);
        key.setValue(QStringLiteral("InstallLocation"), QDir::toNativeSeparators(m_installDir));
        key.setValue(QStringLiteral("UninstallString"),
                     QDir::toNativeSeparators(m_installDir + QStringLiteral("/uninstall.exe")));
    }

    const QString classes = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Classes\\");
    const QStringList protocols
        = {names->schemaName(), c.ProductName + QLatin1Char('-') + c.Region};
    QStringList protocolKeys;
    for (const QString &name : protocols) {
        RegistrySettings key(classes + name);
        key.setValue(QStringLiteral("URL Protocol"), QString());
        key.beginGroup(QStringLiteral("shell\\open\\command"));
        key.setValue(QStringLiteral("Default"),
                     QStringLiteral("\"%1\" \"%2\"").arg(launcher, QStringLiteral("%1")));
        key.endGroup();
        protocolKeys << classes + name;
    }
    {
        RegistrySettings key(classes + QStringLiteral("otherapp"));
        key.setValue(QStringLiteral("URL Protocol"), QString());
    }

    m_manifest.insert(QStringLiteral("registryDir"), registryDir(m_options.root));
    m_manifest.insert(QStringLiteral("productKey"), productKey);
    m_manifest.insert(QStringLiteral("runKey"), runKey);
    m_manifest.insert(QStringLiteral("runValue"), names->runValueName());
    m_manifest.insert(QStringLiteral("uninstallKey"), uninstallKey);
    m_manifest.insert(QStringLiteral("protocolKeys"), toArray(protocolKeys));
    m_manifest.insert(
        QStringLiteral("foreignKeys"),
        toArray({runKey + QStringLiteral("\\OtherApp"), classes + QStringLiteral("otherapp")}));
}

bool Stager::writeOutputs()
{
    const QString root = m_options.root;
    m_manifest.insert(QStringLiteral("root"), root);
    m_manifest.insert(QStringLiteral("home"), homeDir(root));
    m_manifest.insert(QStringLiteral("appData"), appDataDir(root));
    m_manifest.insert(QStringLiteral("language"), m_options.language);
    m_manifest.insert(QStringLiteral("fontConfig"), m_fontConfig);

    QByteArray env;
    const QPair<const char *, QString> vars[] = {
        {"HOME", homeDir(root)},
        {"APPDATA", appDataDir(root)},
        {"QRV_REGISTRY_DIR", registryDir(root)},
        {"XDG_DATA_HOME", xdgDataDir(root)},
        {"XDG_CONFIG_HOME", xdgConfigDir(root)},
        {"XDG_RUNTIME_DIR", runtimeDir(root)},
        {"FONTCONFIG_FILE", m_fontConfig},
    };
    for (const auto &var : vars) {
        env += "export " + QByteArray(var.first) + '=' + shellQuoted(var.second) + '\n';
    }
    env += "export PATH=" + shellQuoted(systemDir(root)) + ":\"$PATH\"\n";
    return writeFile(root + QStringLiteral("/env.sh"), env)
        && writeFile(root + QStringLiteral("/stage.json"), QJsonDocument(m_manifest).toJson());
}
