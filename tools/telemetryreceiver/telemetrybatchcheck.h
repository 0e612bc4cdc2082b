#pragma once

#include "httprequest.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

// The telemetry service's side of a batch: the body's digest, the signature over the signed
// text with the shared key, and the events of the body.
class TelemetryBatchCheck
{
public:
    struct Result
    {
        int status = 401; // 200 for a good batch
        QString reason; // why a batch is refused; empty for a good one
        QJsonArray events;
    };

    explicit TelemetryBatchCheck(const QByteArray &key);

    Result check(const HttpRequest &request) const;

    // The six lines the client signs: method, digest, content type, date, algorithm, key.
    static QByteArray signedText(const QByteArray &contentMd5, const QByteArray &date,
                                 const QByteArray &algorithm, const QByteArray &key);

private:
    QByteArray m_key;
};
