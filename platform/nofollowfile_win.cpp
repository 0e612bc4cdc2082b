#include "nofollowfile.h"

#include <QDir>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <string>

namespace {

QString systemMessage(DWORD error)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString message = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                             : QStringLiteral("error %1").arg(error);
    LocalFree(buffer);
    return message;
}

std::wstring nativeName(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// The handle as a C runtime descriptor (binary mode: the bytes are written as they are); the
// descriptor owns the handle from then on.
int toDescriptor(HANDLE handle, int flags, QString *reason)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        *reason = QStringLiteral("no descriptor for the file");
        CloseHandle(handle);
    }
    return fd;
}

} // namespace

namespace NoFollowFile {

Opened createNew(const QString &path)
{
    Opened result;
    const std::wstring name = nativeName(path);
    // The attributes are those of the entry itself, a link's or a junction's own; DeleteFileW
    // and RemoveDirectoryW remove a link as the link and a hard link as this one name.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        BOOL removed = FALSE;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            removed = DeleteFileW(name.c_str());
        } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            removed = RemoveDirectoryW(name.c_str());
        } else {
            result.reason = QStringLiteral("the old entry cannot be removed: it is a folder");
            return result;
        }
        if (!removed) {
            result.reason = QStringLiteral("the old entry cannot be removed: ")
                + systemMessage(GetLastError());
            return result;
        }
    }
    const HANDLE handle
        = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        result.reason
            = QStringLiteral("the file cannot be created: ") + systemMessage(GetLastError());
        return result;
    }
    result.descriptor = toDescriptor(handle, 0, &result.reason);
    return result;
}

Opened openForAppend(const QString &path)
{
    Opened result;
    const std::wstring name = nativeName(path);
    const HANDLE handle = CreateFileW(
        name.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(name.c_str());
        result.refused
            = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        result.reason = result.refused ? QStringLiteral("is a link") : systemMessage(error);
        return result;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) {
        result.reason = systemMessage(GetLastError());
        CloseHandle(handle);
        return result;
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        result.refused = true;
        result.reason = QStringLiteral("is a link");
    } else if (information.nNumberOfLinks > 1) {
        result.refused = true;
        result.reason = QStringLiteral("has other hard links");
    }
    if (result.refused) {
        CloseHandle(handle);
        return result;
    }
    result.descriptor = toDescriptor(handle, _O_APPEND, &result.reason);
    return result;
}

} // namespace NoFollowFile
