#include "testhttpserver.h"

#include "telemetrybatchcheck.h"

#include <QTcpSocket>

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    m_server.setHandler(
        [this](const HttpRequest &request, QTcpSocket *socket) { handle(request, socket); });
    connect(&m_server, &LoopbackHttpServer::connectionClosed, this, [this] { ++m_closed; });
    if (!m_server.listen())
        qFatal("TestHttpServer: cannot listen on 127.0.0.1");
}

QString TestHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.port()).arg(path);
}

void TestHttpServer::handle(const HttpRequest &request, QTcpSocket *socket)
{
    m_requests.append(request);
    if (m_holding) {
        m_held.append(socket);
    } else if (m_replies.contains(request.path())) {
        const Reply reply = m_replies.value(request.path());
        if (reply.answer) {
            m_statuses.append(reply.status);
            LoopbackHttpServer::respond(socket, reply.status, reply.body, reply.headers);
        }
    } else if (!m_key.isEmpty()) {
        const TelemetryBatchCheck::Result result = TelemetryBatchCheck(m_key).check(request);
        m_statuses.append(result.status);
        LoopbackHttpServer::respond(socket, result.status);
    } else {
        m_statuses.append(200);
        LoopbackHttpServer::respond(socket, 200);
    }
    emit requestReceived();
}

int TestHttpServer::answerHeld(int status, const QByteArray &body)
{
    int answered = 0;
    for (const QPointer<QTcpSocket> &socket : qAsConst(m_held)) {
        if (socket) {
            m_statuses.append(status);
            LoopbackHttpServer::respond(socket, status, body);
            ++answered;
        }
    }
    m_held.clear();
    return answered;
}
