#pragma once

#include "httpnetworkmanager.h"
#include "reportdefine.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

class BaseHttpApi;

// The telemetry client: queues events and sends them in signed batches of at most 100, one
// batch at a time. A failed batch is dropped.
class Reporter : public HttpNetworkManager
{
    Q_OBJECT

public:
    explicit Reporter(QObject *parent = nullptr);
    ~Reporter() override;

    void report(ReportActionType action, const QMap<QString, QString> &params);
    void appendEventHeader(QJsonObject &event);

    // The request of one batch: its body, and its five headers signed for that body.
    static QByteArray batchBody(const QList<QJsonObject> &events);
    QMap<QString, QString> requestHeaders(const QByteArray &body) const;

private:
    void sendPending();
    void postBatch();
    BaseHttpApi *httpApi();
    void onReportSucceeded(const QByteArray &data);
    void onReportFailed(int errorCode, int statusCode, const QString &msg);

    QJsonObject deviceInfo() const;

    QString signKey;
    QByteArray signAlgorithm;
    BaseHttpApi *api = nullptr;
    bool busy = false;
    QList<QJsonObject> pendingEvents;
    QList<QJsonObject> sendingEvents;
};
