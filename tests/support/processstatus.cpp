#include "processstatus.h"

#include <QDir>
#include <QFile>

namespace {

QString procPath(qint64 pid, const char *entry)
{
    const QString process = pid == 0 ? QStringLiteral("self") : QString::number(pid);
    return QStringLiteral("/proc/%1/%2").arg(process, QLatin1String(entry));
}

} // namespace

qint64 ProcessStatus::memoryKiB(qint64 pid, const char *field)
{
    QFile status(procPath(pid, "status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            // "VmHWM:\t  41236 kB"
            bool ok = false;
            const qint64 value
                = line.mid(prefix.size()).simplified().split(' ').value(0).toLongLong(&ok);
            return ok ? value : -1;
        }
    }
    return -1;
}

bool ProcessStatus::resetPeak(qint64 pid)
{
    QFile clearRefs(procPath(pid, "clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

int ProcessStatus::openDescriptors(qint64 pid)
{
    const QDir fds(procPath(pid, "fd"));
    if (!fds.exists())
        return -1;
    return int(fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}
