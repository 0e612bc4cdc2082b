#include "stagedinstall.h"

#include <QDir>
#include <QFile>

StagedInstall::StagedInstall(const QString &dir)
    : m_dir(dir)
    , m_exe(dir + QStringLiteral("/uninstall.exe"))
{
    QDir().mkpath(dir);
    QFile::remove(m_exe);
    m_valid = QFile::copy(QStringLiteral(QRV_UNINSTALL_EXE), m_exe);
}

QProcess *StagedInstall::start(const QStringList &arguments) const
{
    auto *process = new QProcess;
    process->setProgram(m_exe);
    process->setArguments(arguments);
    // A directory elsewhere, so that tests see the program choose its own working directory.
    process->setWorkingDirectory(QDir::tempPath());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    process->waitForStarted();
    return process;
}

void stopProcess(QProcess *process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    delete process;
}
