#include "debuglog.h"

#include "heldfolder.h"
#include "nofollowfile.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

#include <cstdio>

QTextStream *debugLogStream = nullptr;

namespace {
QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}
} // namespace

void debugMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    Q_UNUSED(type)
    Q_UNUSED(context)
    QMutexLocker locker(&logMutex());
    if (!debugLogStream)
        return;
    // A log file that could not be opened takes nothing: writing to it anyway would complain on
    // standard error, and the failed stream would keep every later line in its buffer.
    const QIODevice *device = debugLogStream->device();
    if (device && !device->isWritable())
        return;
    *debugLogStream << msg << '\n';
    debugLogStream->flush();
}

void startDebugLog(const QString &fileName)
{
    // The file and its stream live until the process ends, so that messages logged during exit
    // still reach the file.
    auto *file = new QFile(fileName);
    // Reached from the working folder held open ("." is that folder whatever its path names), and
    // never appended to through a link another process planted, nor into a FIFO or the like:
    // refused, the log goes nowhere, as when it cannot be opened.
    const HeldFolder folder = HeldFolder::openAnchor(QStringLiteral("."));
    const NoFollowFile::Opened opened = NoFollowFile::openForAppend(folder, fileName);
    if (opened.descriptor >= 0) {
        file->open(opened.descriptor, QIODevice::WriteOnly | QIODevice::Append,
                   QFileDevice::AutoCloseHandle);
    } else if (opened.refused) {
        const QString line = QStringLiteral("Debug log refused: \"%1\" %2\n")
                                 .arg(QFileInfo(fileName).absoluteFilePath(), opened.reason);
        std::fputs(line.toLocal8Bit().constData(), stderr);
    }
    debugLogStream = new QTextStream(file);
    qInstallMessageHandler(debugMessageHandler);
}
