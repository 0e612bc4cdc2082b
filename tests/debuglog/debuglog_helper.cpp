// Usage: debuglog_helper <lines> [<moved> <theirs>]
// Opens the debug log on "output.txt" in the working directory, as the uninstaller does with
// "--debug", and logs <lines> messages of 200 characters. With <moved> and <theirs>, the working
// directory is moved to <moved> and a link to <theirs> put at its path once the log code holds
// it, before the file is opened. When the log file could not be opened,
// it then gives the file object a name that can be opened ("held.txt") and flushes the stream
// once more: whatever the stream kept back from the failed writes lands there.
#include "debuglog.h"
#include "heldfolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QtGlobal>

#include <cstdlib>

int main(int argc, char *argv[])
{
    const int lines = argc > 1 ? QByteArray(argv[1]).toInt() : 0;
    if (argc > 3) {
        const QString working = QDir::currentPath();
        const QString moved = QString::fromLocal8Bit(argv[2]);
        const QString theirs = QString::fromLocal8Bit(argv[3]);
        HeldFolder::setRaceHookForTest([=](const QString &) {
            HeldFolder::setRaceHookForTest(nullptr);
            if (!QDir().rename(working, moved) || !QFile::link(theirs, working))
                std::abort();
        });
    }
    startDebugLog(QStringLiteral("output.txt"));
    HeldFolder::setRaceHookForTest(nullptr);
    const QString text(200, QLatin1Char('x'));
    for (int i = 0; i < lines; ++i)
        qDebug().noquote() << text;

    auto *file = qobject_cast<QFile *>(debugLogStream->device());
    if (!file)
        return 2;
    if (!file->isOpen()) {
        file->setFileName(QStringLiteral("held.txt"));
        if (!file->open(QIODevice::WriteOnly))
            return 3;
        debugLogStream->resetStatus();
        debugLogStream->flush();
    }
    return 0;
}
