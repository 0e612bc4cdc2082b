#pragma once

#include "nativepath.h"
#include "treewalk.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

#if defined(_WIN32)
namespace WinFiles {
struct Opened;
}
#endif

// The one remover of the program: everything that goes whole or is swept is removed through a
// folder held open, never through a path text checked a moment before.
//
// Another process of the user may swap a folder for a link at any moment (and on Windows the
// program runs elevated while the folders it removes are the user's), so a folder is opened once,
// without following a link at its own level, what that handle holds is what gets judged (its
// final path, read from the handle), and everything inside is reached relative to held handles:
// listed from the handle, each entry taken as what it is at the moment of the act (never
// following a link), unlinked relative to its folder, a subfolder entered only through a handle
// opened relative to its folder without following a link. No path text is resolved again from
// the top once a folder is held.
//
// Here the handles are descriptors (openat, unlinkat, fstatat); on Windows they are file handles
// opened with FILE_FLAG_OPEN_REPARSE_POINT, children opened relative to their folder's handle,
// and deleted through their own handle. A link (a symbolic link, a junction or another reparse
// point) is removed as itself.
class HeldFolder
{
public:
    // What lies at a name at the moment it was opened.
    enum Kind {
        Missing, // nothing
        Folder, // a folder, now held
        Link, // a symbolic link, junction or other reparse point: never followed, not held
        File, // a file or any other entry that is no folder: not held
        Failed, // the folder above could not be opened, or the entry could not be read
    };

    // An entry as the listing tells it, without following links. The type may be stale by the
    // time the entry is acted on; every act takes the entry as what it is then.
    struct Entry
    {
        enum Type { Unknown, Directory, SymLink, Regular };
        QString name; // for paths and logs; here decoded from the listed bytes, maybe lossily
        Type type = Unknown;
        bool hidden = false; // a name beginning with "." here; the hidden attribute on Windows
        // The name exactly as the system listed it (its bytes here; empty on Windows, where
        // `name` is whole in UTF-16): what the functions that take an Entry act on.
        QByteArray native;
    };

    // Why something could not be removed, for a caller that reports it.
    enum Failure {
        AccessDenied,
        NotEmpty,
        OutOfHandles, // no descriptor or handle was left to enter it: the subtree stays
    };
    static Failure failureOf(WalkFailure failure)
    {
        return failure == WalkFailure::NotEmpty ? NotEmpty
            : failure == WalkFailure::OutOfHandles ? OutOfHandles
                                                   : AccessDenied;
    }

    // What a caller may learn of a removal.
    struct Observer
    {
        // An entry (its path text) that could not be removed, and why.
        std::function<void(const QString &path, Failure failure)> failed;
    };

    HeldFolder();
    ~HeldFolder();
    HeldFolder(HeldFolder &&other) noexcept;
    HeldFolder &operator=(HeldFolder &&other) noexcept;
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;

    // Opens the entry at `path` (an absolute path, either separator). The folders above it are
    // resolved as the system resolves them; the entry itself is never opened through a link.
    static HeldFolder open(const QString &path);
    // Opens the folder at `path` as an anchor: a folder named by a path that the system
    // resolves whole, links at its own level and above followed (a game moved to another drive
    // and a link left at its old path). It is held together with the folder above where it
    // really lies (the folder of its final path, checked to hold this very folder at that
    // name), so that removeSelf removes exactly the folder held. `Missing` when nothing is
    // there (a dangling link included), `File` when it is no folder, `Failed` when it cannot be
    // opened.
    static HeldFolder openAnchor(const QString &path);
    // The same for the folder `levels` below this held folder, resolved relative to it (each
    // level one entry name, links on the way and at the last level followed); its path text is
    // this folder's with the levels.
    HeldFolder anchorBelow(const QStringList &levels) const;

    Kind kind() const;
    bool isHeld() const { return kind() == Folder; }
    // The path text it was opened by (cleaned, "/" separators), or its folder's and its name.
    QString path() const;
    // Where the entry lies as the system names it now, read from the handle: for a held folder
    // its own final path, for anything else the final path of the folder above and the name.
    // Empty when it cannot be read (then nothing is known of where it lies).
    QString finalPath() const;
    // Of what was opened, links not followed: a held folder's, or the link's or file's own.
    NativePath::FileIdentity identity() const;
    // The held folder's own handle, for the platform layer's code that makes or opens a file
    // relative to it (NoFollowFile, InstanceLock): a descriptor here (-1 when nothing is held),
    // a HANDLE on Windows (null). Valid while this object or a copy of its handle lives.
    qintptr nativeHandle() const;

    // The entries of the held folder, "." and ".." left out, in the order the system lists
    // them. False in `ok` when the folder cannot be listed (or is not held).
    QVector<Entry> entries(bool *ok = nullptr) const;
    // Whether the held folder lists any entry, hidden ones counted only with `countHidden`.
    bool hasEntries(bool countHidden) const;

    // The functions that take the `name` of an entry refuse anything that is not one entry's
    // name (empty, ".", "..", a separator in it) and do nothing with it.
    //
    // Opens the entry `name` of the held folder, relative to it and without following a link.
    HeldFolder child(const QString &name) const;
    // The same for an entry of this folder's listing, reached by the name the system gave it.
    HeldFolder child(const Entry &entry) const;
    // The identity of the entry, without following a link.
    NativePath::FileIdentity childIdentity(const QString &name) const;
    NativePath::FileIdentity childIdentity(const Entry &entry) const;
    // Whether the entry is a link to a folder, as the link itself tells (here the link is
    // followed for this answer only; on Windows its own attributes say it).
    bool childLinkLeadsToFolder(const Entry &entry) const;

    enum FileRemoval {
        Removed, // the entry is gone (or was not there)
        NotRemoved, // it could not be removed
        IsFolder, // a folder lies at the name: nothing was done
    };
    // Removes the entry `name` when it is a file or a link (the link itself), as it is at this
    // moment; a folder at the name is left as it is.
    FileRemoval removeFile(const QString &name) const;
    FileRemoval removeFile(const Entry &entry) const;
    // Removes the entry `name` as what it is now: a file or link alone, a folder with everything
    // inside. True when nothing is left at the name.
    bool removeEntry(const QString &name, Entry::Type hint = Entry::Unknown,
                     const Observer *observer = nullptr) const;
    // Removes everything inside the held folder, hidden entries included. True when it is empty.
    bool removeContents(const Observer *observer = nullptr) const;
    // Removes what was opened from the folder above it: a held folder only while empty and
    // while its name still names it, a link or file as itself. True when it is gone.
    bool removeSelf(const Observer *observer = nullptr) const;

    // Test hook: called with a folder's path text once the remover holds the folder and before
    // it acts on anything in it (and by the callers of the remover between judging a folder
    // they hold and acting on it), so that a test can swap the folder, or one above it, for a
    // link at exactly that moment. Null: no hook.
    using RaceHook = std::function<void(const QString &path)>;
    static void setRaceHookForTest(RaceHook hook);
    // The other moments a test may act at, each with the path text of the entry concerned.
    enum Moment {
        Held, // the moment of the hook above
        BeforeUnlink, // an entry found to be no folder, just before it is unlinked as one
        Listed, // an entry of a listing, just before it is opened by its name
        BeforeCreate, // a file's old entry removed, just before the file is created anew
        BeforeRemoveFolder, // an emptied folder found at its name, just before it is removed by it
    };
    using MomentHook = std::function<void(Moment moment, const QString &path)>;
    static void setMomentHookForTest(MomentHook hook);
    // Calls the test hooks, when one is set: the race hook only at `Held`.
    static void raceCheckpoint(const QString &path, Moment moment = Held);
    // Whether a test hook is set: callers compose a path text for it only then.
    static bool raceHookIsSet();

    // Test hook: held folders whose path text is one of `paths` read no final path, as a
    // folder on a volume without a drive letter reads none on Windows. Empty: none.
    static void setUnreadableFinalPathsForTest(const QStringList &paths);

    struct Handle; // one side's handle, defined by each side

private:
    // A path text shared by every folder below: each level keeps its own name only, so that a
    // walk down a deep tree holds memory in proportion to its depth.
    struct PathText
    {
        PathText(std::shared_ptr<const PathText> above, QString name)
            : parent(std::move(above))
            , text(std::move(name))
        { }
        ~PathText();
        PathText(const PathText &) = delete;
        PathText &operator=(const PathText &) = delete;

        // Null: `text` is the whole path. Mutable only so that a long chain is let go level by
        // level rather than by one destructor calling the next.
        mutable std::shared_ptr<const PathText> parent;
        QString text;
    };
    QString childPath(const QString &name) const;
    void setPath(const QString &path);
    void setChildPath(const HeldFolder &parent, const QString &name);
    QString nativeFinalPath() const; // each side's
#if defined(_WIN32)
    void holdAnchor(WinFiles::Opened &&opened);
#else
    void holdAnchor(int fd, int error);
#endif

    Kind m_kind = Missing;
    std::shared_ptr<const PathText> m_path;
    QString m_name; // the entry's name in the folder above
    QByteArray m_native; // that name as the system gave it, where it differs from its text
    std::shared_ptr<Handle> m_self; // held folder
    std::shared_ptr<Handle> m_parent; // the folder above (held while this is)
};
