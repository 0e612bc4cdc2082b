#pragma once

#include "httprequest.h"
#include "loopbackhttpserver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class QTcpSocket;

// A real HTTP server on 127.0.0.1 for the tests: records every request, answers each path with
// a canned reply, can hold requests unanswered until told, and can judge telemetry batches
// with the service's own checks.
class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    // How a streamed body is delimited.
    enum Framing {
        ContentLength,
        Chunked,
        UntilClose, // neither length nor chunks: the body ends when the connection closes
    };

    struct Reply
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool answer = true; // false: the request is never answered
        // When positive, the body is this many zero bytes instead, written as fast as the
        // connection takes them and never held whole, so a test can offer far more than it holds.
        qint64 streamed = 0;
        Framing framing = ContentLength;
        bool endless = false; // chunked: the last chunk never comes and the connection stays
        // Chunked: the body's chunks, of these sizes (adding up to `streamed`) and written at
        // once, instead of pieces of 64 KiB; the last chunk then follows after lastChunkPauseMs.
        QVector<int> chunks;
        int lastChunkPauseMs = 0;
    };

    explicit TestHttpServer(QObject *parent = nullptr);

    // A status-200 reply of `size` streamed zero bytes.
    static Reply streamed(qint64 size, Framing framing, bool endless = false);

    QString url(const QString &path = QStringLiteral("/")) const;

    void setReply(const QByteArray &path, const Reply &reply) { m_replies.insert(path, reply); }
    void clearReply(const QByteArray &path) { m_replies.remove(path); }
    // With a key, a request without a canned reply is answered as the telemetry service would.
    void setTelemetryKey(const QByteArray &key) { m_key = key; }
    // While holding, requests are recorded but not answered; answerHeld() answers them.
    void setHolding(bool holding) { m_holding = holding; }
    // Each request is answered this long after it came, as a slow service would.
    void setAnswerDelay(int ms) { m_answerDelayMs = ms; }
    int answerHeld(int status = 200, const QByteArray &body = QByteArray());

    QList<HttpRequest> requests() const { return m_requests; }
    HttpRequest lastRequest() const { return m_requests.value(m_requests.size() - 1); }
    QList<int> statuses() const { return m_statuses; } // what each answered request got
    int closedConnections() const { return m_closed; }
    qint64 streamedBytes() const { return m_streamedBytes; } // body bytes of streamed replies

signals:
    void requestReceived();

private:
    void handle(const HttpRequest &request, QTcpSocket *socket);
    void answer(const HttpRequest &request, QTcpSocket *socket);
    void stream(QTcpSocket *socket, const Reply &reply);

    LoopbackHttpServer m_server;
    QHash<QByteArray, Reply> m_replies;
    QByteArray m_key;
    bool m_holding = false;
    int m_answerDelayMs = 0;
    QList<QPointer<QTcpSocket>> m_held;
    QList<HttpRequest> m_requests;
    QList<int> m_statuses;
    int m_closed = 0;
    qint64 m_streamedBytes = 0;
};
