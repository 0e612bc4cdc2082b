#pragma once

#include <QString>
#include <QStringList>

// The places of the machine that nothing the uninstaller removes may be or hold: the user's
// standard folders, the operating system's own folders, the shared roots of programs and data,
// and the folder that holds every user's profile. On Windows they come from the known-folder
// calls; here from Debian's fixed layout and the user's standard locations.
namespace SystemFolders {

// Desktop, documents, downloads, pictures, music, videos, the local application data folder,
// the Start menu with its Programs and Startup folders. (The roaming application data folder is
// the APPDATA variable's, which the program reads itself.)
QStringList userStandardFolders();

// The operating system's own folders: no folder in them is the launcher's.
QStringList operatingSystemFolders();

// The shared roots of programs and data, the profiles folder among them: each holds the
// folders of many programs or users, so neither it nor a folder above it is one program's.
QStringList sharedRoots();

// The folder that holds every user's profile; each folder directly inside it is a profile.
QString profilesFolder();

#if !defined(_WIN32)
// The library folders of a system whose root is `root` ("/" here): "lib" and those of "lib32",
// "lib64" and "libx32" that exist there, each as `root` + "/" + its name.
QStringList libraryFolders(const QString &root);
#endif

} // namespace SystemFolders
