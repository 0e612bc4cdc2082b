#include "heldfolder.h"

#include <QDir>
#include <QFileInfo>

// The NT status values come from ntstatus.h, which clashes with the few that windows.h defines
// unless those are held back.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_NO_STATUS
#include <windows.h>
#undef WIN32_NO_STATUS
#include <ntstatus.h>
#include <winternl.h>

#include "finalpath_win.h"

#include <atomic>
#include <initializer_list>
#include <vector>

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

struct HeldFolder::Handle
{
    explicit Handle(HANDLE handle)
        : m_handle(handle)
    { }
    ~Handle() { close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    HANDLE get() const { return m_handle.load(); }
    // A folder removed through its handle keeps its name until that handle is closed.
    void close()
    {
        if (HANDLE handle = m_handle.exchange(nullptr))
            CloseHandle(handle);
    }

private:
    std::atomic<HANDLE> m_handle;
};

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

// A folder held to be listed and removed through; an entry opened to be removed; a folder held
// only to be listed (its own removal refused to this process); an entry opened only to be told.
constexpr ACCESS_MASK folderAccess
    = DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK removalAccess
    = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK plainRemovalAccess = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK listAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ACCESS_MASK attributeAccess = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class OwnedHandle
{
public:
    OwnedHandle() = default;
    ~OwnedHandle() { close(); }
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;

    HANDLE get() const { return m_handle; }
    void reset(HANDLE handle)
    {
        close();
        m_handle = handle;
    }
    HANDLE release()
    {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void close()
    {
        if (m_handle)
            CloseHandle(m_handle);
        m_handle = nullptr;
    }

private:
    HANDLE m_handle = nullptr;
};

HANDLE handleOf(const std::shared_ptr<HeldFolder::Handle> &handle)
{
    return handle ? handle->get() : nullptr;
}

bool isGone(NTSTATUS status)
{
    return status == STATUS_OBJECT_NAME_NOT_FOUND || status == STATUS_OBJECT_PATH_NOT_FOUND
        || status == STATUS_DELETE_PENDING;
}

// The name of one entry: a separator would walk through the levels between (links included),
// ":" names a stream, and an empty name the folder itself.
bool isOneName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char(':')) && !name.contains(QChar(0)) && name.size() <= 32767;
}

// The entry `name` of `folder`, reached through that handle only.
NTSTATUS openRelative(HANDLE folder, const QString &name, ACCESS_MASK access, ULONG options,
                      HANDLE *handle)
{
    *handle = nullptr;
    if (!folder)
        return STATUS_INVALID_HANDLE;
    if (!isOneName(name))
        return STATUS_OBJECT_NAME_INVALID;
    UNICODE_STRING objectName;
    objectName.Length = USHORT(name.size() * sizeof(WCHAR));
    objectName.MaximumLength = objectName.Length;
    objectName.Buffer = const_cast<PWSTR>(reinterpret_cast<const WCHAR *>(name.utf16()));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io;
    const NTSTATUS status
        = NtOpenFile(handle, access, &attributes, &io, shareAll,
                     options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT);
    if (!NT_SUCCESS(status))
        *handle = nullptr;
    return status;
}

HANDLE openPath(const QString &path, ACCESS_MASK access, DWORD flags)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    return CreateFileW(name.c_str(), access, shareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

bool attributesOf(HANDLE handle, DWORD *attributes)
{
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    *attributes = basic.FileAttributes;
    return true;
}

// An entry opened as what it is at that moment, a link or junction as itself.
struct OpenedEntry
{
    OwnedHandle handle;
    NTSTATUS status = STATUS_SUCCESS;
    ACCESS_MASK access = 0;
    DWORD attributes = 0;

    bool isReparsePoint() const { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }
    bool isFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !isReparsePoint(); }
    bool canList() const { return access & FILE_LIST_DIRECTORY; }
};

// Opens `name` with the first of `accesses` that the entry's security and the sharing of its
// other openers allow, without asking for a folder or a file: one open tells what lies there.
bool openEntryAt(HANDLE folder, const QString &name, std::initializer_list<ACCESS_MASK> accesses,
                 OpenedEntry *entry)
{
    for (const ACCESS_MASK access : accesses) {
        HANDLE handle;
        entry->status = openRelative(folder, name, access, FILE_OPEN_REPARSE_POINT, &handle);
        if (NT_SUCCESS(entry->status)) {
            entry->handle.reset(handle);
            entry->access = access;
            if (attributesOf(handle, &entry->attributes))
                return true;
            entry->handle.close();
            entry->status = STATUS_UNSUCCESSFUL;
            return false;
        }
        if (entry->status != STATUS_ACCESS_DENIED && entry->status != STATUS_SHARING_VIOLATION)
            return false;
    }
    return false;
}

NativePath::FileIdentity identityOf(HANDLE handle)
{
    NativePath::FileIdentity identity;
    BY_HANDLE_FILE_INFORMATION information;
    if (handle && GetFileInformationByHandle(handle, &information)) {
        identity.volume = information.dwVolumeSerialNumber;
        identity.index = (quint64(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
        identity.valid = true;
    }
    return identity;
}

NativePath::FileIdentity identityAt(HANDLE folder, const QString &name)
{
    OpenedEntry entry;
    if (!openEntryAt(folder, name, {attributeAccess}, &entry))
        return NativePath::FileIdentity();
    return identityOf(entry.handle.get());
}

HeldFolder::Entry::Type typeOf(DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return HeldFolder::Entry::SymLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return HeldFolder::Entry::Directory;
    return HeldFolder::Entry::Regular;
}

struct RawEntry
{
    QString name;
    DWORD attributes;
};

// The entries of the folder held by `folder`, listed from the start whatever was listed before.
bool listFolder(HANDLE folder, std::vector<RawEntry> *entries)
{
    if (!folder)
        return false;
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG)); // aligned as the records need
    const DWORD size = DWORD(buffer.size() * sizeof(LONGLONG));
    FILE_INFO_BY_HANDLE_CLASS infoClass = FileFullDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(folder, infoClass, buffer.data(), size)) {
            const DWORD error = GetLastError();
            return error == ERROR_NO_MORE_FILES
                || (infoClass == FileFullDirectoryRestartInfo && error == ERROR_FILE_NOT_FOUND);
        }
        infoClass = FileFullDirectoryInfo;
        const char *record = reinterpret_cast<const char *>(buffer.data());
        for (;;) {
            const auto *info = reinterpret_cast<const FILE_FULL_DIR_INFO *>(record);
            const QString name = QString::fromWCharArray(info->FileName,
                                                         int(info->FileNameLength / sizeof(WCHAR)));
            if (name != QLatin1String(".") && name != QLatin1String(".."))
                entries->push_back({name, info->FileAttributes});
            if (info->NextEntryOffset == 0)
                break;
            record += info->NextEntryOffset;
        }
    }
}

bool setAttributes(HANDLE handle, DWORD attributes)
{
    FILE_BASIC_INFO basic = {}; // zero times are left as they are
    basic.FileAttributes = (attributes & settableAttributes) | FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

// Marks what `handle` holds for deletion; with POSIX semantics its name goes when the handle is
// closed, otherwise when the last handle to it is. ERROR_SUCCESS or the system's error.
DWORD dispose(HANDLE handle)
{
    DispositionInfoEx disposition;
    disposition.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS
        | FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE;
    if (SetFileInformationByHandle(handle, dispositionInfoExClass, &disposition, sizeof disposition))
        return ERROR_SUCCESS;
    DWORD error = GetLastError();
    if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED
        && error != ERROR_INVALID_FUNCTION)
        return error;
    // Older systems and file systems other than NTFS: the classic disposition, which refuses a
    // read-only entry. The attribute is put back when the entry stays.
    FILE_BASIC_INFO basic;
    const bool readOnly = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
        && (basic.FileAttributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly)
        setAttributes(handle, basic.FileAttributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    FILE_DISPOSITION_INFO classic = {TRUE};
    if (SetFileInformationByHandle(handle, FileDispositionInfo, &classic, sizeof classic))
        return ERROR_SUCCESS;
    error = GetLastError();
    if (readOnly)
        setAttributes(handle, basic.FileAttributes);
    return error;
}

HeldFolder::Failure failureOf(DWORD error)
{
    return error == ERROR_DIR_NOT_EMPTY ? HeldFolder::NotEmpty : HeldFolder::AccessDenied;
}

// Removing one tree below a held folder; every entry is opened relative to its folder's handle,
// deleted through its own, and a folder's children are closed before the folder goes, so that
// their names are gone by then.
class TreeRemoval
{
public:
    explicit TreeRemoval(const HeldFolder::Observer *observer)
        : m_observer(observer)
    { }

    // Everything inside the folder held by `folder`, whose path text is `path`.
    bool removeContents(HANDLE folder, const QString &path)
    {
        std::vector<RawEntry> entries;
        if (!listFolder(folder, &entries)) {
            report(path, HeldFolder::AccessDenied);
            return false;
        }
        bool removed = true;
        for (const RawEntry &entry : entries)
            removed = removeEntry(folder, path, entry.name) && removed;
        return removed;
    }

    // The entry `name` of `folder` as what it is now. The listing's type is not needed: the one
    // open that every removal takes tells what lies at the name.
    bool removeEntry(HANDLE folder, const QString &folderPath, const QString &name)
    {
        for (int attempt = 0; attempt < HeldFolder::attemptsPerEntry; ++attempt) {
            OpenedEntry entry;
            if (!openEntryAt(folder, name,
                             {folderAccess, removalAccess, plainRemovalAccess, listAccess},
                             &entry)) {
                if (isGone(entry.status))
                    return true;
                report(childPath(folderPath, name), HeldFolder::AccessDenied);
                return false;
            }
            if (!entry.isFolder()) {
                // A file, or a link or junction as itself.
                const DWORD error = dispose(entry.handle.get());
                if (error == ERROR_SUCCESS)
                    return true;
                report(childPath(folderPath, name), failureOf(error));
                return false;
            }
            const QString path = childPath(folderPath, name);
            HeldFolder::raceCheckpoint(path);
            if (!entry.canList()) {
                report(path, HeldFolder::AccessDenied);
                return false;
            }
            const bool emptied = removeContents(entry.handle.get(), path);
            if (m_observer && m_observer->keepFolder && m_observer->keepFolder(path)) {
                report(path, HeldFolder::Kept);
                return false;
            }
            const DWORD error = dispose(entry.handle.get());
            entry.handle.close();
            if (error == ERROR_SUCCESS)
                return emptied;
            if (error == ERROR_DIR_NOT_EMPTY && emptied)
                continue; // filled again while it was emptied
            report(path, failureOf(error));
            return false;
        }
        report(childPath(folderPath, name), HeldFolder::NotEmpty);
        return false;
    }

private:
    static QString childPath(const QString &folderPath, const QString &name)
    {
        return folderPath.endsWith(QLatin1Char('/'))
            ? QString(folderPath + name)
            : QString(folderPath + QLatin1Char('/') + name);
    }

    void report(const QString &path, HeldFolder::Failure failure) const
    {
        if (m_observer && m_observer->failed)
            m_observer->failed(path, failure);
    }

    const HeldFolder::Observer *m_observer;
};

} // namespace

HeldFolder::HeldFolder() = default;
HeldFolder::~HeldFolder() = default;
HeldFolder::HeldFolder(HeldFolder &&other) noexcept = default;
HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept = default;

HeldFolder HeldFolder::open(const QString &path)
{
    HeldFolder held;
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(path));
    held.setPath(cleaned);
    const QFileInfo info(cleaned);
    held.m_name = info.fileName();
    DWORD attributes = 0;
    if (held.m_name.isEmpty()) {
        // A root: nothing above it, and nothing that could remove it.
        HANDLE root = openPath(cleaned, listAccess, FILE_FLAG_OPEN_REPARSE_POINT);
        if (root == INVALID_HANDLE_VALUE) {
            held.m_kind = Failed;
            return held;
        }
        auto handle = std::make_shared<Handle>(root);
        if (attributesOf(root, &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY)
            && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            held.m_kind = Folder;
            held.m_self = std::move(handle);
        } else {
            held.m_kind = Failed;
        }
        return held;
    }
    // The folders above resolve as the system resolves them; the entry itself is then opened
    // relative to its folder, never through a link.
    HANDLE parentHandle = openPath(info.absolutePath(), attributeAccess, 0);
    if (parentHandle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        held.m_kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                || error == ERROR_DIRECTORY
            ? Missing
            : Failed;
        return held;
    }
    HeldFolder parent;
    parent.m_self = std::make_shared<Handle>(parentHandle);
    if (!attributesOf(parentHandle, &attributes)) {
        held.m_kind = Failed;
        return held;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        held.m_kind = Missing; // a file where a folder above was named
        return held;
    }
    parent.m_kind = Folder;
    parent.setPath(info.absolutePath());
    HeldFolder child = parent.child(held.m_name);
    child.setPath(cleaned);
    return child;
}

HeldFolder HeldFolder::openResolved(const QString &path)
{
    HeldFolder held;
    held.setPath(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    // Reparse points are followed here: the system names this folder.
    HANDLE handle = openPath(held.path(), listAccess, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        held.m_kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Missing
                                                                                     : Failed;
        return held;
    }
    auto owned = std::make_shared<Handle>(handle);
    DWORD attributes = 0;
    if (attributesOf(handle, &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        held.m_kind = Folder;
        held.m_self = std::move(owned);
    } else {
        held.m_kind = Failed;
    }
    return held;
}

HeldFolder HeldFolder::child(const QString &name) const
{
    HeldFolder held;
    held.setChildPath(*this, name);
    held.m_name = name;
    const HANDLE folder = handleOf(m_self);
    if (!folder) {
        held.m_kind = Failed;
        return held;
    }
    held.m_parent = m_self;
    OpenedEntry entry;
    if (!openEntryAt(folder, name, {folderAccess, listAccess, attributeAccess}, &entry)) {
        held.m_kind = isGone(entry.status) ? Missing : Failed;
        return held;
    }
    if (entry.isReparsePoint()) {
        held.m_kind = Link;
    } else if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        held.m_kind = File;
    } else if (entry.canList()) {
        held.m_kind = Folder;
        held.m_self = std::make_shared<Handle>(entry.handle.release());
        if (raceHookIsSet())
            raceCheckpoint(held.path());
    } else {
        held.m_kind = Failed; // a folder that cannot be opened (access denied)
    }
    return held;
}

HeldFolder HeldFolder::child(const Entry &entry) const
{
    return child(entry.name);
}

QString HeldFolder::nativeFinalPath() const
{
    if (m_kind == Folder) {
        const HANDLE self = handleOf(m_self);
        return self ? finalPathOf(self) : QString();
    }
    const HANDLE parent = handleOf(m_parent);
    if (!parent)
        return QString();
    const QString folder = finalPathOf(parent);
    if (folder.isEmpty())
        return QString();
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + m_name)
                                             : QString(folder + QLatin1Char('/') + m_name);
}

NativePath::FileIdentity HeldFolder::identity() const
{
    if (m_kind == Folder)
        return identityOf(handleOf(m_self));
    if (m_kind == Missing)
        return NativePath::FileIdentity();
    return identityAt(handleOf(m_parent), m_name);
}

QVector<HeldFolder::Entry> HeldFolder::entries(bool *ok) const
{
    QVector<Entry> result;
    std::vector<RawEntry> raw;
    const bool listed = listFolder(handleOf(m_self), &raw);
    if (ok)
        *ok = listed;
    result.reserve(int(raw.size()));
    for (const RawEntry &entry : raw) {
        Entry e;
        e.name = entry.name;
        e.type = typeOf(entry.attributes);
        e.hidden = entry.attributes & FILE_ATTRIBUTE_HIDDEN;
        result.append(e);
    }
    return result;
}

bool HeldFolder::hasEntries(bool countHidden) const
{
    std::vector<RawEntry> raw;
    if (!listFolder(handleOf(m_self), &raw))
        return true; // what cannot be listed is not known to be empty
    for (const RawEntry &entry : raw) {
        if (countHidden || !(entry.attributes & FILE_ATTRIBUTE_HIDDEN))
            return true;
    }
    return false;
}

NativePath::FileIdentity HeldFolder::childIdentity(const QString &name) const
{
    return identityAt(handleOf(m_self), name);
}

NativePath::FileIdentity HeldFolder::childIdentity(const Entry &entry) const
{
    return childIdentity(entry.name);
}

bool HeldFolder::childLinkLeadsToFolder(const Entry &entry) const
{
    return childLinkLeadsToFolder(entry.name);
}

HeldFolder::FileRemoval HeldFolder::removeFile(const Entry &entry) const
{
    return removeFile(entry.name);
}

bool HeldFolder::childLinkLeadsToFolder(const QString &name) const
{
    const HANDLE folder = handleOf(m_self);
    OpenedEntry entry;
    if (!openEntryAt(folder, name, {attributeAccess}, &entry) || !entry.isReparsePoint())
        return false;
    entry.handle.close();
    // Followed here, for this answer only.
    HANDLE target;
    if (!NT_SUCCESS(openRelative(folder, name, attributeAccess, FILE_DIRECTORY_FILE, &target)))
        return false;
    DWORD attributes = 0;
    const bool isFolder
        = attributesOf(target, &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(target);
    return isFolder;
}

HeldFolder::FileRemoval HeldFolder::removeFile(const QString &name) const
{
    const HANDLE folder = handleOf(m_self);
    if (!folder)
        return NotRemoved;
    OpenedEntry entry;
    if (!openEntryAt(folder, name, {removalAccess, plainRemovalAccess, attributeAccess}, &entry))
        return isGone(entry.status) ? Removed : NotRemoved;
    if (entry.isFolder())
        return IsFolder;
    return dispose(entry.handle.get()) == ERROR_SUCCESS ? Removed : NotRemoved;
}

bool HeldFolder::removeEntry(const QString &name, Entry::Type, const Observer *observer) const
{
    const HANDLE folder = handleOf(m_self);
    if (!folder)
        return false;
    return TreeRemoval(observer).removeEntry(folder, path(), name);
}

bool HeldFolder::removeContents(const Observer *observer) const
{
    const HANDLE folder = handleOf(m_self);
    if (!folder)
        return false;
    return TreeRemoval(observer).removeContents(folder, path());
}

bool HeldFolder::removeSelf(const Observer *observer) const
{
    if (m_kind == Missing)
        return true;
    const HANDLE parent = handleOf(m_parent);
    if (!parent || (m_kind != Folder && m_kind != Link && m_kind != File))
        return false;
    if (m_kind != Folder) {
        // A link or file goes as itself; a folder that took its place is not what was opened.
        OpenedEntry entry;
        if (!openEntryAt(parent, m_name, {removalAccess, plainRemovalAccess}, &entry))
            return isGone(entry.status);
        if (entry.isFolder())
            return false;
        return dispose(entry.handle.get()) == ERROR_SUCCESS;
    }
    OpenedEntry now;
    if (!openEntryAt(parent, m_name, {attributeAccess}, &now))
        return isGone(now.status);
    const NativePath::FileIdentity named = identityOf(now.handle.get());
    now.handle.close();
    const HANDLE self = handleOf(m_self);
    if (!self || !(identityOf(self) == named))
        return false; // the name names something else now: that is left as it is
    if (observer && observer->keepFolder && observer->keepFolder(path())) {
        if (observer->failed)
            observer->failed(path(), Kept);
        return false;
    }
    // Deleted through the handle that was judged, wherever its name is now; closed at once, so
    // that the name goes now rather than when the last holder lets go.
    const DWORD error = dispose(self);
    if (error == ERROR_SUCCESS) {
        m_self->close();
        return true;
    }
    if (observer && observer->failed)
        observer->failed(path(), failureOf(error));
    return false;
}
