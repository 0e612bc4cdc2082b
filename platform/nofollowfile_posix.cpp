#include "nofollowfile.h"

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
    const int fd
        = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        result.refused = errno == ELOOP;
        result.reason
            = result.refused ? QStringLiteral("is a symbolic link") : qt_error_string(errno);
        return result;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        result.reason = qt_error_string(errno);
        ::close(fd);
        return result;
    }
    if (status.st_nlink > 1) {
        result.refused = true;
        result.reason = QStringLiteral("has other hard links");
        ::close(fd);
        return result;
    }
    result.descriptor = fd;
    return result;
}

} // namespace NoFollowFile
