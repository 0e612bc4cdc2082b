#pragma once

#include "testhttpserver.h"

#include <QList>
#include <QMap>
#include <QString>

// The telemetry service for in-process tests: a loopback server that the data centre's
// ReportUrl points at while it lives, and the events it received, oldest first.
class TelemetryCapture
{
public:
    struct Event
    {
        QString action; // the reported action name, e.g. "qrv_uninstall_show"
        QMap<QString, QString> params; // the report parameters ("c_body" without "game_key")
    };

    TelemetryCapture();
    ~TelemetryCapture();

    QList<Event> events() const;
    TestHttpServer &server() { return m_server; }

private:
    TestHttpServer m_server;
    QString m_previousUrl;
};
