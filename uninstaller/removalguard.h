#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class HeldFolder;

// The one gate for every folder the uninstaller removes recursively: the engine's removals and
// sweeps, and the folders the self-deletion script may delete.
//
// One rule for every folder that goes whole or is swept (folderRefusal): refused are an empty
// path, one that is not absolute (it would resolve against the working directory), a file-system
// or drive root, the user's home or a folder above it, the APPDATA folder or above, one of the
// user's standard folders or a folder above one, the operating system's own folders and
// everything inside them, the shared roots of programs and data (the profiles folder among them)
// or a folder above one, and any user's profile (a folder directly in the profiles folder) or
// above, and anything inside a profile other than the current user's own or a shared one (the
// elevated program must not reach what the user could not remove). A game folder is also refused
// when it is the installation folder or a folder above it. On Windows a path in a device
// namespace, or on neither a drive letter nor a share, is refused too: such a path can name a
// volume without a drive letter (the EFI or recovery partition); and so is a path on a share of
// this machine (a server named "localhost", a loopback address, "." or "?", or one of the
// computer's own names), which reaches its folders past their rules, or on an administrative
// share ("C$", "ADMIN$") of any server. Other shares are the user's to remove from.
// Paths are compared after cleaning, without regard to a trailing separator, and with the
// platform's letter-case rule (NativePath::samePath).
//
// The removals open the folder once (HeldFolder: never through a link at its own level) and
// decide on the path as given and on the final path of what they hold, so that a folder reached
// through a parent swapped for a link is judged as what it really is; a folder whose final path
// cannot be read is refused, as nothing is known of where it lies. They then act on what they
// hold, never on the path text again. Every refusal is logged with the path ("Removal refused:
// ..."); a link handed to a removal is unlinked, and links inside the tree are unlinked as
// entries of their own. A refusal is no error for the caller; the run goes on.
//
// Tests never hand the real root or home to an operation: they name sandbox folders as a root,
// the home or the system's folders with the test hooks, and judge the real ones with the pure
// functions only.
class RemovalGuard
{
public:
    enum Refusal {
        NotRefused = 0,
        EmptyPath,
        NotAbsolute,
        FileSystemRoot,
        HomeOrAbove,
        AppDataFolder,
        StandardFolder,
        SystemFolder,
        SharedRoot,
        UserProfile,
        InsideOtherProfile,
        InstallationOrAbove,
        DevicePath,
        FinalPathUnreadable,
        ShareOfThisMachine,
        AdministrativeShare,
    };

    // What a path is judged against. Each list may hold several spellings of one place (as
    // given and with its links resolved).
    struct Places
    {
        QStringList roots; // besides every path that is a root by its text
        QStringList homes;
        QStringList appData; // empty when APPDATA is unset or empty
        QStringList standardFolders; // the user's standard folders and APPDATA
        QStringList systemFolders; // refused with everything inside
        QStringList sharedRoots; // refused themselves and above
        QStringList profilesFolders; // each folder directly inside is a profile
        QStringList ownProfiles; // the current user's profile: what lies inside is the user's
        QStringList sharedProfiles; // profiles of every user (Public): what lies inside too
        QStringList installation; // for a game folder: the installation folder
        // Paths begin at a drive letter or a share (Windows): a device namespace path
        // ("\\\\?\\GLOBALROOT\\...", "\\\\.\\", "\\\\?\\Volume{...}", "\\??\\") or one that begins
        // at neither is refused, and so is a share of this machine or an administrative share.
        bool drivePaths = false;
        QStringList machineNames; // this computer's own names as a server, for its shares
    };

    // The running system's places, with the test hooks applied; `installDir` fills
    // `installation` (with its final path) when given.
    static Places systemPlaces(const QString &installDir = QString());

    static Refusal folderRefusal(const QString &path, const Places &places);
    static Refusal folderRefusal(const QString &path);

    static QString describe(Refusal refusal);

    // The decisions for the running system, with the refusal logged. True when allowed. A path
    // is judged as given and with the links above it resolved; a held folder as named and by
    // the final path of its handle.
    static bool allowsFolder(const QString &path);
    static bool allowsGameFolder(const QString &path, const QString &installDir);

    // A configuration value that becomes folder levels of a composed path.
    struct Level
    {
        const char *field; // the configuration key, for the log
        QString value;
        bool mayBeEmpty = false; // an empty level that the system takes as no level
        bool nested
            = false; // several levels joined by backslashes or slashes, each one folder name
    };
    // Whether `path`, composed under `base` from `levels`, may go: every level is one folder
    // name, and the cleaned path lies strictly inside `base`. A refusal is logged with the path
    // and the field.
    static bool allowsComposedFolder(const QString &base, const QString &path,
                                     const QVector<Level> &levels);

    // Removes the tree at `path` when the folder rule allows it: a link is unlinked; a directory
    // goes with every entry (hidden ones included), links inside unlinked, never descended into.
    // A missing path, or one that names a file, is left alone and gives true, as
    // QDir::removeRecursively does. False when refused or when something stayed.
    static bool removeRecursively(const QString &path);
    // The same for a game folder, which is also never the installation folder or above it.
    static bool removeGameFolder(const QString &path, const QString &installDir);

    // The decisions and the removal against places computed once for a run (systemPlaces,
    // with `installation` filled for a game folder), each refusal logged: a path by its text
    // alone, before anything is opened; a held folder as named and by the final path of its
    // handle (a link held is unlinked).
    static bool allowsPathText(const QString &path, const Places &places);
    static bool allowsFolder(const HeldFolder &held, const Places &places);
    static bool removeFolder(const HeldFolder &held, const Places &places);

    // Test hooks: sandbox folders that count as file-system roots, operating-system folders,
    // shared roots or profiles folders besides the real ones, and a sandbox folder that stands
    // for the home instead of the real one (empty: the real one).
    static void setTestRoots(const QStringList &roots);
    static void setTestHome(const QString &home);
    static void setTestSystemFolders(const QStringList &folders);
    static void setTestSharedRoots(const QStringList &roots);
    static void setTestProfilesFolders(const QStringList &folders);
    static void resetTestHooks();
};
