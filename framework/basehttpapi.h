#pragma once

#include <QByteArray>
#include <QDebug>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

class HttpNetworkManager;
class QNetworkReply;

namespace ErrorDefine {
enum HttpError {
    HTTP_REQUEST_TIMEOUT = 1025,
    HTTP_REPLY_ERROR = 1026,
};
}

// One reusable HTTP request: at most one in flight, watched by a 10-second time-out, and ended
// by exactly one of apiSucceed or apiFailed.
class BaseHttpApi : public QObject
{
    Q_OBJECT

public:
    enum HttpMethod {
        Get = 0,
        Post = 1,
    };

    // The service answers a batch with its status; any body is a short acknowledgement, which
    // only goes to apiSucceed and a log line. 64 KiB is far more than such an answer needs and
    // little enough to hold and hand on; a reply that would be larger is aborted as it arrives.
    static constexpr int maxReplySize = 64 * 1024;

    // A reply body as log lines quote it: its first bytes, then how many more it had.
    struct LoggedBody
    {
        static constexpr int prefixSize = 256;
        const QByteArray &data;
    };

    explicit BaseHttpApi(QObject *parent = nullptr);
    ~BaseHttpApi() override;

    void setMethod(int method);
    void setHost(const QString &host);
    void setNetworkManager(HttpNetworkManager *manager);
    void setHeaders(QMap<QString, QString> headers);
    void setBody(const QString &body);

    virtual void send();

signals:
    void apiSucceed(QByteArray data);
    void apiFailed(int errorCode, int statusCode, QString msg);

private slots:
    void OnReplyFinished();
    void OnTimeout();

private:
    void abandonReply();
    void checkReplySize();
    bool takeReplyBody();
    void refuseOversizedReply();

    QByteArray replyBody; // what the reply in flight has delivered so far

protected:
    virtual void onSucceed(const QByteArray &data);
    virtual QNetworkReply *doGet();
    virtual QNetworkReply *doPost();

    int method = Get;
    QString host;
    QString path;
    QTimer timer;
    QNetworkReply *reply = nullptr;
    HttpNetworkManager *networkManager = nullptr;
    QMap<QString, QString> headers;
    QMap<QString, QVariant> params;
    QMap<QByteArray, QByteArray> cookies;
    QString body;
};

QDebug operator<<(QDebug debug, const BaseHttpApi::LoggedBody &body);
