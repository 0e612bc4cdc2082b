// The NT status values come from ntstatus.h, which clashes with the few that windows.h defines
// unless those are held back.
#define WIN32_NO_STATUS
#include "winfiles.h"
#undef WIN32_NO_STATUS
#include "entryname.h"
#include "treewalk.h"
#include <ntstatus.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>

// The disposition flags of Windows 10 1607 and 1809; headers that target older systems lack them.
#ifndef FILE_DISPOSITION_FLAG_DELETE
#define FILE_DISPOSITION_FLAG_DELETE 0x00000001
#endif
#ifndef FILE_DISPOSITION_FLAG_POSIX_SEMANTICS
#define FILE_DISPOSITION_FLAG_POSIX_SEMANTICS 0x00000002
#endif
#ifndef FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE
#define FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE 0x00000010
#endif

namespace WinFiles {

namespace {

// FileDispositionInfoEx and its structure: declared only when the headers target Windows 10 1607
// or later, so they are spelled here with the system's values.
const FILE_INFO_BY_HANDLE_CLASS dispositionInfoExClass = FILE_INFO_BY_HANDLE_CLASS(21);
struct DispositionInfoEx
{
    DWORD Flags;
};
// FILE_ATTRIBUTE_VALID_SET_FLAGS, a driver kit constant.
constexpr DWORD settableAttributes = 0x000031a7;

// Every open asks for no more than its act needs: a file or link to be removed, DELETE alone; a
// folder to be emptied and removed, DELETE and listing (and, where it is read-only, writing its
// attributes), else listing alone; an entry only to be told or compared, reading attributes.
constexpr ACCESS_MASK removalAccess = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK readOnlyFolderAccess
    = DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK folderAccess
    = DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK listAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK attributeAccess = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK attributeWriteAccess
    = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What an open may find at a name: anything, only a folder (a folder or a link among folders),
// or only what is no folder. Asking for listing with the folder shape keeps files from being
// opened for reading.
constexpr ULONG anyShape = 0;
constexpr ULONG folderShape = FILE_DIRECTORY_FILE;
constexpr ULONG nonFolderShape = FILE_NON_DIRECTORY_FILE;

// How often an open refused for sharing is asked again, after waits of 1, 2, 4 ... 64 ms.
constexpr int sharingRetries = 7;

// One listing buffer; a folder's listing is read through it into a Listing.
constexpr std::size_t listingBufferBytes = 64 * 1024;

bool isGone(NTSTATUS status)
{
    return status == STATUS_OBJECT_NAME_NOT_FOUND || status == STATUS_OBJECT_PATH_NOT_FOUND
        || status == STATUS_DELETE_PENDING;
}

bool isRefusal(NTSTATUS status)
{
    return status == STATUS_ACCESS_DENIED || status == STATUS_SHARING_VIOLATION;
}

bool isOutOfHandles(NTSTATUS status)
{
    return status == STATUS_INSUFFICIENT_RESOURCES || status == STATUS_TOO_MANY_OPENED_FILES;
}

bool isOutOfHandlesError(DWORD error)
{
    return error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NO_SYSTEM_RESOURCES;
}

// The entry turned from a folder into something else, or back, between two opens.
bool isChanging(NTSTATUS status)
{
    return status == STATUS_NOT_A_DIRECTORY || status == STATUS_FILE_IS_A_DIRECTORY;
}

Failure failureOf(DWORD error)
{
    if (error == ERROR_DIR_NOT_EMPTY)
        return Failure::NotEmpty;
    return isOutOfHandlesError(error) ? Failure::OutOfHandles : Failure::AccessDenied;
}

Failure failureOf(NTSTATUS status)
{
    return isOutOfHandles(status) ? Failure::OutOfHandles : Failure::AccessDenied;
}

// The entry `name` of `folder`, reached through that handle only; an empty name opens `folder`
// itself again.
NTSTATUS openRelative(HANDLE folder, const std::wstring &name, ACCESS_MASK access, ULONG options,
                      HANDLE *handle)
{
    *handle = nullptr;
    if (!folder)
        return STATUS_INVALID_HANDLE;
    if (name.size() > 32767)
        return STATUS_OBJECT_NAME_INVALID;
    UNICODE_STRING objectName;
    objectName.Length = USHORT(name.size() * sizeof(WCHAR));
    objectName.MaximumLength = objectName.Length;
    objectName.Buffer = const_cast<PWSTR>(name.c_str());
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io;
    NTSTATUS status = STATUS_SUCCESS;
    // Another process that opened the entry without sharing what is asked (a scanner, an
    // indexer) usually lets go within moments: asked again a few times, 1 + 2 + ... + 64 ms.
    for (int turn = 0;; ++turn) {
        status = NtOpenFile(handle, access, &attributes, &io, shareAll,
                            options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT);
        if (status != STATUS_SHARING_VIOLATION || turn >= sharingRetries)
            break;
        Sleep(DWORD(1) << turn);
    }
    if (!NT_SUCCESS(status))
        *handle = nullptr;
    return status;
}

// What `handle` holds, opened again with `access`: the same file or folder, whatever its name is
// now.
Handle reopen(HANDLE handle, ACCESS_MASK access)
{
    HANDLE again;
    if (!NT_SUCCESS(openRelative(handle, std::wstring(), access, FILE_OPEN_REPARSE_POINT, &again)))
        return Handle();
    return Handle(again);
}

bool describe(HANDLE handle, DWORD *attributes, DWORD *tag)
{
    FILE_ATTRIBUTE_TAG_INFO info;
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
        return false;
    *attributes = info.FileAttributes;
    *tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.ReparseTag : 0;
    return true;
}

// An entry opened as what it is at that moment, a link as itself.
struct OpenedEntry
{
    Handle handle;
    NTSTATUS status = STATUS_SUCCESS;
    ACCESS_MASK access = 0;
    DWORD attributes = 0;
    DWORD tag = 0;

    bool isLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(tag); }
    bool isFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !isLink(); }
    bool isReadOnly() const { return attributes & FILE_ATTRIBUTE_READONLY; }
};

// Opens `name` of `folder` in `shape` with the first of `accesses` that the entry's security and
// the sharing of its other openers allow, never following a link.
bool openAs(HANDLE folder, const std::wstring &name, ULONG shape,
            std::initializer_list<ACCESS_MASK> accesses, OpenedEntry *entry)
{
    entry->handle.reset();
    for (const ACCESS_MASK access : accesses) {
        HANDLE handle;
        entry->status
            = openRelative(folder, name, access, shape | FILE_OPEN_REPARSE_POINT, &handle);
        if (NT_SUCCESS(entry->status)) {
            entry->handle.reset(handle);
            entry->access = access;
            if (describe(handle, &entry->attributes, &entry->tag))
                return true;
            entry->handle.reset();
            entry->status = STATUS_UNSUCCESSFUL;
            return false;
        }
        if (!isRefusal(entry->status))
            return false;
    }
    return false;
}

// Opens `name` of `folder` to remove it: a folder with listing (and DELETE where it is granted),
// anything else with DELETE and no more. `expectFolder` (what the listing said) picks the first
// open; when the entry turns out to be the other, it is opened once more as what it is (after
// `reopening`, when set).
bool openToRemove(HANDLE folder, const std::wstring &name, bool expectFolder, bool readOnly,
                  OpenedEntry *entry, const std::function<void()> &reopening)
{
    bool asFolder = expectFolder;
    for (int turn = 0; turn < 2; ++turn) {
        if (turn > 0 && reopening)
            reopening();
        if (asFolder) {
            const bool opened = readOnly
                ? openAs(folder, name, folderShape,
                         {readOnlyFolderAccess, folderAccess, listAccess}, entry)
                : openAs(folder, name, folderShape, {folderAccess, listAccess}, entry);
            if (opened)
                return true;
            if (entry->status == STATUS_NOT_A_DIRECTORY) {
                asFolder = false;
                continue;
            }
            // A folder whose listing is refused, or a link among folders: the link still goes.
            return isRefusal(entry->status)
                && openAs(folder, name, folderShape, {removalAccess}, entry);
        }
        if (openAs(folder, name, anyShape, {removalAccess}, entry)) {
            if (!entry->isFolder())
                return true;
            readOnly = entry->isReadOnly();
            entry->handle.reset();
            asFolder = true;
            continue;
        }
        if (!isRefusal(entry->status))
            return false;
        // DELETE refused: a folder may still be listed and emptied.
        if (openAs(folder, name, anyShape, {attributeAccess}, entry) && entry->isFolder()) {
            readOnly = entry->isReadOnly();
            entry->handle.reset();
            asFolder = true;
            continue;
        }
        entry->handle.reset();
        entry->status = STATUS_ACCESS_DENIED;
        return false;
    }
    entry->status = STATUS_FILE_IS_A_DIRECTORY;
    return false;
}

bool setAttributes(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO basic = {}; // zero times are left as they are
    basic.FileAttributes = attributes & settableAttributes;
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL; // zero would leave them as they are
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

// dispose(), with a handle to the same entry that may write its attributes (else one is opened
// when the classic disposition needs it).
DWORD disposeWith(HANDLE handle, HANDLE attributeWriter, Disposal *taken)
{
    if (taken)
        *taken = Disposal::None;
    DispositionInfoEx disposition;
    disposition.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS
        | FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
    if (SetFileInformationByHandle(handle, dispositionInfoExClass, &disposition,
                                   sizeof disposition)) {
        if (taken)
            *taken = Disposal::Posix;
        return ERROR_SUCCESS;
    }
    DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED
        && error != ERROR_INVALID_FUNCTION)
        return error;
    // Older systems and file systems other than NTFS: the classic disposition, which refuses a
    // read-only entry. The attribute is put back when the entry stays.
    if (taken)
        *taken = Disposal::Classic;
    FILE_BASIC_INFO basic;
    bool cleared = false;
    Handle writer;
    FILE_STANDARD_INFO standard;
    // The attribute is the file's, not the name's: cleared on a file with other names, it would
    // stay cleared for them when this one goes. Such a file stays, read-only.
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        && (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)
        && GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)
        && standard.NumberOfLinks <= 1) {
        if (!attributeWriter) {
            writer = reopen(handle, attributeWriteAccess);
            attributeWriter = writer.get();
        }
        cleared = attributeWriter
            && setAttributes(attributeWriter,
                             basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    }
    FILE_DISPOSITION_INFO classic = {TRUE};
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &classic, sizeof classic))
        return ERROR_SUCCESS;
    error = GetLastError();
    if (cleared)
        setAttributes(attributeWriter, basic.FileAttributes);
    return error;
}

bool listInto(HANDLE folder, Listing *listing, std::vector<LONGLONG> *buffer, DWORD *error)
{
    listing->clear();
    if (!folder) {
        if (error)
            *error = ERROR_INVALID_HANDLE;
        return false;
    }
    const DWORD size = DWORD(buffer->size() * sizeof(LONGLONG));
    FILE_INFO_BY_HANDLE_CLASS infoClass = FileFullDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, infoClass, buffer->data(), size)) {
            const DWORD failure = GetLastError();
            if (failure == ERROR_NO_MORE_FILES
                || (infoClass == FileFullDirectoryRestartInfo && failure == ERROR_FILE_NOT_FOUND))
                return true;
            if (error)
                *error = failure;
            return false;
        }
        infoClass = FileFullDirectoryInfo;
        const char *const start = reinterpret_cast<const char *>(buffer->data());
        std::size_t offset = 0;
        for (;;) {
            // Each record lies whole in the buffer before anything of it is read, and the next
            // one lies after it, aligned as records are.
            const std::size_t header = offsetof(FILE_FULL_DIR_INFO, FileName);
            if (size - offset < header) {
                if (error)
                    *error = ERROR_INVALID_DATA;
                return false;
            }
            const auto *info = reinterpret_cast<const FILE_FULL_DIR_INFO *>(start + offset);
            if (info->FileNameLength % sizeof(WCHAR) != 0
                || size - offset - header < info->FileNameLength
                || (info->NextEntryOffset != 0
                    && (info->NextEntryOffset < header + info->FileNameLength
                        || info->NextEntryOffset % sizeof(LONGLONG) != 0
                        || size - offset <= info->NextEntryOffset))) {
                if (error)
                    *error = ERROR_INVALID_DATA;
                return false;
            }
            const std::size_t length = info->FileNameLength / sizeof(WCHAR);
            const bool dots = (length == 1 && info->FileName[0] == L'.')
                || (length == 2 && info->FileName[0] == L'.' && info->FileName[1] == L'.');
            if (!dots) {
                // The reparse tag is where the extended attributes' size would be.
                const DWORD tag
                    = (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info->EaSize : 0;
                listing->append(info->FileName, length, info->FileAttributes, tag);
            }
            if (info->NextEntryOffset == 0)
                break;
            offset += info->NextEntryOffset;
        }
    }
}

void joinPath(std::wstring *path, const std::wstring &name)
{
    if (!path->empty() && path->back() != L'/')
        path->push_back(L'/');
    path->append(name);
}

// The walk's primitives here: every entry opened relative to its folder's handle, taken as
// what it is then and deleted through a handle of its own; a folder's children are closed
// before the folder goes. A path text is composed from the walk's names only for the observer.
class WinSide
{
public:
    using Walk = TreeWalk<WinSide>;
    using Taken = TreeWalkSteps::Taken;
    using Look = TreeWalkSteps::Look;
    using Left = TreeWalkSteps::Left;
    // Where a removal has the classic disposition, an entry's name stays until its last handle
    // closes, and another process may hold one.
    static constexpr bool pendingDeletes = true;

    // A held folder and what it was opened for (nothing known: 0).
    struct Ref
    {
        HANDLE handle = nullptr;
        ACCESS_MASK access = 0;
    };
    struct Folder
    {
        Handle owned; // unset for the caller's folder
        Ref ref;
    };
    using Name = std::wstring;
    struct Hint
    {
        bool folder = false;
        bool readOnly = false;
    };
    struct Listing : WinFiles::Listing
    {
        Hint hint(std::size_t i) const
        {
            return Hint {isFolder(i), (attributes(i) & FILE_ATTRIBUTE_READONLY) != 0};
        }
    };
    struct Looked
    {
        Identity identity;
        OpenedEntry now;
    };

    explicit WinSide(const Observer *observer)
        : m_observer(observer)
        , m_buffer(listingBufferBytes / sizeof(LONGLONG))
    { }

    static Ref ref(const Folder &folder) { return folder.ref; }

    Taken take(Ref parent, const Name &name, Hint hint, Folder *entered, WalkFailure *why,
               const Walk &walk)
    {
        std::function<void()> reopening;
        if (m_observer && m_observer->reopening)
            reopening = [this, &walk, &name] { m_observer->reopening(pathOf(walk, &name)); };
        OpenedEntry entry;
        if (!openToRemove(parent.handle, name, hint.folder, hint.readOnly, &entry, reopening)) {
            if (isGone(entry.status))
                return Taken::Removed;
            if (isChanging(entry.status))
                return Taken::Changed;
            *why = failureOf(entry.status);
            return Taken::Failed;
        }
        if (!entry.isFolder()) {
            // A file, or a link as itself.
            const DWORD error = disposeWith(entry.handle.get(), nullptr, nullptr);
            if (error == ERROR_SUCCESS)
                return Taken::Removed;
            *why = failureOf(error);
            return Taken::Failed;
        }
        if (!(entry.access & FILE_LIST_DIRECTORY)) {
            *why = Failure::AccessDenied;
            return Taken::Failed;
        }
        entered->ref = Ref {entry.handle.get(), entry.access};
        entered->owned = std::move(entry.handle);
        return Taken::Entered;
    }

    bool list(Folder &folder, Listing *listing, WalkFailure *why)
    {
        DWORD error = ERROR_SUCCESS;
        if (listInto(folder.ref.handle, listing, &m_buffer, &error))
            return true;
        *why = failureOf(error);
        return false;
    }

    static Identity identity(Ref held) { return identityOf(held.handle); }

    static Look look(Ref parent, const Name &name, Looked *looked, WalkFailure *why)
    {
        OpenedEntry &now = looked->now;
        if (!openAs(parent.handle, name, anyShape, {removalAccess}, &now) && isRefusal(now.status))
            openAs(parent.handle, name, anyShape, {attributeAccess}, &now);
        if (!now.handle) {
            if (isGone(now.status))
                return Look::Gone;
            *why = failureOf(now.status);
            return Look::Failed;
        }
        looked->identity = identityOf(now.handle.get());
        return Look::Present;
    }

    // Disposed through the handle just opened at the name; else through the held folder, which
    // is reopened with DELETE where it was not opened with it.
    static Left removeEmptied(Ref, const Name &, Ref held, Looked &looked, WalkFailure *why,
                              const Walk &)
    {
        HANDLE target = looked.now.handle.get();
        Handle reopened;
        if (!(looked.now.access & DELETE)) {
            if (held.access & DELETE) {
                target = held.handle;
            } else {
                reopened = reopen(held.handle, removalAccess);
                target = reopened.get();
            }
        }
        DWORD error = ERROR_ACCESS_DENIED;
        if (target) {
            const HANDLE writer = (held.access & FILE_WRITE_ATTRIBUTES) ? held.handle : nullptr;
            error = disposeWith(target, writer, nullptr);
        }
        // Closed at once: the name goes when the walk lets go of the held folder too.
        reopened.reset();
        looked.now.handle.reset();
        if (error == ERROR_SUCCESS)
            return Left::Removed;
        if (error == ERROR_DIR_NOT_EMPTY)
            return Left::NotEmpty;
        *why = failureOf(error);
        return Left::Failed;
    }

    static void wait(int turn) { Sleep(DWORD(1) << turn); }

    void entered(const Walk &walk) const
    {
        if (m_observer && m_observer->checkpoint)
            m_observer->checkpoint(pathOf(walk, nullptr));
    }

    void failed(const Walk &walk, const Name *name, WalkFailure failure) const
    {
        if (m_observer && m_observer->failed)
            m_observer->failed(pathOf(walk, name), failure);
    }

private:
    std::wstring pathOf(const Walk &walk, const Name *name) const
    {
        std::wstring path = m_observer && m_observer->path ? m_observer->path() : std::wstring();
        walk.forEachName([&path](const std::wstring &level) { joinPath(&path, level); });
        if (name)
            joinPath(&path, *name);
        return path;
    }

    const Observer *m_observer;
    std::vector<LONGLONG> m_buffer; // aligned as the listing's records need
};

// The length of the root of `path` (backslashes only): "C:\", "\\server\share\",
// "\\?\C:\", "\\?\UNC\server\share\"; 0 for a relative path.
std::size_t rootLength(const std::wstring &path)
{
    auto afterComponents = [&path](std::size_t start, int count) {
        std::size_t at = start;
        for (int i = 0; i < count; ++i) {
            const std::size_t separator = path.find(L'\\', at);
            if (separator == std::wstring::npos)
                return path.size();
            at = separator + 1;
        }
        return at;
    };
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return afterComponents(8, 2);
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0)
        return afterComponents(4, 1);
    if (path.compare(0, 2, L"\\\\") == 0)
        return afterComponents(2, 2);
    if (path.size() >= 2 && path[1] == L':')
        return path.size() >= 3 && path[2] == L'\\' ? 3 : 2;
    return 0;
}

bool isDriveLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Whether `path` lies on a drive letter ("C:" or "C:\...").
bool isOnDrive(const std::wstring &path)
{
    return path.size() >= 2 && isDriveLetter(path[0]) && path[1] == L':'
        && (path.size() == 2 || path[2] == L'\\');
}

HANDLE openPath(const std::wstring &path, ACCESS_MASK access, DWORD flags)
{
    return CreateFileW(extendedPath(path).c_str(), access, shareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

} // namespace

bool isOneName(const std::wstring &name)
{
    return isWindowsEntryName(name.data(), name.size());
}

std::wstring extendedPath(const std::wstring &path)
{
    if (path.find(L'\0') != std::wstring::npos)
        return std::wstring(); // names nothing
    if (path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\\\.\\") == 0
        || path.compare(0, 4, L"\\??\\") == 0)
        return path;
    // The long form skips the system's normalisation (separators, "." and "..", trailing dots
    // and spaces), so the path is normalised first, as the system would.
    std::wstring full(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), DWORD(full.size()), &full[0], nullptr);
        if (length == 0)
            return path;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length + 1);
    }
    if (full.compare(0, 4, L"\\\\?\\") == 0 || full.compare(0, 4, L"\\\\.\\") == 0)
        return full;
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    if (full.size() >= 3 && isOnDrive(full))
        return L"\\\\?\\" + full;
    return full;
}

Opened open(const std::wstring &path)
{
    Opened opened;
    std::wstring native = extendedPath(path);
    const std::size_t root = rootLength(native);
    if (root == 0) {
        opened.kind = Kind::Failed; // names no entry
        return opened;
    }
    while (native.size() > root && native.back() == L'\\')
        native.pop_back();
    if (native.size() <= root) {
        // A root: nothing above it, and nothing that could remove it.
        if (native.back() != L'\\')
            native.push_back(L'\\');
        Handle handle(openPath(native, listAccess, FILE_FLAG_OPEN_REPARSE_POINT));
        DWORD attributes = 0;
        DWORD tag = 0;
        if (handle && describe(handle.get(), &attributes, &tag)
            && (attributes & FILE_ATTRIBUTE_DIRECTORY)
            && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            opened.kind = Kind::Folder;
            opened.self = std::move(handle);
        } else {
            opened.kind = Kind::Failed;
        }
        return opened;
    }
    const std::size_t separator = native.rfind(L'\\');
    const std::size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    opened.name = native.substr(nameStart);
    const std::wstring above
        = nameStart <= root ? native.substr(0, root) : native.substr(0, separator);
    if (!isOneName(opened.name) || above.empty()) {
        opened.kind = Kind::Failed;
        return opened;
    }
    // The folders above resolve as the system resolves them; the entry itself is then opened
    // relative to its folder, never through a link.
    Handle parent(openPath(above, attributeAccess, 0));
    if (!parent) {
        const DWORD error = GetLastError();
        opened.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                || error == ERROR_DIRECTORY
            ? Kind::Missing
            : Kind::Failed;
        return opened;
    }
    DWORD attributes = 0;
    DWORD tag = 0;
    if (!describe(parent.get(), &attributes, &tag)) {
        opened.kind = Kind::Failed;
        return opened;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        opened.kind = Kind::Missing; // a file where a folder above was named
        return opened;
    }
    Child child = openChild(parent.get(), opened.name);
    opened.kind = child.kind;
    opened.self = std::move(child.self);
    opened.parent = std::move(parent);
    return opened;
}

namespace {

// The anchor `resolved` holds, with the folder above where it really lies when that folder still
// holds it at its name.
Opened anchored(Handle resolved)
{
    Opened opened;
    DWORD attributes = 0;
    DWORD tag = 0;
    if (!describe(resolved.get(), &attributes, &tag)) {
        opened.kind = Kind::Failed;
        return opened;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        opened.kind = Kind::File;
        return opened;
    }
    opened.kind = Kind::Folder;
    const std::wstring final = finalPath(resolved.get());
    const std::size_t root = rootLength(final);
    const std::size_t separator = final.rfind(L'\\');
    if (root > 0 && final.size() > root && separator != std::wstring::npos) {
        const std::wstring name = final.substr(separator + 1);
        const std::wstring above
            = separator + 1 <= root ? final.substr(0, root) : final.substr(0, separator);
        Handle parent(openPath(above, attributeAccess, 0));
        // Only looked at: the handle kept is the one opened to list, without DELETE, so that
        // a folder held only to be reached through (the desktop, the temporary folder) stays
        // open to every other program that lists it without sharing deletion.
        if (parent && isOneName(name) && identityAt(parent.get(), name) == identityOf(resolved.get())) {
            opened.self = std::move(resolved);
            opened.parent = std::move(parent);
            opened.name = name;
            return opened;
        }
    }
    opened.self = std::move(resolved);
    return opened;
}

} // namespace

Opened openAnchor(const std::wstring &path)
{
    Opened opened;
    if (rootLength(extendedPath(path)) == 0) {
        opened.kind = Kind::Failed; // names no entry
        return opened;
    }
    // Without FILE_FLAG_OPEN_REPARSE_POINT: a junction or symbolic link on the way is followed.
    Handle handle(openPath(path, listAccess, 0));
    if (!handle) {
        const DWORD error = GetLastError();
        opened.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
            ? Kind::Missing
            : error == ERROR_DIRECTORY ? Kind::File
                                       : Kind::Failed;
        return opened;
    }
    return anchored(std::move(handle));
}

Opened openAnchorBelow(HANDLE base, const std::vector<std::wstring> &levels)
{
    Opened opened;
    std::wstring relative;
    for (const std::wstring &level : levels) {
        if (!isOneName(level)) {
            opened.kind = Kind::Failed;
            return opened;
        }
        if (!relative.empty())
            relative.push_back(L'\\');
        relative += level;
    }
    if (!base || relative.empty()) {
        opened.kind = Kind::Failed;
        return opened;
    }
    // Without FILE_OPEN_REPARSE_POINT: the system follows a reparse point at any level.
    HANDLE handle;
    const NTSTATUS status
        = openRelative(base, relative, listAccess, FILE_DIRECTORY_FILE, &handle);
    if (!NT_SUCCESS(status)) {
        opened.kind = isGone(status) ? Kind::Missing
            : status == STATUS_NOT_A_DIRECTORY ? Kind::File
                                               : Kind::Failed;
        return opened;
    }
    return anchored(Handle(handle));
}

Child openChild(HANDLE folder, const std::wstring &name)
{
    Child child;
    if (!folder || !isOneName(name)) {
        child.kind = Kind::Failed;
        return child;
    }
    for (int attempt = 0; attempt < walkAttemptsPerEntry; ++attempt) {
        OpenedEntry entry;
        if (openAs(folder, name, folderShape, {folderAccess, listAccess}, &entry)) {
            if (entry.isLink()) {
                child.kind = Kind::Link;
            } else {
                child.kind = Kind::Folder;
                child.self = std::move(entry.handle);
            }
            return child;
        }
        if (entry.status == STATUS_NOT_A_DIRECTORY) {
            if (openAs(folder, name, nonFolderShape, {attributeAccess}, &entry)) {
                child.kind = entry.isLink() ? Kind::Link : Kind::File;
                return child;
            }
            if (isChanging(entry.status))
                continue; // a folder again
        } else if (isRefusal(entry.status)) {
            // A link among folders needs no listing; a folder that cannot be listed is not held.
            if (openAs(folder, name, folderShape, {attributeAccess}, &entry)) {
                child.kind = entry.isLink() ? Kind::Link : Kind::Failed;
                return child;
            }
            if (isChanging(entry.status))
                continue;
        }
        child.kind = isGone(entry.status) ? Kind::Missing : Kind::Failed;
        return child;
    }
    child.kind = Kind::Failed;
    return child;
}

std::wstring finalPath(HANDLE handle)
{
    if (!handle)
        return std::wstring();
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), DWORD(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::wstring();
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
                path = L"\\\\" + path.substr(8);
                // A share: "\\server\share" and what lies below it.
                const std::size_t share = path.find(L'\\', 2);
                return share != std::wstring::npos && share > 2 && share + 1 < path.size()
                    ? path
                    : std::wstring();
            }
            if (path.compare(0, 4, L"\\\\?\\") == 0)
                path = path.substr(4);
            return isOnDrive(path) ? path : std::wstring();
        }
        buffer.resize(length + 1);
    }
}

Identity identityOf(HANDLE handle)
{
    Identity identity;
    if (!handle)
        return identity;
    // The 128-bit id where the file system gives one (the 64-bit index is not unique on ReFS).
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        std::uint64_t halves[2];
        static_assert(sizeof halves == sizeof id.FileId, "two halves");
        std::memcpy(halves, &id.FileId, sizeof halves);
        identity.volume = id.VolumeSerialNumber;
        identity.index = halves[0];
        identity.indexHigh = halves[1];
        identity.valid = true;
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(handle, &information)) {
        identity.volume = information.dwVolumeSerialNumber;
        identity.index
            = (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
        identity.valid = true;
    }
    return identity;
}

Identity identityAt(HANDLE folder, const std::wstring &name)
{
    OpenedEntry entry;
    if (!isOneName(name) || !openAs(folder, name, anyShape, {attributeAccess}, &entry))
        return Identity();
    return identityOf(entry.handle.get());
}

bool list(HANDLE folder, Listing *listing, DWORD *error)
{
    std::vector<LONGLONG> buffer(listingBufferBytes / sizeof(LONGLONG));
    return listInto(folder, listing, &buffer, error);
}

bool hasEntries(HANDLE folder, bool countHidden)
{
    Listing listing;
    if (!list(folder, &listing))
        return true;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (countHidden || !listing.isHidden(i))
            return true;
    }
    return false;
}

bool linkLeadsToFolder(HANDLE folder, const std::wstring &name)
{
    // Told by the link's own attributes: a directory link or a junction carries the directory
    // attribute itself. Its target is never opened, which could be a device, a pipe or a share.
    OpenedEntry entry;
    return isOneName(name) && openAs(folder, name, anyShape, {attributeAccess}, &entry)
        && entry.isLink() && (entry.attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FileRemoval removeFile(HANDLE folder, const std::wstring &name)
{
    if (!folder || !isOneName(name))
        return FileRemoval::NotRemoved;
    OpenedEntry entry;
    if (!openAs(folder, name, anyShape, {removalAccess}, &entry)) {
        if (isGone(entry.status))
            return FileRemoval::Removed;
        if (isRefusal(entry.status) && openAs(folder, name, anyShape, {attributeAccess}, &entry)
            && entry.isFolder())
            return FileRemoval::IsFolder;
        return FileRemoval::NotRemoved;
    }
    if (entry.isFolder())
        return FileRemoval::IsFolder;
    return disposeWith(entry.handle.get(), nullptr, nullptr) == ERROR_SUCCESS
        ? FileRemoval::Removed
        : FileRemoval::NotRemoved;
}

bool removeEntry(HANDLE folder, const std::wstring &name, const Observer *observer)
{
    if (!folder || !isOneName(name))
        return false;
    WinSide side(observer);
    return WinSide::Walk(side).removeEntry(WinSide::Ref {folder, 0}, name, WinSide::Hint());
}

bool removeContents(HANDLE folder, const Observer *observer)
{
    if (!folder)
        return false;
    WinSide side(observer);
    WinSide::Folder contents;
    contents.ref = WinSide::Ref {folder, 0};
    return WinSide::Walk(side).removeContents(contents.ref, std::move(contents));
}

bool removeSelf(HANDLE parent, const std::wstring &name, Kind kind, Handle *self,
                const Observer *observer)
{
    if (kind == Kind::Missing)
        return true;
    if (!parent || !isOneName(name)
        || (kind != Kind::Folder && kind != Kind::Link && kind != Kind::File))
        return false;
    if (kind == Kind::Folder) {
        if (!self || !*self)
            return false;
        WinSide side(observer);
        if (!WinSide::Walk(side).removeSelf(WinSide::Ref {parent, 0}, name,
                                            WinSide::Ref {self->get(), 0}))
            return false;
        self->reset();
        return true;
    }
    OpenedEntry now;
    if (!openAs(parent, name, anyShape, {removalAccess}, &now) && isRefusal(now.status))
        openAs(parent, name, anyShape, {attributeAccess}, &now);
    if (!now.handle)
        return isGone(now.status);
    // A link or file goes as itself; a folder that took its place is not what was opened.
    if (now.isFolder() || !(now.access & DELETE))
        return false;
    return disposeWith(now.handle.get(), nullptr, nullptr) == ERROR_SUCCESS;
}

DWORD dispose(HANDLE handle, Disposal *taken)
{
    return disposeWith(handle, nullptr, taken);
}

std::wstring systemMessage(DWORD error)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring message;
    if (length) {
        message.assign(buffer, length);
        while (!message.empty()
               && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
            message.pop_back();
    } else {
        message = L"error " + std::to_wstring(error);
    }
    LocalFree(buffer);
    return message;
}

namespace {

// NtCreateFile with OBJECT_ATTRIBUTES.RootDirectory set to `folder` and one entry's name as the
// object name: nothing above the entry is resolved by a path text again. FILE_OPEN_REPARSE_POINT
// opens a reparse point at the name as itself.
NTSTATUS createRelative(HANDLE folder, const std::wstring &name, ACCESS_MASK access, ULONG share,
                        ULONG disposition, ULONG options, HANDLE *handle)
{
    *handle = nullptr;
    if (!folder)
        return STATUS_INVALID_HANDLE;
    if (!isOneName(name))
        return STATUS_OBJECT_NAME_INVALID;
    UNICODE_STRING objectName;
    objectName.Length = USHORT(name.size() * sizeof(WCHAR));
    objectName.MaximumLength = objectName.Length;
    objectName.Buffer = const_cast<PWSTR>(name.c_str());
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io;
    const NTSTATUS status = NtCreateFile(
        handle, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share,
        disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (!NT_SUCCESS(status))
        *handle = nullptr;
    return status;
}

bool isMissing(NTSTATUS status)
{
    return status == STATUS_OBJECT_NAME_NOT_FOUND || status == STATUS_OBJECT_PATH_NOT_FOUND;
}

// Why an entry opened to be appended to is no file to append to; empty when it is one.
std::wstring appendRefusal(DWORD attributes, DWORD tag)
{
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(tag))
        return L"is a link";
    // Any other reparse point (a socket, a cloud placeholder, a filter's own) is handled by its
    // filter, not written as the bytes of a file.
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        return L"is not a regular file";
    return std::wstring();
}

} // namespace

DWORD createAt(HANDLE folder, const std::wstring &name, ACCESS_MASK access, DWORD share,
               Disposition disposition, bool nonFolder, Handle *opened)
{
    const ULONG how = disposition == Disposition::Open ? FILE_OPEN
        : disposition == Disposition::Create           ? FILE_CREATE
                                                       : FILE_OPEN_IF;
    HANDLE handle;
    const NTSTATUS status = createRelative(folder, name, access, share, how,
                                           nonFolder ? FILE_NON_DIRECTORY_FILE : 0, &handle);
    opened->reset(NT_SUCCESS(status) ? handle : nullptr);
    return NT_SUCCESS(status) ? DWORD(ERROR_SUCCESS) : DWORD(RtlNtStatusToDosError(status));
}

WritableFile createNew(HANDLE folder, const std::wstring &name,
                       const std::function<void()> &beforeCreate)
{
    WritableFile result;
    // Whatever lies at the name goes as itself: a link as the link, a hard link as this one name,
    // a read-only file too (the disposition ignores or clears the attribute).
    HANDLE oldHandle;
    const NTSTATUS opened = createRelative(folder, name, DELETE | FILE_READ_ATTRIBUTES, shareAll,
                                           FILE_OPEN, 0, &oldHandle);
    if (NT_SUCCESS(opened)) {
        Handle old(oldHandle);
        DWORD attributes = 0;
        DWORD tag = 0;
        DWORD error = ERROR_SUCCESS;
        if (!describe(old.get(), &attributes, &tag)) {
            error = GetLastError();
        } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY)
                   && !((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkTag(tag))) {
            result.reason = L"the old entry cannot be removed: it is a folder";
            return result;
        } else {
            error = disposeWith(old.get(), nullptr, nullptr);
        }
        old.reset();
        if (error != ERROR_SUCCESS) {
            result.reason = L"the old entry cannot be removed: " + systemMessage(error);
            return result;
        }
    } else if (!isMissing(opened)) {
        result.reason
            = L"the old entry cannot be removed: " + systemMessage(RtlNtStatusToDosError(opened));
        return result;
    }
    if (beforeCreate)
        beforeCreate();
    const DWORD error = createAt(folder, name, GENERIC_WRITE, FILE_SHARE_READ,
                                 Disposition::Create, true, &result.handle);
    if (error != ERROR_SUCCESS)
        result.reason = L"the file cannot be created: " + systemMessage(error);
    return result;
}

WritableFile openForAppend(HANDLE folder, const std::wstring &name)
{
    WritableFile result;
    HANDLE handle;
    const NTSTATUS status
        = createRelative(folder, name, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN_IF, FILE_NON_DIRECTORY_FILE,
                         &handle);
    DWORD attributes = 0;
    DWORD tag = 0;
    if (!NT_SUCCESS(status)) {
        // What lies there, a link not followed, says why it could not be opened.
        HANDLE probe;
        if (NT_SUCCESS(createRelative(folder, name, FILE_READ_ATTRIBUTES, shareAll, FILE_OPEN, 0,
                                      &probe))) {
            const Handle entry(probe);
            if (describe(entry.get(), &attributes, &tag)) {
                result.reason = appendRefusal(attributes, tag);
                if (!result.reason.empty()) {
                    result.refused = true;
                    return result;
                }
            }
        }
        result.reason = systemMessage(RtlNtStatusToDosError(status));
        return result;
    }
    result.handle.reset(handle);
    // A device or a pipe (whose handle tells neither attributes nor links) is no regular file.
    if (GetFileType(result.handle.get()) != FILE_TYPE_DISK) {
        result.refused = true;
        result.reason = L"is not a regular file";
        result.handle.reset();
        return result;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!describe(result.handle.get(), &attributes, &tag)
        || !GetFileInformationByHandle(result.handle.get(), &information)) {
        result.reason = systemMessage(GetLastError());
        result.handle.reset();
        return result;
    }
    result.reason = appendRefusal(attributes, tag);
    if (result.reason.empty() && information.nNumberOfLinks > 1)
        result.reason = L"has other hard links";
    if (!result.reason.empty()) {
        result.refused = true;
        result.handle.reset();
    }
    return result;
}

} // namespace WinFiles
