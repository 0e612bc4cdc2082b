#include "systemfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace SystemFolders {

QStringList userStandardFolders()
{
    // The Start menu and its Programs folder are both the applications folder here; the
    // Startup folder is the autostart folder of the configuration home.
    const QStandardPaths::StandardLocation locations[]
        = {QStandardPaths::DesktopLocation,     QStandardPaths::DocumentsLocation,
           QStandardPaths::DownloadLocation,    QStandardPaths::PicturesLocation,
           QStandardPaths::MusicLocation,       QStandardPaths::MoviesLocation,
           QStandardPaths::GenericDataLocation, QStandardPaths::ApplicationsLocation};
    QStringList folders;
    for (QStandardPaths::StandardLocation location : locations)
        folders << QStandardPaths::writableLocation(location);
    folders << QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/autostart");
    folders.removeAll(QString());
    return folders;
}

QStringList operatingSystemFolders()
{
    QStringList folders
        = {QStringLiteral("/usr"),  QStringLiteral("/etc"),  QStringLiteral("/bin"),
           QStringLiteral("/sbin"), QStringLiteral("/boot"), QStringLiteral("/dev"),
           QStringLiteral("/proc"), QStringLiteral("/sys"),  QStringLiteral("/run")};
    return folders + libraryFolders(QStringLiteral("/"));
}

QStringList libraryFolders(const QString &root)
{
    // Only the names the system uses: any other top-level name that begins with "lib" (a
    // "/library" of the user's) is no folder of the system.
    const QString base = root.endsWith(QLatin1Char('/')) ? root.chopped(1) : root;
    QStringList folders = {base + QStringLiteral("/lib")};
    for (const char *name : {"/lib32", "/lib64", "/libx32"}) {
        const QString folder = base + QLatin1String(name);
        if (QFileInfo(folder).isDir())
            folders << folder;
    }
    return folders;
}

QStringList sharedRoots()
{
    return {QStringLiteral("/opt"), QStringLiteral("/srv"),   QStringLiteral("/var"),
            QStringLiteral("/mnt"), QStringLiteral("/media"), QStringLiteral("/tmp"),
            profilesFolder()};
}

QString profilesFolder()
{
    return QStringLiteral("/home");
}

} // namespace SystemFolders
