#include "telemetrycapture.h"

#include "datacenter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TelemetryCapture::TelemetryCapture()
{
    m_previousUrl = DataCenter::instance()->config.ReportUrl;
    DataCenter::instance()->config.ReportUrl = m_server.url(QStringLiteral("/report"));
}

TelemetryCapture::~TelemetryCapture()
{
    DataCenter::instance()->config.ReportUrl = m_previousUrl;
}

QList<TelemetryCapture::Event> TelemetryCapture::events() const
{
    QList<Event> result;
    for (const HttpRequest &request : m_server.requests()) {
        for (const QJsonValue &value : QJsonDocument::fromJson(request.body).array()) {
            const QJsonObject logInfo = value.toObject()
                                            .value(QStringLiteral("uploadContent"))
                                            .toObject()
                                            .value(QStringLiteral("logInfo"))
                                            .toObject();
            Event event;
            event.action = logInfo.value(QStringLiteral("action_name")).toString();
            const QJsonObject body = logInfo.value(QStringLiteral("c_body")).toObject();
            for (auto it = body.begin(); it != body.end(); ++it) {
                if (it.key() != QLatin1String("game_key"))
                    event.params.insert(it.key(), it.value().toString());
            }
            result << event;
        }
    }
    return result;
}
