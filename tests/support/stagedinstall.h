#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// An installation directory with the real uninstaller copied into it as "uninstall.exe", and a
// way to run it there.
class StagedInstall
{
public:
    // Copies the built executable into `dir` (created when missing).
    explicit StagedInstall(const QString &dir);

    bool isValid() const { return m_valid; }
    QString dir() const { return m_dir; }
    QString exe() const { return m_exe; }
    QString filePath(const QString &name) const { return m_dir + QLatin1Char('/') + name; }

    // Starts the uninstaller with `arguments`; the caller owns the process.
    QProcess *start(const QStringList &arguments = {}) const;

private:
    QString m_dir;
    QString m_exe;
    bool m_valid = false;
};

// Ends a process started for a test and waits for it; a process that ended already is fine.
void stopProcess(QProcess *process);

// For QScopedPointer<QProcess, StopProcessDeleter>: the process ends with the scope, also when a
// check fails half-way.
struct StopProcessDeleter
{
    static void cleanup(QProcess *process) { stopProcess(process); }
};
