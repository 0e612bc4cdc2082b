#include "instancelock.h"

#include "heldfolder.h"
#include "win32api.h"
#include "winfiles.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <string>
#include <vector>

// Windows has no advisory file locks that peers agree on; single-instance peers there hold a
// named mutex derived from the lock file's absolute path instead, and so does this one.

namespace {

// One plant is replaced; one found again at once is left where it is.
constexpr int lockFileRounds = 2;

void warn(const QString &fileName, const QString &what)
{
    qWarning().noquote()
        << QStringLiteral("QtSingleApplication: lock file \"%1\" %2").arg(fileName, what);
}

// Makes sure the lock file that peers open lies at its name, created when missing, never
// through a link: a link (any reparse point) or a file with other hard links there is removed
// as itself, through its own handle, and the file created anew. The file is reached relative to
// its folder held open, so a junction put in place of the folder after that leads nowhere else.
// False when something else but a file lies there (a folder); what cannot be opened or replaced
// leaves the lock to the mutex, as before.
bool prepareLockFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    // The temporary folder as the user's environment names it, links above it included.
    const HeldFolder held = HeldFolder::openAnchor(info.absolutePath());
    const HANDLE folder = reinterpret_cast<HANDLE>(held.nativeHandle());
    if (!folder) {
        warn(fileName, QStringLiteral("cannot be opened: its folder cannot be opened"));
        return true;
    }
    if (HeldFolder::raceHookIsSet())
        HeldFolder::raceCheckpoint(held.path());
    const std::wstring name = info.fileName().toStdWString();
    for (int round = 1;; ++round) {
        // A folder or junction opens too, as itself.
        WinFiles::Handle handle;
        const DWORD opened = WinFiles::createAt(
            folder, name, DELETE | FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, WinFiles::Disposition::OpenIf,
            false, &handle);
        if (opened != ERROR_SUCCESS) {
            // A peer keeps its lock file open and does not share its removal: in use.
            if (opened != ERROR_SHARING_VIOLATION)
                warn(fileName, QStringLiteral("cannot be opened: ") + qt_error_string(int(opened)));
            return true;
        }
        BY_HANDLE_FILE_INFORMATION information;
        if (!GetFileInformationByHandle(handle.get(), &information)) {
            warn(fileName,
                 QStringLiteral("cannot be opened: ") + qt_error_string(int(GetLastError())));
            return true;
        }
        QString plant;
        if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            plant = QStringLiteral("is a link");
        } else if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            warn(fileName, QStringLiteral("is not a regular file: not locked"));
            return false;
        } else if (information.nNumberOfLinks > 1) {
            plant = QStringLiteral("has other hard links");
        } else {
            return true;
        }
        if (round == lockFileRounds) {
            warn(fileName, plant + QStringLiteral(" again: left to the mutex"));
            return true;
        }
        // The name the handle was opened by goes when it is closed: a link as the link, a hard
        // link as this one name.
        FILE_DISPOSITION_INFO disposition = {TRUE};
        const bool removed = SetFileInformationByHandle(handle.get(), FileDispositionInfo,
                                                        &disposition, sizeof disposition);
        const DWORD error = GetLastError();
        handle.reset();
        if (!removed) {
            warn(fileName,
                 plant + QStringLiteral(", cannot be replaced: ") + qt_error_string(int(error)));
            return true;
        }
        warn(fileName, plant + QStringLiteral(": replaced"));
    }
}

} // namespace

InstanceLock::InstanceLock(const QString &fileName)
    : m_fileName(fileName)
{ }

InstanceLock::~InstanceLock()
{
    unlock();
}

bool InstanceLock::tryLock()
{
    if (m_locked)
        return true;
    if (!prepareLockFile(m_fileName))
        return false;
    if (!m_handle) {
        const QString name = QStringLiteral("QtLockedFile mutex ")
            + QFileInfo(m_fileName).absoluteFilePath().toLower();
        std::vector<wchar_t> wideName(static_cast<size_t>(name.size()) + 1);
        wideName[static_cast<size_t>(name.toWCharArray(wideName.data()))] = L'\0';
        m_handle = CreateMutexW(nullptr, FALSE, wideName.data());
        if (!m_handle)
            return false;
    }
    const DWORD result = WaitForSingleObject(static_cast<HANDLE>(m_handle), 0);
    m_locked = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return m_locked;
}

void InstanceLock::unlock()
{
    if (!m_handle)
        return;
    if (m_locked) {
        ReleaseMutex(static_cast<HANDLE>(m_handle));
        m_locked = false;
    }
    CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
}

QString InstanceLock::scopeSuffix()
{
    DWORD sessionId = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &sessionId);
    return QString::number(static_cast<qulonglong>(sessionId), 16);
}
