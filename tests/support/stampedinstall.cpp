#include "stampedinstall.h"

#include <QProcess>
#include <QTemporaryFile>

StampedInstall::StampedInstall(const QString &dir, const QByteArray &json,
                               const QStringList &stamperArguments)
    : StagedInstall(dir)
{
    if (!StagedInstall::isValid()) {
        m_error = QStringLiteral("cannot copy the uninstaller into %1").arg(dir);
        return;
    }
    m_stamped = stamp(exe(), json, stamperArguments, &m_error);
}

bool StampedInstall::stamp(const QString &file, const QByteArray &json,
                           const QStringList &stamperArguments, QString *error)
{
    QTemporaryFile config;
    if (!config.open() || config.write(json) != json.size() || !config.flush()) {
        if (error)
            *error = QStringLiteral("cannot write the configuration: ") + config.errorString();
        return false;
    }
    QProcess stamper;
    stamper.setProcessChannelMode(QProcess::MergedChannels);
    stamper.start(QStringLiteral(QRV_STAMPER_EXE),
                  QStringList(stamperArguments) << config.fileName() << file << file);
    const bool finished = stamper.waitForFinished(30000);
    const QString output = QString::fromLocal8Bit(stamper.readAll());
    if (!finished || stamper.exitStatus() != QProcess::NormalExit || stamper.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("stamper failed: ") + output + stamper.errorString();
        return false;
    }
    return true;
}
