#include "instancelock.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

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
    if (m_fd < 0) {
        const QByteArray path = QFile::encodeName(m_fileName);
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return false;
    }
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // the whole file
    m_locked = ::fcntl(m_fd, F_SETLK, &fl) == 0;
    return m_locked;
}

void InstanceLock::unlock()
{
    if (m_fd < 0)
        return;
    if (m_locked) {
        struct flock fl = {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        ::fcntl(m_fd, F_SETLK, &fl);
        m_locked = false;
    }
    ::close(m_fd);
    m_fd = -1;
}

QString InstanceLock::scopeSuffix()
{
    return QString::number(static_cast<qulonglong>(::getuid()), 16);
}
