#include "nofollowfile.h"

#include "heldfolder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder's descriptor and the name's bytes, or a reason why there are none.
bool prepare(const HeldFolder &folder, const QString &name, int *dirFd, QByteArray *bytes,
             NoFollowFile::Opened *result)
{
    *dirFd = int(folder.nativeHandle());
    *bytes = QFile::encodeName(name);
    if (*dirFd < 0) {
        result->reason = QStringLiteral("its folder cannot be opened");
        return false;
    }
    // Anything but one entry's name would reach past the held folder.
    if (bytes->isEmpty() || *bytes == "." || *bytes == ".." || bytes->contains('/')
        || bytes->contains('\0') || QFile::decodeName(*bytes) != name) {
        result->reason = QStringLiteral("the name is not one file name");
        return false;
    }
    return true;
}

} // namespace

namespace NoFollowFile {

Opened createNew(const HeldFolder &folder, const QString &name)
{
    Opened result;
    int dirFd;
    QByteArray bytes;
    if (!prepare(folder, name, &dirFd, &bytes, &result))
        return result;
    if (HeldFolder::raceHookIsSet())
        HeldFolder::raceCheckpoint(folder.path());
    // unlinkat() takes the name alone: a link goes as the link, and a hard link's other names
    // keep the file; a folder is refused by the system.
    if (::unlinkat(dirFd, bytes.constData(), 0) != 0 && errno != ENOENT) {
        result.reason
            = QStringLiteral("the old entry cannot be removed: ") + qt_error_string(errno);
        return result;
    }
    if (HeldFolder::raceHookIsSet())
        HeldFolder::raceCheckpoint(folder.path() + QLatin1Char('/') + name,
                                   HeldFolder::BeforeCreate);
    // O_EXCL: whatever took the name since (a hard link planted there) fails the call.
    const int fd = ::openat(dirFd, bytes.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.reason = QStringLiteral("the file cannot be created: ") + qt_error_string(errno);
        return result;
    }
    result.descriptor = fd;
    return result;
}

Opened openForAppend(const HeldFolder &folder, const QString &name)
{
    Opened result;
    int dirFd;
    QByteArray bytes;
    if (!prepare(folder, name, &dirFd, &bytes, &result))
        return result;
    if (HeldFolder::raceHookIsSet())
        HeldFolder::raceCheckpoint(folder.path());
    // Without O_NONBLOCK, opening a FIFO for writing waits until something reads it.
    const int fd
        = ::openat(dirFd, bytes.constData(),
                   O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // EISDIR is a folder; ENXIO a FIFO that nobody reads, a socket or a device.
        if (errno == ELOOP) {
            result.refused = true;
            result.reason = QStringLiteral("is a link");
        } else if (errno == EISDIR || errno == ENXIO) {
            result.refused = true;
            result.reason = QStringLiteral("is not a regular file");
        } else {
            result.reason = qt_error_string(errno);
        }
        return result;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        result.reason = qt_error_string(errno);
        ::close(fd);
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.refused = true;
        result.reason = QStringLiteral("is not a regular file");
    } else if (status.st_nlink > 1) {
        result.refused = true;
        result.reason = QStringLiteral("has other hard links");
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1)
            result.reason = qt_error_string(errno);
        else
            result.descriptor = fd;
    }
    if (result.descriptor < 0)
        ::close(fd);
    return result;
}

} // namespace NoFollowFile
