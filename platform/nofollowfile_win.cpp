#include "nofollowfile.h"

#include "heldfolder.h"
#include "winfiles.h"

#include <fcntl.h>
#include <io.h>

// The Qt face of the core's files opened without following a link (winfiles.h).

namespace {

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

// The held folder's handle, or null with the reason in `result`.
HANDLE folderOf(const HeldFolder &folder, NoFollowFile::Opened *result)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(folder.nativeHandle());
    if (!handle)
        result->reason = QStringLiteral("its folder cannot be opened");
    return handle;
}

} // namespace

namespace NoFollowFile {

Opened createNew(const HeldFolder &folder, const QString &name)
{
    Opened result;
    const HANDLE handle = folderOf(folder, &result);
    if (!handle)
        return result;
    std::function<void()> beforeCreate;
    if (HeldFolder::raceHookIsSet()) {
        HeldFolder::raceCheckpoint(folder.path());
        beforeCreate = [path = folder.path() + QLatin1Char('/') + name] {
            HeldFolder::raceCheckpoint(path, HeldFolder::BeforeCreate);
        };
    }
    return toOpened(WinFiles::createNew(handle, name.toStdWString(), beforeCreate), 0);
}

Opened openForAppend(const HeldFolder &folder, const QString &name)
{
    Opened result;
    const HANDLE handle = folderOf(folder, &result);
    if (!handle)
        return result;
    if (HeldFolder::raceHookIsSet())
        HeldFolder::raceCheckpoint(folder.path());
    return toOpened(WinFiles::openForAppend(handle, name.toStdWString()), _O_APPEND);
}

} // namespace NoFollowFile
