#include "nofollowfile.h"

#include "heldfolder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NoFollowFile {

Opened createNew(const QString &path)
{
    Opened result;
    const QByteArray name = QFile::encodeName(path);
    // unlink() takes the name alone: a link goes as the link, and a hard link's other names
    // keep the file; a folder is refused by the system.
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        result.reason
            = QStringLiteral("the old entry cannot be removed: ") + qt_error_string(errno);
        return result;
    }
    HeldFolder::raceCheckpoint(path, HeldFolder::BeforeCreate);
    // O_EXCL: whatever took the name since (a hard link planted there) fails the call.
    const int fd
        = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.reason = QStringLiteral("the file cannot be created: ") + qt_error_string(errno);
        return result;
    }
    result.descriptor = fd;
    return result;
}

Opened openForAppend(const QString &path)
{
    Opened result;
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a FIFO for writing waits until something reads it.
    const int fd
        = ::open(name.constData(),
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
