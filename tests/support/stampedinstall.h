#pragma once

#include "stagedinstall.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A staged installation whose uninstall.exe carries a configuration record, written by the
// stamper tool with this build's configuration key:
//
//     StampedInstall install(dir.path(), R"({"InstallerSingleId": "qrv-test-1"})");
//     QVERIFY2(install.isValid(), qPrintable(install.errorString()));
//     QProcess *process = install.start();
//
// `stamperArguments` go to the stamper before its file names, e.g. {"--flags", "sha1"} or
// {"--key", "0x1234"}.
class StampedInstall : public StagedInstall
{
public:
    StampedInstall(const QString &dir, const QByteArray &json,
                   const QStringList &stamperArguments = {});

    // True when the executable was copied and stamped.
    bool isValid() const { return StagedInstall::isValid() && m_stamped; }
    QString errorString() const { return m_error; }

    // Stamps `file` in place with `json` by running the stamper; on failure returns false and
    // puts the stamper's output into `error` when given.
    static bool stamp(const QString &file, const QByteArray &json,
                      const QStringList &stamperArguments = {}, QString *error = nullptr);

private:
    bool m_stamped = false;
    QString m_error;
};
