#include "instancelock.h"

#include "win32api.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

// Windows has no advisory file locks that peers agree on; single-instance peers there hold a
// named mutex derived from the lock file's absolute path instead, and so does this one.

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
    QFile file(m_fileName);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.close();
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
