#include "nativepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <atomic>

namespace {
std::atomic<bool> caseInsensitiveForTest {false};
}

namespace NativePath {

QString toLocalPath(const QString &composed)
{
    QString local = composed;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return local;
}

Qt::CaseSensitivity caseSensitivity()
{
    return caseInsensitiveForTest.load() ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

bool pathsBeginAtADrive()
{
    return false;
}

QString finalPath(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(path));
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty())
        return QString();
    return QDir(parent).filePath(info.fileName());
}

FileIdentity fileIdentity(const QString &path)
{
    FileIdentity identity;
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return identity;
    identity.volume = quint64(status.st_dev);
    identity.index = quint64(status.st_ino);
    identity.valid = true;
    return identity;
}

void setCaseInsensitiveForTest(bool insensitive)
{
    caseInsensitiveForTest.store(insensitive);
}

} // namespace NativePath
