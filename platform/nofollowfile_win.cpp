#include "nofollowfile.h"

#include "heldfolder.h"
#include "winfiles.h"

#include <QDir>

#include <fcntl.h>
#include <io.h>

// The Qt face of the core's files opened without following a link (winfiles.h).

namespace {

std::wstring nativeName(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// The opened file as a C runtime descriptor (binary mode: the bytes are written as they are); the
// descriptor owns the handle from then on.
NoFollowFile::Opened toOpened(WinFiles::WritableFile file, int flags)
{
    NoFollowFile::Opened result;
    result.refused = file.refused;
    result.reason = QString::fromStdWString(file.reason);
    if (!file.handle)
        return result;
    const HANDLE handle = file.handle.release();
    result.descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (result.descriptor < 0) {
        result.reason = QStringLiteral("no descriptor for the file");
        CloseHandle(handle);
    }
    return result;
}

} // namespace

namespace NoFollowFile {

Opened createNew(const QString &path)
{
    std::function<void()> beforeCreate;
    if (HeldFolder::raceHookIsSet())
        beforeCreate = [path] {
            HeldFolder::raceCheckpoint(path);
        };
    return toOpened(WinFiles::createNew(nativeName(path), beforeCreate), 0);
}

Opened openForAppend(const QString &path)
{
    return toOpened(WinFiles::openForAppend(nativeName(path)), _O_APPEND);
}

} // namespace NoFollowFile
