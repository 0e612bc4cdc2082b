#include "nativepath.h"

#include "finalpath_win.h"
#include "winfiles.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Opened by the path's long form, so that paths of 260 characters and more are reached too.
HANDLE openEntry(const QString &path, DWORD flags)
{
    const std::wstring name = WinFiles::extendedPath(QDir::toNativeSeparators(path).toStdWString());
    return CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

} // namespace

namespace NativePath {

QString toLocalPath(const QString &composed)
{
    return composed;
}

bool pathsBeginAtADrive()
{
    return true;
}

QString finalPath(const QString &path)
{
    // The entry itself is opened without following its last link or junction; a missing entry
    // is judged by its folder's final path and its own name.
    HANDLE entry = openEntry(path, FILE_FLAG_OPEN_REPARSE_POINT);
    if (entry != INVALID_HANDLE_VALUE) {
        const QString final = finalPathOf(entry);
        CloseHandle(entry);
        return final;
    }
    const QFileInfo info(QDir::cleanPath(QDir::fromNativeSeparators(path)));
    HANDLE parent = openEntry(info.absolutePath(), 0);
    if (parent == INVALID_HANDLE_VALUE)
        return QString();
    const QString folder = finalPathOf(parent);
    CloseHandle(parent);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(info.fileName());
}

FileIdentity fileIdentity(const QString &path)
{
    FileIdentity identity;
    HANDLE handle = openEntry(path, 0);
    if (handle == INVALID_HANDLE_VALUE)
        return identity;
    const WinFiles::Identity found = WinFiles::identityOf(handle);
    identity.volume = found.volume;
    identity.index = found.index;
    identity.indexHigh = found.indexHigh;
    identity.valid = found.valid;
    CloseHandle(handle);
    return identity;
}

Qt::CaseSensitivity caseSensitivity()
{
    return Qt::CaseInsensitive;
}

} // namespace NativePath
