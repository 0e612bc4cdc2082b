#pragma once

#include <QString>
#include <QStringList>

// The places of the machine that nothing the uninstaller removes may be or hold: the user's
// standard folders, the operating system's own folders, the shared roots of programs and data,
// and the folder that holds every user's profile; and what tells the current user's own profile
// and this computer's shares from those of others. On Windows they come from the known-folder
// calls and the computer's names; here from Debian's fixed layout, the user's standard locations
// and the host name.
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

// The current user's own profile (on Windows FOLDERID_Profile; here the home).
QString currentProfile();

// The profiles that every user shares (on Windows FOLDERID_Public; none here).
QStringList sharedProfiles();

// The names this computer answers to as a server of shares: on Windows its NetBIOS name, DNS
// host name and fully qualified DNS name (also those of the machine itself when it is a node of
// a cluster); here the host name, with its first label when it has a domain part.
QStringList computerNames();

#if !defined(_WIN32)
// The library folders of a system whose root is `root` ("/" here): "lib" and those of "lib32",
// "lib64" and "libx32" that exist there, each as `root` + "/" + its name.
QStringList libraryFolders(const QString &root);
#endif

} // namespace SystemFolders
