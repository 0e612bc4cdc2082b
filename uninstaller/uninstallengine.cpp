#include "uninstallengine.h"

#include "datacenter.h"
#include "heldfolder.h"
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

#include <algorithm>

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
// recognised too. The recorded paths are followed once, when the sweep starts; each entry the
// sweep meets is taken as itself, relative to its folder.
class KeptPaths
{
public:
    explicit KeptPaths(const QStringList &paths)
    {
        for (const QString &path : paths) {
            m_paths << QDir::cleanPath(QDir::fromNativeSeparators(path));
            const NativePath::FileIdentity identity = NativePath::fileIdentity(path);
            if (!identity.valid)
                continue;
            m_identities << identity;
            if (!QFileInfo(path).isDir())
                m_holdsNonFolders = true;
        }
    }

    // `path` is clean and has "/" separators, as the paths of a held folder's entries are.
    bool containsPath(const QString &path) const
    {
        for (const QString &kept : m_paths) {
            if (path.compare(kept, NativePath::caseSensitivity()) == 0)
                return true;
        }
        return false;
    }

    bool contains(const NativePath::FileIdentity &identity) const
    {
        return identity.valid && m_identities.contains(identity);
    }

    // Whether an entry that is no folder can be a kept one: only then is its identity asked.
    bool holdsNonFolders() const { return m_holdsNonFolders; }

private:
    QStringList m_paths;
    QList<NativePath::FileIdentity> m_identities;
    bool m_holdsNonFolders = false;
};

// The debug line of `text` and the quoted `value`, as Qt's debug stream writes it, without
// setting the stream up anew for each of the many entries a sweep logs: printable ASCII needs
// only its quotes and backslashes escaped, anything else is left to the stream.
void logQuoted(const char *text, const QString &value)
{
    QString line;
    line.reserve(int(qstrlen(text)) + value.size() + 8);
    line += QLatin1String(text);
    line += QLatin1String(" \"");
    for (const QChar c : value) {
        const ushort code = c.unicode();
        if (code < 0x20 || code > 0x7e) {
            qDebug() << text << value;
            return;
        }
        if (code == '"' || code == '\\')
            line += QLatin1Char('\\');
        line += c;
    }
    line += QLatin1Char('"');
    qDebug("%s", qUtf8Printable(line));
}

QString entryPath(const HeldFolder &dir, const QString &name)
{
    return dir.path() + QLatin1Char('/') + name;
}

// The entries in the order Qt's listing gives them: by name, letter case ignored.
QVector<HeldFolder::Entry> sortedEntries(const HeldFolder &dir)
{
    QVector<HeldFolder::Entry> entries = dir.entries();
    std::sort(entries.begin(), entries.end(),
              [](const HeldFolder::Entry &a, const HeldFolder::Entry &b) {
                  return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
              });
    return entries;
}

// Empties the held folder but for the kept games, visible entries only; a subfolder goes when
// nothing is left in it.
void removeContentsExcept(const HeldFolder &dir, const KeptPaths &kept)
{
    for (const HeldFolder::Entry &entry : sortedEntries(dir)) {
        if (entry.hidden)
            continue;
        const QString path = entryPath(dir, entry.name);
        logQuoted("filePath: ", QDir::toNativeSeparators(path));
        if (kept.containsPath(path))
            continue;
        if (entry.type == HeldFolder::Entry::Regular || entry.type == HeldFolder::Entry::SymLink) {
            if (kept.holdsNonFolders() && kept.contains(dir.childIdentity(entry.name)))
                continue;
            if (dir.removeFile(entry.name) != HeldFolder::IsFolder)
                continue;
        }
        // A folder, or an entry whose type the listing did not tell: opened without following
        // a link, and taken as what it is now.
        const HeldFolder sub = dir.child(entry.name);
        if (!sub.isHeld()) {
            if ((sub.kind() == HeldFolder::Link || sub.kind() == HeldFolder::File)
                && !(kept.holdsNonFolders() && kept.contains(sub.identity())))
                dir.removeFile(entry.name);
            continue;
        }
        if (kept.contains(sub.identity()))
            continue;
        removeContentsExcept(sub, kept);
        // Fails while a kept game or a hidden entry is left in it.
        sub.removeSelf();
    }
}

// True when no file and no link lies anywhere in the tree; hidden entries are not counted.
bool hasNoFiles(const HeldFolder &dir)
{
    if (!dir.isHeld())
        return dir.kind() == HeldFolder::Missing;
    for (const HeldFolder::Entry &entry : dir.entries()) {
        if (entry.hidden)
            continue;
        if (entry.type == HeldFolder::Entry::Regular || entry.type == HeldFolder::Entry::SymLink)
            return false;
        const HeldFolder sub = dir.child(entry.name);
        if (sub.kind() == HeldFolder::Missing)
            continue;
        if (!hasNoFiles(sub))
            return false;
    }
    return true;
}

void sweepVersionDirectories(const HeldFolder &install, const QStringList &keepList)
{
    const KeptPaths kept(keepList);
    const QRegExp pattern(QStringLiteral("\\b\\d+\\.\\d+\\.\\d+\\.\\d+\\b"));
    for (const HeldFolder::Entry &entry : sortedEntries(install)) {
        if (entry.hidden || entry.type == HeldFolder::Entry::Regular
            || !entry.name.contains(pattern))
            continue;
        // A game installed in a folder named like a version is spared whole.
        if (kept.containsPath(entryPath(install, entry.name)))
            continue;
        const HeldFolder version = install.child(entry.name);
        if (version.kind() == HeldFolder::Link) {
            // A link named like a version directory is the launcher's entry, not its target's.
            if (install.childLinkLeadsToFolder(entry.name))
                version.removeSelf();
            continue;
        }
        if (!version.isHeld() || kept.contains(version.identity()))
            continue;
        removeContentsExcept(version, kept);
        // Hidden entries directly in it do not keep it: they go with it.
        if (!version.hasEntries(false))
            RemovalGuard::removeFolder(version);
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
    // The installation folder is held from here on: its files, version folders and games
    // folder are reached through it, whatever its path names later.
    const HeldFolder install = HeldFolder::open(installDir);
    const bool ownsInstallDir = install.isHeld() && RemovalGuard::allowsFolder(install);
    if (!ownsInstallDir)
        qWarning() << "The installation directory is kept whole:" << installDir;
    if (ownsInstallDir) {
        const char *const files[] = {"config.ini",       "launcher.exe",       "vc_redist.x64.exe",
                                     "vcruntime140.dll", "vcruntime140_1.dll", "gameicon.ico"};
        for (const char *file : files)
            install.removeFile(QLatin1String(file));
    }
    progress(30);

    qDebug() << "removeGameRes: " << choices.removeGameRes;
    const QStringList keepList
        = choices.removeGameRes ? QStringList() : registry->gameInstallPaths();
    progress(40);

    if (ownsInstallDir)
        sweepVersionDirectories(install, keepList);
    progress(60);

    QStringList gameList;
    const QString games = QStringLiteral("games");
    if (choices.removeGameRes) {
        gameList = registry->gameInstallPaths();
        if (ownsInstallDir)
            RemovalGuard::removeFolder(install.child(games));
    }
    qDebug() << "gameInstallPath: " << gameList;
    for (const QString &game : qAsConst(gameList))
        RemovalGuard::removeGameFolder(game, installDir);
    progress(75);

    if (ownsInstallDir) {
        const HeldFolder gamesFolder = install.child(games);
        if (hasNoFiles(gamesFolder))
            RemovalGuard::removeFolder(gamesFolder);
    }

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
    const HeldFolder dir = HeldFolder::open(path);
    if (dir.isHeld())
        removeContentsExcept(dir, KeptPaths(keepList));
}

bool UnInstallEngine::dirHasNoFiles(const QDir &dir)
{
    return hasNoFiles(HeldFolder::open(dir.absolutePath()));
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
