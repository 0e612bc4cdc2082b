#include "instancelock.h"

#include "heldfolder.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int lockFileFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
// How long a start that found a plant waits for another start replacing one: 2 s at most.
constexpr int turnTries = 100;
constexpr long turnPauseNs = 20 * 1000 * 1000;

void warn(const QString &fileName, const QString &what)
{
    qWarning().noquote()
        << QStringLiteral("QtSingleApplication: lock file \"%1\" %2").arg(fileName, what);
}

// The lock file as the entry `name` of the folder held by `dirFd`, and its path text for the
// lines.
struct LockName
{
    int dirFd;
    QByteArray name;
    QString fileName;
};

// True when another process holds a lock on the file behind `fd`.
bool lockedElsewhere(int fd)
{
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// Opens the entry at the lock file's name as itself. Hands back its descriptor when it can be
// the lock file: a regular file, with no other hard links unless a running instance holds it.
// Else -1, with `plant` saying what was found where a link or a file with other hard links
// lies at the name, or the failure logged.
int openEntry(const LockName &lock, int flags, QString *plant)
{
    const QString &fileName = lock.fileName;
    plant->clear();
    const int fd = ::openat(lock.dirFd, lock.name.constData(), lockFileFlags | flags, 0666);
    if (fd < 0) {
        if (errno == ELOOP)
            *plant = QStringLiteral("is a link");
        else if (errno == EISDIR || errno == ENXIO)
            warn(fileName, QStringLiteral("is not a regular file: not locked"));
        else
            warn(fileName, QStringLiteral("cannot be opened: ") + qt_error_string(errno));
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        warn(fileName, QStringLiteral("cannot be opened: ") + qt_error_string(errno));
    } else if (!S_ISREG(status.st_mode)) {
        warn(fileName, QStringLiteral("is not a regular file: not locked"));
    } else if (status.st_nlink > 1 && !lockedElsewhere(fd)) {
        *plant = QStringLiteral("has other hard links");
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

// An exclusive flock on the folder that holds the lock file, while a start replaces a plant:
// two starts that both found one take turns, so that neither removes the file the other has
// just created in its place.
class FolderTurn
{
public:
    // A description of its own of the held folder: flock belongs to the description.
    explicit FolderTurn(int dirFd)
        : m_fd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        for (int i = 0; m_fd >= 0 && i < turnTries; ++i) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_held = true;
                return;
            }
            if (errno != EWOULDBLOCK)
                break;
            const struct timespec pause = {0, turnPauseNs};
            ::nanosleep(&pause, nullptr);
        }
        m_error = errno;
    }
    ~FolderTurn()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderTurn(const FolderTurn &) = delete;
    FolderTurn &operator=(const FolderTurn &) = delete;

    bool held() const { return m_held; }
    int error() const { return m_error; }

private:
    int m_fd;
    bool m_held = false;
    int m_error = 0;
};

// The lock file, opened without following a link and created when missing, relative to its
// folder held open: a link put in place of the folder after that leads nowhere else. A link or
// a file with other hard links at its name is no lock file of ours: it is removed as itself and
// the file created anew.
int openLockFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    // The temporary folder as the user's environment names it, links above it included.
    const HeldFolder folder = HeldFolder::openAnchor(info.absolutePath());
    if (!folder.isHeld()) {
        warn(fileName, QStringLiteral("cannot be opened: its folder cannot be opened"));
        return -1;
    }
    if (HeldFolder::raceHookIsSet())
        HeldFolder::raceCheckpoint(folder.path());
    const LockName lock = {int(folder.nativeHandle()), QFile::encodeName(info.fileName()),
                           fileName};
    QString plant;
    int fd = openEntry(lock, O_CREAT, &plant);
    if (fd >= 0 || plant.isEmpty())
        return fd;
    const FolderTurn turn(lock.dirFd);
    if (!turn.held()) {
        warn(fileName,
             plant + QStringLiteral(", cannot be replaced: ") + qt_error_string(turn.error()));
        return -1;
    }
    // Replaced already by a start that had the turn before.
    fd = openEntry(lock, O_CREAT, &plant);
    if (fd >= 0 || plant.isEmpty())
        return fd;
    // unlinkat() takes the name alone: a link goes as the link, a hard link's other names keep
    // the file.
    if (::unlinkat(lock.dirFd, lock.name.constData(), 0) != 0 && errno != ENOENT) {
        warn(fileName, plant + QStringLiteral(", cannot be replaced: ") + qt_error_string(errno));
        return -1;
    }
    warn(fileName, plant + QStringLiteral(": replaced"));
    if (HeldFolder::raceHookIsSet())
        HeldFolder::raceCheckpoint(fileName, HeldFolder::BeforeCreate);
    fd = ::openat(lock.dirFd, lock.name.constData(), lockFileFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0)
        return fd;
    if (errno != EEXIST) {
        warn(fileName, QStringLiteral("cannot be created: ") + qt_error_string(errno));
        return -1;
    }
    // A start that found the name free in the meantime created it: that is the lock file.
    fd = openEntry(lock, 0, &plant);
    if (!plant.isEmpty())
        warn(fileName, plant + QStringLiteral(" again: not locked"));
    return fd;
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
    if (m_fd < 0) {
        m_fd = openLockFile(m_fileName);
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
