#include "removalguard.h"

#include "entryname.h"
#include "heldfolder.h"
#include "nativepath.h"
#include "systemfolders.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace {

struct TestHooks
{
    QMutex mutex;
    QStringList roots;
    QString home;
    QStringList systemFolders;
    QStringList sharedRoots;
    QStringList profilesFolders;
};

TestHooks &testHooks()
{
    static TestHooks hooks;
    return hooks;
}

template<typename T>
void setTestHook(T TestHooks::*hook, const T &value)
{
    TestHooks &hooks = testHooks();
    QMutexLocker locker(&hooks.mutex);
    hooks.*hook = value;
}

QString clean(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

// The place as given and, when it exists, with its links resolved.
void addPlace(QStringList &list, const QString &place)
{
    if (place.isEmpty())
        return;
    list << clean(place);
    const QString resolved = QFileInfo(place).canonicalFilePath();
    if (!resolved.isEmpty() && !NativePath::samePath(resolved, place))
        list << resolved;
}

void addPlaces(QStringList &list, const QStringList &places)
{
    for (const QString &place : places)
        addPlace(list, place);
}

// The place also by its final path (on Windows short names and junctions resolved).
void addPlaceAndFinal(QStringList &list, const QString &place)
{
    if (place.isEmpty())
        return;
    addPlace(list, place);
    addPlace(list, NativePath::finalPath(place));
}

bool matchesAny(const QString &path, const QStringList &places)
{
    for (const QString &place : places) {
        if (NativePath::samePath(path, place))
            return true;
    }
    return false;
}

QString parentOf(const QString &path)
{
    return QFileInfo(path).path();
}

// Whether `path` is `place` or one of the folders above it, by their texts.
bool isSameOrAbove(const QString &path, const QString &place)
{
    QString level = clean(place);
    for (;;) {
        if (NativePath::samePath(path, level))
            return true;
        const QString parent = parentOf(level);
        if (parent == level || parent == QLatin1String("."))
            return false;
        level = parent;
    }
}

bool isSameOrAboveAny(const QString &path, const QStringList &places)
{
    for (const QString &place : places) {
        if (isSameOrAbove(path, place))
            return true;
    }
    return false;
}

// Whether `path` is one of `places` or lies anywhere inside one.
bool isSameOrInsideAny(const QString &path, const QStringList &places)
{
    for (const QString &place : places) {
        if (isSameOrAbove(place, path))
            return true;
    }
    return false;
}

// Whether `path` lies directly in one of `places`.
bool isChildOfAny(const QString &path, const QStringList &places)
{
    const QString parent = parentOf(path);
    return parent != path && matchesAny(parent, places);
}

// Whether `path` lies inside a profile that is neither the current user's nor shared by all.
bool isInsideOtherProfile(const QString &path, const RemovalGuard::Places &places)
{
    QString level = parentOf(path);
    for (;;) {
        const QString parent = parentOf(level);
        if (parent == level || parent == QLatin1String("."))
            return false;
        if (matchesAny(parent, places.profilesFolders) && !matchesAny(level, places.ownProfiles)
            && !matchesAny(level, places.sharedProfiles))
            return true;
        level = parent;
    }
}

// The server and share a path names when it has a share's form: "\\server\share\...", also
// in the long forms "\\?\UNC\server\share\...", "\\.\UNC\..." and "\??\UNC\...".
struct Share
{
    QString server;
    QString name;
};

bool shareOf(QString path, Share *share)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    int start = -1;
    for (const char *prefix : {"//?/UNC/", "//./UNC/", "/?\?/UNC/"}) {
        if (path.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            start = 8;
    }
    // The device namespaces "\\?\" and "\\.\" name no server.
    if (start < 0 && path.startsWith(QLatin1String("//")) && !path.startsWith(QLatin1String("//?/"))
        && !path.startsWith(QLatin1String("//./")))
        start = 2;
    if (start < 0)
        return false;
    const QStringList parts = path.mid(start).split(QLatin1Char('/'));
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return false;
    share->server = parts[0];
    share->name = parts[1];
    return true;
}

// A name as the system resolves it: a trailing dot (a fully qualified name) or blank dropped.
QString withoutTrailingDots(QString name)
{
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

bool isLoopback(const QString &address)
{
    QHostAddress host;
    return host.setAddress(address) && host.isLoopback();
}

// Whether a server name of a share names this machine: "localhost", "." or "?", a loopback
// address in any spelling the system takes (IPv4 in dotted, short, octal, hexadecimal or single
// number form; IPv6, also transcribed as "<address>.ipv6-literal.net" with "-" for ":" and "s"
// before the zone), or one of the computer's own names.
bool isThisMachine(QString server, const QStringList &machineNames)
{
    // "server@SSL@port" (a WebDAV share) names the server before the first "@".
    server = server.section(QLatin1Char('@'), 0, 0);
    if (server.startsWith(QLatin1Char('[')) && server.endsWith(QLatin1Char(']')))
        server = server.mid(1, server.size() - 2);
    server = withoutTrailingDots(server);
    if (server.isEmpty() || server == QLatin1String(".") || server == QLatin1String("?")
        || server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || isLoopback(server))
        return true;
    static const QString literal = QStringLiteral(".ipv6-literal.net");
    if (server.endsWith(literal, Qt::CaseInsensitive)) {
        QString address = server.chopped(literal.size());
        address.replace(QLatin1Char('-'), QLatin1Char(':'));
        address.replace(QLatin1Char('s'), QLatin1Char('%'), Qt::CaseInsensitive);
        if (isLoopback(address))
            return true;
    }
    for (const QString &name : machineNames) {
        if (!name.isEmpty()
            && withoutTrailingDots(name).compare(server, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// "C$" for each drive letter, and "ADMIN$" (the Windows folder): the shares every Windows
// machine makes for its administrators.
bool isAdministrativeShare(const QString &name)
{
    static const QRegularExpression administrative(
        QStringLiteral("^([A-Za-z]|ADMIN)\\$$"), QRegularExpression::CaseInsensitiveOption);
    return administrative.match(withoutTrailingDots(name)).hasMatch();
}

RemovalGuard::Refusal shareRefusal(const QString &path, const RemovalGuard::Places &places)
{
    Share share;
    if (!shareOf(path, &share))
        return RemovalGuard::NotRefused;
    if (isThisMachine(share.server, places.machineNames))
        return RemovalGuard::ShareOfThisMachine;
    if (isAdministrativeShare(share.name))
        return RemovalGuard::AdministrativeShare;
    return RemovalGuard::NotRefused;
}

RemovalGuard::Refusal logged(const QString &path, RemovalGuard::Refusal refusal)
{
    if (refusal != RemovalGuard::NotRefused)
        qWarning() << "Removal refused:" << path << RemovalGuard::describe(refusal);
    return refusal;
}

// The final path is judged too; one that cannot be read is refused.
RemovalGuard::Refusal judgeFinal(const QString &path, const QString &final,
                                 const RemovalGuard::Places &places)
{
    if (final.isEmpty())
        return RemovalGuard::FinalPathUnreadable;
    return final == path ? RemovalGuard::NotRefused : RemovalGuard::folderRefusal(final, places);
}

RemovalGuard::Refusal judge(const QString &path, const RemovalGuard::Places &places)
{
    RemovalGuard::Refusal refusal = RemovalGuard::folderRefusal(path, places);
    if (refusal == RemovalGuard::NotRefused)
        refusal = judgeFinal(clean(path), NativePath::finalPath(path), places);
    return logged(path, refusal);
}

// The folder as it was named and as what the handle holds: where it really lies, whatever the
// links above it led to when it was opened.
RemovalGuard::Refusal judgeHeld(const HeldFolder &held, const RemovalGuard::Places &places)
{
    const QString path = held.path();
    RemovalGuard::Refusal refusal = RemovalGuard::folderRefusal(path, places);
    if (refusal == RemovalGuard::NotRefused)
        refusal = judgeFinal(path, held.finalPath(), places);
    return logged(path, refusal);
}

// Removes what is held: a folder with everything in it, a link as itself; a file or nothing
// at all is left alone.
bool removeHeld(const HeldFolder &held)
{
    switch (held.kind()) {
    case HeldFolder::Missing:
    case HeldFolder::File:
        return true;
    case HeldFolder::Link:
        return held.removeSelf();
    case HeldFolder::Folder: {
        const bool emptied = held.removeContents();
        return held.removeSelf() && emptied;
    }
    case HeldFolder::Failed:
        break;
    }
    return false;
}

bool removeJudged(const HeldFolder &held, const RemovalGuard::Places &places)
{
    // Nothing there is nothing to remove, whether or not the folders above are there.
    if (held.kind() == HeldFolder::Missing)
        return true;
    if (judgeHeld(held, places) != RemovalGuard::NotRefused)
        return false;
    HeldFolder::raceCheckpoint(held.path());
    return removeHeld(held);
}

// The path text is judged before anything is opened (an empty or relative path names nothing
// that may go), then again as the folder that was opened.
bool openAndRemove(const QString &path, const RemovalGuard::Places &places)
{
    if (!RemovalGuard::allowsPathText(path, places))
        return false;
    return removeJudged(HeldFolder::open(path), places);
}

// Whether `path` names a device namespace or begins at neither a drive letter nor a share, for
// a system whose paths begin at a drive.
bool isDevicePath(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const char *prefix : {"//?/", "//./", "/?" "?/"}) {
        if (path.startsWith(QLatin1String(prefix)))
            return true;
    }
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:(/|$)"));
    static const QRegularExpression share(QStringLiteral("^//[^/]+/[^/]+"));
    return !drive.match(path).hasMatch() && !share.match(path).hasMatch();
}

} // namespace

RemovalGuard::Places RemovalGuard::systemPlaces(const QString &installDir)
{
    Places places;
    places.drivePaths = NativePath::pathsBeginAtADrive();
    QString home;
    {
        TestHooks &hooks = testHooks();
        QMutexLocker locker(&hooks.mutex);
        addPlaces(places.roots, hooks.roots);
        addPlaces(places.systemFolders, hooks.systemFolders);
        addPlaces(places.sharedRoots, hooks.sharedRoots + hooks.profilesFolders);
        addPlaces(places.profilesFolders, hooks.profilesFolders);
        home = hooks.home;
    }
    for (const QFileInfo &drive : QDir::drives())
        addPlace(places.roots, drive.absoluteFilePath());
    addPlace(places.homes, home.isEmpty() ? QDir::homePath() : home);

    const QString appData = NativePath::toLocalPath(
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("APPDATA")));
    addPlace(places.appData, appData);
    addPlaces(places.standardFolders, SystemFolders::userStandardFolders());
    places.standardFolders << places.appData;

    addPlaces(places.systemFolders, SystemFolders::operatingSystemFolders());
    addPlaces(places.sharedRoots, SystemFolders::sharedRoots());
    addPlace(places.profilesFolders, SystemFolders::profilesFolder());
    // The stand-in home is the current user's profile; otherwise both names the system gives.
    if (home.isEmpty()) {
        addPlaceAndFinal(places.ownProfiles, QDir::homePath());
        addPlaceAndFinal(places.ownProfiles, SystemFolders::currentProfile());
    } else {
        addPlaceAndFinal(places.ownProfiles, home);
    }
    addPlaces(places.sharedProfiles, SystemFolders::sharedProfiles());
    places.machineNames = SystemFolders::computerNames();

    addPlaceAndFinal(places.installation, installDir);
    return places;
}


RemovalGuard::Refusal RemovalGuard::folderRefusal(const QString &path, const Places &places)
{
    if (path.isEmpty())
        return EmptyPath;
    if (places.drivePaths) {
        const Refusal share = shareRefusal(path, places);
        if (share != NotRefused)
            return share;
        if (isDevicePath(path))
            return DevicePath;
    }
    const QString cleaned = clean(path);
    if (!QFileInfo(cleaned).isAbsolute())
        return NotAbsolute;
    if (QDir(cleaned).isRoot() || matchesAny(cleaned, places.roots))
        return FileSystemRoot;
    if (isSameOrAboveAny(cleaned, places.homes))
        return HomeOrAbove;
    if (isSameOrAboveAny(cleaned, places.appData))
        return AppDataFolder;
    if (isSameOrAboveAny(cleaned, places.standardFolders))
        return StandardFolder;
    if (isSameOrInsideAny(cleaned, places.systemFolders))
        return SystemFolder;
    if (isSameOrAboveAny(cleaned, places.sharedRoots))
        return SharedRoot;
    if (isChildOfAny(cleaned, places.profilesFolders))
        return UserProfile;
    if (isInsideOtherProfile(cleaned, places))
        return InsideOtherProfile;
    if (isSameOrAboveAny(cleaned, places.installation))
        return InstallationOrAbove;
    return NotRefused;
}

RemovalGuard::Refusal RemovalGuard::folderRefusal(const QString &path)
{
    return folderRefusal(path, systemPlaces());
}

QString RemovalGuard::describe(Refusal refusal)
{
    switch (refusal) {
    case NotRefused:
        return QString();
    case EmptyPath:
        return QStringLiteral("empty path");
    case NotAbsolute:
        return QStringLiteral("not an absolute path");
    case FileSystemRoot:
        return QStringLiteral("a file-system root");
    case HomeOrAbove:
        return QStringLiteral("the user's home or a folder above it");
    case AppDataFolder:
        return QStringLiteral("the APPDATA folder or a folder above it");
    case StandardFolder:
        return QStringLiteral("a standard folder of the user or a folder above one");
    case SystemFolder:
        return QStringLiteral("a folder of the operating system or inside one");
    case SharedRoot:
        return QStringLiteral("a shared folder of programs or data or a folder above one");
    case UserProfile:
        return QStringLiteral("a user's profile or a folder above one");
    case InsideOtherProfile:
        return QStringLiteral("inside another user's profile");
    case InstallationOrAbove:
        return QStringLiteral("the installation folder or a folder above it");
    case DevicePath:
        return QStringLiteral("a device path, or one on neither a drive letter nor a share");
    case FinalPathUnreadable:
        return QStringLiteral("its final path cannot be read");
    case ShareOfThisMachine:
        return QStringLiteral("on a share of this machine");
    case AdministrativeShare:
        return QStringLiteral("on an administrative share");
    }
    return QString();
}

bool RemovalGuard::allowsFolder(const QString &path)
{
    return judge(path, systemPlaces()) == NotRefused;
}

bool RemovalGuard::allowsGameFolder(const QString &path, const QString &installDir)
{
    return judge(path, systemPlaces(installDir)) == NotRefused;
}

bool RemovalGuard::allowsComposedFolder(const QString &base, const QString &path,
                                        const QVector<Level> &levels)
{
    for (const Level &level : levels) {
        // Windows takes either separator between two levels.
        const QStringList names = level.nested
            ? level.value.split(QRegularExpression(QStringLiteral("[\\\\/]")))
            : QStringList {level.value};
        for (const QString &name : names) {
            if (isWindowsEntryName(name.utf16(), std::size_t(name.size()))
                || (name.isEmpty() && level.mayBeEmpty && !level.nested))
                continue;
            qWarning() << "Removal refused:" << path << "the configuration value" << level.field
                       << "is not one folder name:" << level.value;
            return false;
        }
    }
    const QString cleaned = clean(path);
    if (isSameOrAbove(clean(base), cleaned) && !NativePath::samePath(base, cleaned))
        return true;
    qWarning() << "Removal refused:" << path << "does not lie inside" << base;
    return false;
}

bool RemovalGuard::removeRecursively(const QString &path)
{
    return openAndRemove(path, systemPlaces());
}

bool RemovalGuard::removeGameFolder(const QString &path, const QString &installDir)
{
    return openAndRemove(path, systemPlaces(installDir));
}

bool RemovalGuard::allowsPathText(const QString &path, const Places &places)
{
    return logged(path, folderRefusal(path, places)) == NotRefused;
}

bool RemovalGuard::allowsFolder(const HeldFolder &held, const Places &places)
{
    return judgeHeld(held, places) == NotRefused;
}

bool RemovalGuard::removeFolder(const HeldFolder &held, const Places &places)
{
    return removeJudged(held, places);
}

void RemovalGuard::setTestRoots(const QStringList &roots)
{
    setTestHook(&TestHooks::roots, roots);
}

void RemovalGuard::setTestHome(const QString &home)
{
    setTestHook(&TestHooks::home, home);
}

void RemovalGuard::setTestSystemFolders(const QStringList &folders)
{
    setTestHook(&TestHooks::systemFolders, folders);
}

void RemovalGuard::setTestSharedRoots(const QStringList &roots)
{
    setTestHook(&TestHooks::sharedRoots, roots);
}

void RemovalGuard::setTestProfilesFolders(const QStringList &folders)
{
    setTestHook(&TestHooks::profilesFolders, folders);
}

void RemovalGuard::resetTestHooks()
{
    setTestRoots({});
    setTestHome(QString());
    setTestSystemFolders({});
    setTestSharedRoots({});
    setTestProfilesFolders({});
}
