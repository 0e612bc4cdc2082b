#include "uninstallengine.h"

#include "datacenter.h"
#include "nativepath.h"
#include "removalguard.h"
#include "shellnotify.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegExp>
#include <QStandardPaths>
#include <QTimer>
#include <QVector>

namespace {

const QString runKeyPath
    = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString uninstallKeyPrefix = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

bool isOfficialChannel(const ProductConfig &config)
{
    const QString channel = QStringLiteral("%1-%2").arg(config.Channel, config.SubChannel);
    return channel == QLatin1String("1-0") || channel == QLatin1String("1-1")
        || channel == QLatin1String("1-2");
}

QString desktop()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// `name` is the shortcut's own name, which the configuration gives: it must not reach out of
// the desktop.
void removeShortcut(const QString &name, const char *failure)
{
    const QString path = desktop() + QLatin1Char('/') + name + QStringLiteral(".lnk");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        qWarning() << "Removal refused:" << path
                   << "the shortcut name is not one file name:" << name;
        return;
    }
    QFile file(path);
    if (!file.remove()) {
        qDebug() << failure << path;
        qDebug() << "Error: " << file.errorString();
    }
}

// The games the sweep spares: by their recorded paths, with the platform's letter-case rule, and
// by identity, so that a game recorded through a link or another spelling of its path is
// recognised too.
class KeptPaths
{
public:
    explicit KeptPaths(const QStringList &paths)
        : m_paths(paths)
    {
        for (const QString &path : paths) {
            const NativePath::FileIdentity identity = NativePath::fileIdentity(path);
            if (identity.valid)
                m_identities << identity;
        }
    }

    bool contains(const QString &nativePath) const
    {
        for (const QString &kept : m_paths) {
            if (NativePath::samePath(nativePath, kept))
                return true;
        }
        if (m_identities.isEmpty())
            return false;
        const NativePath::FileIdentity identity = NativePath::fileIdentity(nativePath);
        return m_identities.contains(identity);
    }

private:
    QStringList m_paths;
    QList<NativePath::FileIdentity> m_identities;
};

bool isEmptyDir(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
}

void removeContentsExcept(const QString &path, const KeptPaths &kept)
{
    QDir dir(path);
    dir.setFilter(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    const QFileInfoList entries = dir.entryInfoList();
    for (const QFileInfo &entry : entries) {
        const QString nativePath = QDir::toNativeSeparators(entry.absoluteFilePath());
        qDebug() << "filePath: " << nativePath;
        if (kept.contains(nativePath))
            continue;
        if (RemovalGuard::isLink(entry)) {
            RemovalGuard::removeLink(entry.absoluteFilePath());
        } else if (entry.isDir()) {
            removeContentsExcept(nativePath, kept);
            if (isEmptyDir(nativePath))
                dir.rmdir(entry.fileName());
        } else {
            dir.remove(entry.fileName());
        }
    }
}

void sweepVersionDirectories(const QString &installDir, const QStringList &keepList)
{
    const KeptPaths kept(keepList);
    QDir dir(installDir);
    dir.setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    const QStringList versions
        = dir.entryList().filter(QRegExp(QStringLiteral("\\b\\d+\\.\\d+\\.\\d+\\.\\d+\\b")));
    for (const QString &name : versions) {
        const QString path = installDir + QLatin1Char('/') + name;
        // A game installed in a folder named like a version is spared whole.
        if (kept.contains(QDir::toNativeSeparators(path)))
            continue;
        // A link named like a version directory is the launcher's entry, not its target's.
        if (RemovalGuard::isLink(QFileInfo(path))) {
            RemovalGuard::removeLink(path);
            continue;
        }
        removeContentsExcept(path, kept);
        if (isEmptyDir(path))
            RemovalGuard::removeRecursively(path);
    }
}

bool allowsUserDataPath(const ProductConfig &config, const QString &appData, const QString &userData)
{
    QVector<RemovalGuard::Level> levels
        = {{"CompanyName", config.CompanyName}, {"ProductName", config.ProductName}};
    if (config.EnvValue != QLatin1String("production") && config.EnvValue != QLatin1String("pre"))
        levels.append({"EnvValue", config.EnvValue, true});
    levels.append({"Channel", config.Channel, true});
    levels.append({"SubChannel", config.SubChannel, true});
    if (config.PackageType) {
        levels.append({"PrimaryGame", config.PrimaryGame});
        levels.append({"AppId", config.AppId});
    }
    return RemovalGuard::allowsComposedFolder(NativePath::toLocalPath(appData),
                                              NativePath::toLocalPath(userData), levels);
}

void pause(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, [&loop] { loop.quit(); });
    loop.exec();
}

} // namespace

void UnInstallEngine::run(const QString &installDir, const Choices &choices,
                          const Progress &progress)
{
    DataCenter *dc = DataCenter::instance();
    const ProductConfig config = dc->config;
    const ProductRegistry *registry = dc->productRegistry();

    removeDesktopLinksTo(QDir(installDir).filePath(QStringLiteral("launcher.exe")));

    const bool official = isOfficialChannel(config);
    if (!config.PackageType && official)
        removeShortcut(dc->defaultProductName(), "Failed to remove shortcut: ");
    if (!(config.PrimaryGame.startsWith(QLatin1String("qrv")) && official))
        removeShortcut(dc->i18nName(), "Failed to remove game shortcut: ");

    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);

    // The Start-menu folder is deleted whole: its name may nest folders, but never climb out of
    // the Start menu or name it.
    const QString programs = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString startMenu = programs + QLatin1Char('/') + dc->startMenuDir();
    if (RemovalGuard::allowsComposedFolder(programs, startMenu,
                                           {{"StartMenuDir", dc->startMenuDir(), false, true}}))
        RemovalGuard::removeRecursively(startMenu);

    RemovalGuard::removeRegistryKey(runKeyPath, registry->runValueName());
    progress(20);

    // Run from a folder that is not the launcher's own (the desktop, the home), the engine
    // leaves that folder's entries alone: they are the user's.
    const bool ownsInstallDir = RemovalGuard::allowsFolder(installDir);
    if (!ownsInstallDir)
        qWarning() << "The installation directory is kept whole:" << installDir;
    if (ownsInstallDir) {
        const char *const files[]
            = {"/config.ini",       "/launcher.exe",       "/vc_redist.x64.exe",
               "/vcruntime140.dll", "/vcruntime140_1.dll", "/gameicon.ico"};
        QStringList paths;
        for (const char *file : files)
            paths << installDir + QLatin1String(file);
        for (const QString &path : qAsConst(paths))
            QFile::remove(path);
    }
    progress(30);

    qDebug() << "removeGameRes: " << choices.removeGameRes;
    const QStringList keepList
        = choices.removeGameRes ? QStringList() : registry->gameInstallPaths();
    progress(40);

    if (ownsInstallDir)
        sweepVersionDirectories(installDir, keepList);
    progress(60);

    QStringList gameList;
    const QString gamesDir = installDir + QStringLiteral("/games");
    if (choices.removeGameRes) {
        gameList = registry->gameInstallPaths();
        if (ownsInstallDir)
            RemovalGuard::removeRecursively(gamesDir);
    }
    qDebug() << "gameInstallPath: " << gameList;
    for (const QString &game : qAsConst(gameList))
        RemovalGuard::removeGameFolder(game, installDir);
    progress(75);

    if (ownsInstallDir && dirHasNoFiles(QDir(gamesDir)))
        RemovalGuard::removeRecursively(gamesDir);

    if (choices.removeUserData) {
        const QString appData
            = QProcessEnvironment::systemEnvironment().value(QStringLiteral("APPDATA"));
        const QString userData = userDataPath(config, appData);
        qDebug() << "appdata path: " << userData;
        // Without APPDATA the path would begin at the root of the drive; a level that is no
        // folder name of its own ("", ".", "..", "a\\b") would name the folder that holds other
        // products' data, or one outside APPDATA.
        if (appData.isEmpty())
            qWarning() << "APPDATA is not set: the user data stays";
        else if (allowsUserDataPath(config, appData, userData))
            RemovalGuard::removeRecursively(NativePath::toLocalPath(userData));

        QStringList parts = registry->productKeyPath().split(QLatin1Char('\\'));
        const QString lastKey = parts.takeLast();
        qDebug() << "launcher reg's last key: " << lastKey;
        const QString parentPath = parts.join(QLatin1Char('\\'));
        qDebug() << "launcherRegPath: " << parentPath;
        RemovalGuard::removeRegistryKey(parentPath, lastKey);
    }

    const QString uninstallPath = uninstallKeyPrefix + registry->uninstallKeyName();
    qDebug() << "uninstallPath: " << uninstallPath;
    RemovalGuard::clearRegistryKey(uninstallPath);
    progress(95);

    pause(1000);
    progress(100);
}

void UnInstallEngine::removeDesktopLinksTo(QString target)
{
    target = QDir::toNativeSeparators(target);
    const QFileInfoList entries = QDir(desktop()).entryInfoList();
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() && QDir::toNativeSeparators(entry.symLinkTarget()) == target)
            QFile::remove(entry.absoluteFilePath());
    }
}

void UnInstallEngine::removeDirContentsExcept(const QString &path, const QStringList &keepList)
{
    removeContentsExcept(path, KeptPaths(keepList));
}

bool UnInstallEngine::dirHasNoFiles(const QDir &dir)
{
    const QFileInfoList entries
        = dir.entryInfoList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (RemovalGuard::isLink(entry) || !entry.isDir())
            return false;
        if (!dirHasNoFiles(QDir(entry.absoluteFilePath())))
            return false;
    }
    return true;
}

QString UnInstallEngine::userDataPath(const ProductConfig &config, const QString &appData)
{
    const QChar sep = QLatin1Char('\\');
    QString path = appData;
    path += sep + config.CompanyName;
    path += sep + config.ProductName;
    if (config.EnvValue != QLatin1String("production") && config.EnvValue != QLatin1String("pre"))
        path += sep + config.EnvValue;
    if (config.PackageType)
        path += sep + QStringLiteral("standalone");
    path += QStringLiteral("//%1_%2").arg(config.Channel, config.SubChannel);
    if (config.PackageType) {
        path += sep + config.PrimaryGame;
        path += sep + config.AppId;
    }
    return path;
}
