#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

// What telemetry tells about the machine: processor, graphics adapters and local address.
// Every answer the system cannot give is the empty text.
class PcInfo : public QObject
{
    Q_OBJECT

public:
    static QString cpuName();
    static QString gpuNames();
    static QString localIpv4();

    // The first IPv4 address of `addresses` other than 127.0.0.1, in text form, or empty.
    static QString firstIpv4(const QList<QHostAddress> &addresses);

private:
    PcInfo() = delete;
};
