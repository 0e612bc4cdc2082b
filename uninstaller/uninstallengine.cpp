#include "uninstallengine.h"

#include "datacenter.h"
#include "heldfolder.h"
#include "nativepath.h"
#include "registryremoval.h"
#include "removalguard.h"
#include "shellnotify.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QRegExp>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <memory>
#include <vector>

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

// Deletes every link in the desktop folder held open that leads to the file `launcher` is the
// identity of, whatever path text the link names it by.
void removeDesktopLinksIn(const HeldFolder &folder, const NativePath::FileIdentity &launcher)
{
    if (!launcher.valid)
        return;
    // Listed from the desktop held open and removed relative to it, each entry as what it is
    // then; only where a link leads is read through its path, where the folder really lies.
    const QString where = folder.finalPath();
    if (!folder.isHeld() || where.isEmpty())
        return;
    for (const HeldFolder::Entry &entry : folder.entries()) {
        if (entry.hidden || entry.type == HeldFolder::Entry::Directory)
            continue;
        const QFileInfo info(where + QLatin1Char('/') + entry.name);
        if (info.isSymLink() && NativePath::fileIdentity(info.symLinkTarget()) == launcher)
            folder.removeFile(entry);
    }
}

// `name` is the shortcut's own name, which the configuration gives: it must not reach out of
// the desktop. The shortcut is removed relative to the desktop held open, as what it is at that
// moment (a link as the link), so that a link put in place of a folder above it leads nowhere
// else.
void removeShortcut(const HeldFolder &folder, const QString &name, const char *failure)
{
    const QString fileName = name + QStringLiteral(".lnk");
    const QString path = desktop() + QLatin1Char('/') + fileName;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        qWarning() << "Removal refused:" << path
                   << "the shortcut name is not one file name:" << name;
        return;
    }
    QString error;
    if (!folder.isHeld())
        error = QStringLiteral("the desktop cannot be opened");
    else if (folder.child(fileName).kind() == HeldFolder::Missing)
        error = QStringLiteral("no such file");
    else if (const HeldFolder::FileRemoval removal = folder.removeFile(fileName);
             removal == HeldFolder::IsFolder)
        error = QStringLiteral("a folder lies at its name");
    else if (removal == HeldFolder::NotRemoved)
        error = QStringLiteral("it cannot be removed");
    if (!error.isEmpty()) {
        qDebug() << failure << path;
        qDebug() << "Error: " << error;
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

    // The kept paths that lie below one folder of the sweep, and how much of each that folder's
    // path text takes up: a walk down the tree narrows them level by level, so that no entry's
    // whole path text has to be composed to be compared.
    struct Below
    {
        QVector<QPair<int, int>> paths; // index into the kept paths, offset of the rest
        bool isKept = false; // the folder or entry itself is a kept path
    };

    // `path` is clean and has "/" separators, as the paths of a held folder's entries are.
    Below below(const QString &path) const
    {
        Below result;
        const int offset = path.endsWith(QLatin1Char('/')) ? path.size() : path.size() + 1;
        for (int i = 0; i < m_paths.size(); ++i) {
            const QString &kept = m_paths.at(i);
            if (kept.compare(path, NativePath::caseSensitivity()) == 0)
                result.isKept = true;
            else if (kept.size() > offset && kept.startsWith(path, NativePath::caseSensitivity())
                     && kept.at(offset - 1) == QLatin1Char('/'))
                result.paths.append({i, offset});
        }
        return result;
    }

    // The kept paths below the entry `name` of the folder that `folder` stands for.
    Below below(const Below &folder, const QString &name) const
    {
        Below result;
        for (const auto &candidate : folder.paths) {
            const QString &kept = m_paths.at(candidate.first);
            const int end = candidate.second + name.size();
            if (kept.size() < end
                || QStringRef(&kept, candidate.second, name.size())
                           .compare(name, NativePath::caseSensitivity())
                    != 0)
                continue;
            if (kept.size() == end)
                result.isKept = true;
            else if (kept.at(end) == QLatin1Char('/') && kept.size() > end + 1)
                result.paths.append({candidate.first, end + 1});
        }
        return result;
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
QVector<HeldFolder::Entry> sortedEntries(const HeldFolder &dir, bool *listed = nullptr)
{
    QVector<HeldFolder::Entry> entries = dir.entries(listed);
    std::sort(entries.begin(), entries.end(),
              [](const HeldFolder::Entry &a, const HeldFolder::Entry &b) {
                  return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
              });
    return entries;
}

bool debugLinesWanted()
{
    return QLoggingCategory::defaultCategory()->isDebugEnabled();
}

// A folder of a walk down a tree, with its listing and how far the walk has come in it. The
// walks keep a stack of these instead of calling themselves once per level.
struct WalkLevel
{
    HeldFolder folder;
    QVector<HeldFolder::Entry> entries;
    int next = 0;
    KeptPaths::Below kept;
};

// Empties the held folder but for the kept games, visible entries only; a subfolder goes when
// nothing is left in it.
void removeContentsExcept(const HeldFolder &top, const KeptPaths &kept)
{
    const bool logLines = debugLinesWanted();
    std::vector<WalkLevel> levels;
    levels.push_back({HeldFolder(), sortedEntries(top), 0, kept.below(top.path())});
    while (!levels.empty()) {
        WalkLevel &level = levels.back();
        const HeldFolder &dir = levels.size() == 1 ? top : level.folder;
        if (level.next == level.entries.size()) {
            // Fails while a kept game or a hidden entry is left in it.
            if (levels.size() > 1)
                level.folder.removeSelf();
            levels.pop_back();
            continue;
        }
        const HeldFolder::Entry &entry = level.entries.at(level.next++);
        if (entry.hidden)
            continue;
        QString path;
        if (logLines || HeldFolder::raceHookIsSet()) {
            path = entryPath(dir, entry.name);
            if (logLines)
                logQuoted("filePath: ", QDir::toNativeSeparators(path));
        }
        KeptPaths::Below below = kept.below(level.kept, entry.name);
        if (below.isKept)
            continue;
        if (entry.type == HeldFolder::Entry::Regular || entry.type == HeldFolder::Entry::SymLink) {
            if (kept.holdsNonFolders() && kept.contains(dir.childIdentity(entry)))
                continue;
            if (dir.removeFile(entry) != HeldFolder::IsFolder)
                continue;
        }
        // A folder, or an entry whose type the listing did not tell: opened without following
        // a link, and taken as what it is now.
        if (!path.isEmpty())
            HeldFolder::raceCheckpoint(path, HeldFolder::Listed);
        HeldFolder sub = dir.child(entry);
        if (!sub.isHeld()) {
            if (sub.kind() == HeldFolder::Failed)
                qWarning() << "The sweep leaves an entry it cannot open:" << sub.path();
            else if ((sub.kind() == HeldFolder::Link || sub.kind() == HeldFolder::File)
                     && !(kept.holdsNonFolders() && kept.contains(sub.identity())))
                dir.removeFile(entry);
            continue;
        }
        if (kept.contains(sub.identity()))
            continue;
        QVector<HeldFolder::Entry> entries = sortedEntries(sub);
        levels.push_back({std::move(sub), std::move(entries), 0, std::move(below)});
    }
}

// True when no file and no link lies anywhere in the tree; hidden entries are not counted. An
// entry that was listed but cannot be opened, and a folder that cannot be listed, count as
// files: what cannot be looked at is not known to be empty.
bool hasNoFiles(const HeldFolder &top)
{
    if (!top.isHeld())
        return top.kind() == HeldFolder::Missing;
    std::vector<WalkLevel> levels;
    bool listed = false;
    levels.push_back({HeldFolder(), top.entries(&listed), 0, {}});
    if (!listed)
        return false;
    while (!levels.empty()) {
        WalkLevel &level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            continue;
        }
        const HeldFolder &dir = levels.size() == 1 ? top : level.folder;
        const HeldFolder::Entry &entry = level.entries.at(level.next++);
        if (entry.hidden)
            continue;
        if (entry.type == HeldFolder::Entry::Regular || entry.type == HeldFolder::Entry::SymLink)
            return false;
        HeldFolder sub = dir.child(entry);
        if (!sub.isHeld())
            return false;
        QVector<HeldFolder::Entry> entries = sub.entries(&listed);
        if (!listed)
            return false;
        levels.push_back({std::move(sub), std::move(entries), 0, {}});
    }
    return true;
}

void sweepVersionDirectories(const HeldFolder &install, const QStringList &keepList,
                             const RemovalGuard::Places &places)
{
    const KeptPaths kept(keepList);
    const KeptPaths::Below inInstall = kept.below(install.path());
    const QRegExp pattern(QStringLiteral("\\b\\d+\\.\\d+\\.\\d+\\.\\d+\\b"));
    for (const HeldFolder::Entry &entry : sortedEntries(install)) {
        if (entry.hidden || entry.type == HeldFolder::Entry::Regular
            || !entry.name.contains(pattern))
            continue;
        // A game installed in a folder named like a version is spared whole.
        if (kept.below(inInstall, entry.name).isKept)
            continue;
        const HeldFolder version = install.child(entry);
        if (version.kind() == HeldFolder::Link) {
            // A link named like a version directory is the launcher's entry, not its target's.
            if (install.childLinkLeadsToFolder(entry))
                version.removeSelf();
            continue;
        }
        if (!version.isHeld() || kept.contains(version.identity()))
            continue;
        // Judged before anything in it is touched.
        if (!RemovalGuard::allowsFolder(version, places))
            continue;
        removeContentsExcept(version, kept);
        // Hidden entries directly in it do not keep it: they go with it.
        if (!version.hasEntries(false))
            RemovalGuard::removeFolder(version, places);
    }
}

// The levels of `path` below `base` (both clean, "/" separators), or none when it does not
// lie strictly inside.
QStringList levelsBelow(const QString &base, const QString &path)
{
    const QString folder = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    if (path.size() <= folder.size() || !path.startsWith(folder, NativePath::caseSensitivity()))
        return {};
    return path.mid(folder.size()).split(QLatin1Char('/'));
}

// What the guard judges against in one run, computed once: the system's places, and for the
// game folders the same with the installation folder as it is held (its path and final path).
struct RunContext
{
    RemovalGuard::Places places;
    RemovalGuard::Places gamePlaces;
};

// A folder the run removes whole, as the Parts name it: an anchor's path, and for a folder
// composed under the anchor (the user data under APPDATA, the Start-menu folder under the
// programs folder) the levels below it, each one folder name.
struct Removal
{
    QString path;
    QStringList levels;
    bool game = false;

    QString text() const
    {
        return levels.isEmpty() ? path : path + QLatin1Char('/') + levels.join(QLatin1Char('/'));
    }
};

// A removal's folder once opened: held where the system resolves it, and the entry at its own
// name as it is there, a link not followed (a link: the anchor was reached through it).
struct Reached
{
    QString text;
    bool game = false;
    HeldFolder folder;
    HeldFolder atName;
};

Reached reach(const Removal &removal)
{
    Reached reached;
    reached.text = removal.text();
    reached.game = removal.game;
    if (removal.levels.isEmpty()) {
        reached.folder = HeldFolder::openAnchor(removal.path);
        reached.atName = HeldFolder::open(removal.path);
        return reached;
    }
    const HeldFolder base = HeldFolder::openAnchor(removal.path);
    if (!base.isHeld()) {
        if (base.kind() != HeldFolder::Missing)
            qWarning() << "Removal refused:" << reached.text
                       << "the folder it lies in cannot be opened:" << base.path();
        return reached;
    }
    reached.folder = base.anchorBelow(removal.levels);
    const QStringList above = removal.levels.mid(0, removal.levels.size() - 1);
    reached.atName = above.isEmpty() ? base.child(removal.levels.last())
                                     : base.anchorBelow(above).child(removal.levels.last());
    return reached;
}

// What a link at `path` leads to, for a line.
QString linkTarget(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).symLinkTarget());
}

// Removes what `reached` holds, judged first: the folder where it really lies with everything
// in it, and then a link that led to it, which names nothing once the folder is gone. A link
// that leads nowhere goes as a link. Each link removed gets a line.
bool remove(const Reached &reached, const RunContext &context)
{
    const RemovalGuard::Places &places = reached.game ? context.gamePlaces : context.places;
    const bool throughLink = reached.atName.kind() == HeldFolder::Link;
    switch (reached.folder.kind()) {
    case HeldFolder::Folder: {
        const QString target = throughLink ? linkTarget(reached.atName.path()) : QString();
        if (!RemovalGuard::removeFolder(reached.folder, places))
            return false;
        if (throughLink && RemovalGuard::removeFolder(reached.atName, places))
            qWarning() << "Removed with the folder it leads to, the link:" << reached.text
                       << "leading to" << target;
        return true;
    }
    case HeldFolder::Missing: {
        if (!throughLink)
            return true;
        const QString target = linkTarget(reached.atName.path());
        if (!RemovalGuard::removeFolder(reached.atName, places))
            return false;
        qWarning() << "Removed as a link, it leads to no folder:" << reached.text << "leading to"
                   << target;
        return true;
    }
    case HeldFolder::File:
        return true; // a file is no folder to remove, as for a path naming one
    case HeldFolder::Link:
    case HeldFolder::Failed:
        break;
    }
    qWarning() << "Removal refused:" << reached.text << "it cannot be opened";
    return false;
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

    // The installation folder is held from here on, where the system resolves its path: its
    // files, version folders and games folder are reached through it, whatever its path names
    // later.
    const HeldFolder install = HeldFolder::openAnchor(installDir);
    RunContext context;
    context.places = RemovalGuard::systemPlaces();
    context.gamePlaces = context.places;
    for (const QString &place : {install.path(), install.finalPath()}) {
        if (!place.isEmpty())
            context.gamePlaces.installation << place;
    }

    // The desktop as the system names it, links above and at it followed, held for the
    // shortcuts' removals.
    const HeldFolder desk = HeldFolder::openAnchor(desktop());
    removeDesktopLinksIn(desk, install.childIdentity(QStringLiteral("launcher.exe")));

    const bool official = isOfficialChannel(config);
    if (!config.PackageType && official)
        removeShortcut(desk, dc->defaultProductName(), "Failed to remove shortcut: ");
    if (!(config.PrimaryGame.startsWith(QLatin1String("qrv")) && official))
        removeShortcut(desk, dc->i18nName(), "Failed to remove game shortcut: ");

    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);

    // The Start-menu folder is deleted whole: its name may nest folders, but never climb out of
    // the Start menu or name it.
    const QString programs = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    const QString startMenu
        = programs + QLatin1Char('/') + NativePath::toLocalPath(dc->startMenuDir());
    if (RemovalGuard::allowsComposedFolder(programs, startMenu,
                                           {{"StartMenuDir", dc->startMenuDir(), false, true}}))
        remove(reach({programs,
                      dc->startMenuDir().split(QRegularExpression(QStringLiteral("[\\\\/]"))),
                      false}),
               context);

    RegistryRemoval::removeRegistryKey(runKeyPath, registry->runValueName());
    progress(20);

    // Run from a folder that is not the launcher's own (the desktop, the home), the engine
    // leaves that folder's entries alone: they are the user's.
    const bool ownsInstallDir = install.isHeld() && RemovalGuard::allowsFolder(install, context.places);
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
        sweepVersionDirectories(install, keepList, context.places);
    progress(60);

    // Each game folder is an anchor of its own, opened by its path before anything of the
    // games folder goes: a game reached through a games folder that is a link is removed where
    // it lies, and the link then goes as a link (what it leads to may hold other programs'
    // games).
    QStringList gameList;
    std::vector<Reached> games;
    if (choices.removeGameRes)
        gameList = registry->gameInstallPaths();
    qDebug() << "gameInstallPath: " << gameList;
    for (const QString &game : qAsConst(gameList)) {
        // Judged as a path text before anything is opened: an empty or relative path names
        // nothing that may go.
        if (RemovalGuard::allowsPathText(game, context.gamePlaces))
            games.push_back(reach({game, {}, true}));
    }
    for (const Reached &game : games)
        remove(game, context);
    const QString gamesName = QStringLiteral("games");
    if (choices.removeGameRes && ownsInstallDir) {
        const HeldFolder gamesFolder = install.child(gamesName);
        const QString target = gamesFolder.kind() == HeldFolder::Link
            ? linkTarget(gamesFolder.path())
            : QString();
        if (RemovalGuard::removeFolder(gamesFolder, context.places)
            && gamesFolder.kind() == HeldFolder::Link)
            qWarning() << "Removed as a link:" << gamesFolder.path() << "leading to" << target;
    }
    progress(75);

    if (ownsInstallDir) {
        const HeldFolder gamesFolder = install.child(gamesName);
        if (hasNoFiles(gamesFolder))
            RemovalGuard::removeFolder(gamesFolder, context.places);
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
            remove(reach({NativePath::toLocalPath(appData),
                          levelsBelow(QDir::cleanPath(NativePath::toLocalPath(appData)),
                                      QDir::cleanPath(NativePath::toLocalPath(userData))),
                          false}),
                   context);

        QStringList parts = registry->productKeyPath().split(QLatin1Char('\\'));
        const QString lastKey = parts.takeLast();
        qDebug() << "launcher reg's last key: " << lastKey;
        const QString parentPath = parts.join(QLatin1Char('\\'));
        qDebug() << "launcherRegPath: " << parentPath;
        RegistryRemoval::removeRegistryKey(parentPath, lastKey);
    }

    const QString uninstallPath = uninstallKeyPrefix + registry->uninstallKeyName();
    qDebug() << "uninstallPath: " << uninstallPath;
    RegistryRemoval::clearRegistryKey(uninstallPath);
    progress(95);

    pause(1000);
    progress(100);
}

void UnInstallEngine::removeDesktopLinksTo(const NativePath::FileIdentity &launcher)
{
    removeDesktopLinksIn(HeldFolder::openAnchor(desktop()), launcher);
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
