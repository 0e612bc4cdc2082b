#pragma once

// The Windows file code of the platform layer without Qt: held folders, the tree remover and the
// files opened without following a link, over UTF-16 names and file handles. HeldFolder and
// NoFollowFile are its Qt faces on Windows (heldfolder_win.cpp, nofollowfile_win.cpp) and convert
// at their edge; a test program built without Qt runs it under Wine.
//
// What it decides is what the other side of the seam decides: a link is a reparse point whose
// tag is a name surrogate (symbolic links, junctions and mount points, and the other surrogate
// tags), never followed and removed as itself; any other reparse point is the folder or file its
// attributes say. Everything inside a held folder is reached relative to its handle and taken as
// what it is at the moment of the act.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "treewalk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace WinFiles {

// A handle this code owns: closed when it goes.
class Handle
{
public:
    Handle() = default;
    explicit Handle(HANDLE handle)
        : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle)
    { }
    ~Handle() { reset(); }
    Handle(Handle &&other) noexcept
        : m_handle(other.release())
    { }
    Handle &operator=(Handle &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    HANDLE release()
    {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void reset(HANDLE handle = nullptr)
    {
        if (m_handle)
            CloseHandle(m_handle);
        m_handle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }

private:
    HANDLE m_handle = nullptr;
};

// What lies at a name at the moment it was opened.
enum class Kind {
    Missing, // nothing
    Folder, // a folder, now held
    Link, // a name-surrogate reparse point: never followed, not held
    File, // anything else that is no folder: not held
    Failed, // the folder above could not be opened, or the entry could not be read
};

// Why something could not be removed.
using Failure = WalkFailure;

enum class FileRemoval { Removed, NotRemoved, IsFolder };

// Volume serial number and file id (128 bits; the 64-bit index where the file system gives no
// more, `indexHigh` then 0): one file or folder whatever the name it is reached by.
struct Identity
{
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    std::uint64_t indexHigh = 0;
    bool valid = false;

    bool operator==(const Identity &other) const
    {
        return valid && other.valid && volume == other.volume && index == other.index
            && indexHigh == other.indexHigh;
    }
    bool operator!=(const Identity &other) const { return !(*this == other); }
};

// Whether a reparse tag is a name surrogate: the entry stands for another one elsewhere.
inline bool isLinkTag(DWORD tag)
{
    return IsReparseTagNameSurrogate(tag);
}

// One folder's entries as the system listed them, "." and ".." left out, their names one after
// the other in one buffer.
class Listing
{
public:
    std::size_t size() const { return m_items.size(); }
    std::wstring name(std::size_t i) const
    {
        return m_names.substr(m_items[i].offset, m_items[i].length);
    }
    DWORD attributes(std::size_t i) const { return m_items[i].attributes; }
    // Meaningful only with FILE_ATTRIBUTE_REPARSE_POINT.
    DWORD reparseTag(std::size_t i) const { return m_items[i].tag; }
    bool isLink(std::size_t i) const
    {
        return (attributes(i) & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(reparseTag(i));
    }
    bool isFolder(std::size_t i) const
    {
        return (attributes(i) & FILE_ATTRIBUTE_DIRECTORY) && !isLink(i);
    }
    bool isHidden(std::size_t i) const { return attributes(i) & FILE_ATTRIBUTE_HIDDEN; }

    void clear()
    {
        m_names.clear();
        m_items.clear();
    }
    void append(const wchar_t *name, std::size_t length, DWORD attributes, DWORD tag)
    {
        m_items.push_back({m_names.size(), length, attributes, tag});
        m_names.append(name, length);
    }

private:
    struct Item
    {
        std::size_t offset;
        std::size_t length;
        DWORD attributes;
        DWORD tag;
    };
    std::wstring m_names;
    std::vector<Item> m_items;
};

// What a caller may learn of a removal; every member is optional. A path text is
// composed only for a member that is set: `path` (the text of what the call acts on: the held
// folder for removeEntry and removeContents, the entry itself for removeSelf) and the names below
// it, joined by "/".
struct Observer
{
    std::function<std::wstring()> path;
    std::function<void(const std::wstring &path, Failure failure)> failed;
    // Called with a folder's path once the remover holds it and before it acts on anything in it.
    std::function<void(const std::wstring &path)> checkpoint;
    // Called with an entry's path when the remover's open found a folder where it looked for
    // something else, or the reverse, just before it opens the entry again as what it is.
    std::function<void(const std::wstring &path)> reopening;
};

// The name of one entry: not empty, ".", "..", and without a separator, ":" (a stream) or NUL.
bool isOneName(const std::wstring &name);

// `path` (either separator) normalised as the system normalises a path, in the form that reaches
// past 260 characters: "\\?\" before a drive letter, "\\?\UNC\" for "\\server\share"; a path
// that is in a long or device form already stays as it is.
std::wstring extendedPath(const std::wstring &path);

// The entry at `path`, an absolute path: the folders above resolve as the system resolves
// them; the entry itself is opened relative to its folder, never through a link. A root is held
// but has no folder above it.
struct Opened
{
    Kind kind = Kind::Missing;
    Handle parent; // the folder above, held while the entry is
    Handle self; // a held folder
    std::wstring name; // the entry's name in the folder above
};
Opened open(const std::wstring &path);
// The folder at `path` as an anchor: as the system resolves the whole path, links at its own
// level and above followed, and held with the folder above where it really lies (the folder of
// its final path, `name` there, checked by identity to hold the same folder), so that removeSelf
// removes exactly it. Without that folder (a root, no final path, the name taken meanwhile) it
// is held all the same, but cannot be removed itself. Missing when nothing is there (a dangling
// link too), File when it is no folder.
Opened openAnchor(const std::wstring &path);
// The same for the folder `levels` below `base` (each one entry name), opened relative to that
// handle with reparse points on the way and at the last level followed.
Opened openAnchorBelow(HANDLE base, const std::vector<std::wstring> &levels);

// The entry `name` of `folder`, opened relative to it without following a link.
struct Child
{
    Kind kind = Kind::Missing;
    Handle self; // a held folder
};
Child openChild(HANDLE folder, const std::wstring &name);

// Where what `handle` holds lies as the system names it now, on a drive letter ("C:\...") or a
// share ("\\server\share\..."), without the "\\?\" prefix; empty when it cannot be read or lies
// elsewhere (a volume without a drive letter).
std::wstring finalPath(HANDLE handle);

Identity identityOf(HANDLE handle);
// Of the entry `name` of `folder`, without following a link.
Identity identityAt(HANDLE folder, const std::wstring &name);

// The entries of the folder `folder` holds, from the start whatever was listed before. On a
// failure `error` (when given) is the system's error.
bool list(HANDLE folder, Listing *listing, DWORD *error = nullptr);
// Whether the folder lists an entry, hidden ones counted only with `countHidden`; true when it
// cannot be listed (it is not known to be empty).
bool hasEntries(HANDLE folder, bool countHidden);
// Whether the entry `name` is a link to a folder, as the link's own attributes tell.
bool linkLeadsToFolder(HANDLE folder, const std::wstring &name);

// Removes the entry `name` of `folder` when it is a file or a link, as it is at this moment.
FileRemoval removeFile(HANDLE folder, const std::wstring &name);
// Removes the entry `name` of `folder` as what it is now; a folder with everything inside. True
// when nothing is left at the name.
bool removeEntry(HANDLE folder, const std::wstring &name, const Observer *observer = nullptr);
// Removes everything inside the folder `folder` holds. True when it is empty.
bool removeContents(HANDLE folder, const Observer *observer = nullptr);
// Removes what was opened as `name` of `parent` (of kind `kind`): a held folder (`self`) only
// while the name still names it, then through a handle opened at the name; a link or file as
// itself. `self` is closed when the folder went. True when it is gone.
bool removeSelf(HANDLE parent, const std::wstring &name, Kind kind, Handle *self,
                const Observer *observer = nullptr);

// Marks what `handle` holds (opened with DELETE) for deletion: with POSIX semantics and the
// read-only attribute ignored where the system and the file system take that, else the classic
// disposition after clearing the read-only attribute (put back when the entry stays). The name
// goes when the handle (classic: every handle to it) is closed. ERROR_SUCCESS or the error.
enum class Disposal { None, Posix, Classic };
DWORD dispose(HANDLE handle, Disposal *taken = nullptr);

// A file opened for the program to write, never through a link.
struct WritableFile
{
    Handle handle;
    bool refused = false; // opened, but not to be used: see reason
    std::wstring reason;
};
// Removes whatever lies at the entry `name` of `folder` as itself (a link as the link, a hard
// link as this one name, a read-only file too; a folder fails the call), then creates the file
// anew: a name taken again by then fails the call. `beforeCreate`, when set, is called between
// the two. The entry is reached relative to `folder` only.
WritableFile createNew(HANDLE folder, const std::wstring &name,
                       const std::function<void()> &beforeCreate = {});
// Opens the entry `name` of `folder` for appending, created when missing, never through a link:
// any reparse point (a link or not), a file with other hard links or anything that is not a
// regular file is refused.
WritableFile openForAppend(HANDLE folder, const std::wstring &name);

// How createAt meets what lies at the name: opens it, creates it (failing when the name is
// taken), or opens it and creates it when missing.
enum class Disposition { Open, Create, OpenIf };
// The entry `name` of `folder`, opened or created relative to that handle only, whatever path
// text names `folder` now; a reparse point at the name is opened as itself, never followed.
// With `nonFolder` a folder at the name fails the call. ERROR_SUCCESS, or the system's error.
DWORD createAt(HANDLE folder, const std::wstring &name, ACCESS_MASK access, DWORD share,
               Disposition disposition, bool nonFolder, Handle *opened);

// The system's text for an error.
std::wstring systemMessage(DWORD error);

} // namespace WinFiles
