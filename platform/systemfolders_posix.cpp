#include "systemfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/utsname.h>
#include <unistd.h>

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

QString currentProfile()
{
    return QDir::homePath();
}

QStringList sharedProfiles()
{
    return {};
}

QStringList computerNames()
{
    QStringList names;
    auto add = [&names](const char *name) {
        const QString text = QString::fromLocal8Bit(name);
        if (text.isEmpty())
            return;
        names << text;
        const int dot = text.indexOf(QLatin1Char('.'));
        if (dot > 0)
            names << text.left(dot);
    };
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        add(host);
    struct utsname system;
    if (::uname(&system) == 0)
        add(system.nodename);
    names.removeDuplicates();
    return names;
}

} // namespace SystemFolders
